/*
 * Gives typed access to chunk trees. A read looks the child up, rules out the null chunk and
 * kind-0 nodes, and uses the bytes in place or runs them through the converters; the getters for
 * single numbers and KUIDs then accept only the exact size. A write encodes its value as
 * little-endian bytes and goes through Store, which makes a container if the handle is empty and
 * replaces the entry. CopySoupTree rebuilds whole trees with the same chunk calls. Lifetimes rest
 * on counted handles, so a raw chunk or byte pointer is good only while a handle holds its owner.
 */
#include "core/soup/acs_chunk_ref.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/soup/acs_converter.h"
#include "core/soup/db_tags.h"

namespace {

bool IsRealChunk(ACSChunk* chunk) { return chunk && !IsNullChunk(chunk) && chunk->GetKind() != kChunkEmpty; }

// Removes the first entry of that name. Removing the chunk found under the name would take
// the first entry holding that chunk, which is another name's when one sub-tree sits under
// two names, or when the name is absent and some entry holds the null chunk. An editable
// container removes by name; any other container is asked to remove the chunk.
void RemoveFirstOfName(ACSChunk* container, const Vex::PString& name) {
    if (auto* tag = dynamic_cast<TDBContainerTag*>(container)) {
        tag->RemoveFirstChildNamed(name);
        return;
    }
    container->RemoveChild(container->GetChild(name));
}

} // namespace

// An empty handle gives an empty handle, but a missing name gives the null chunk, which is not a
// null pointer. Callers therefore test with IsRealChunk or by kind, not by pointer alone.
ACSChunkRef ACSChunkRef::Lookup(const Vex::PString& name) const {
    if (!Get()) return {};
    return Get()->GetChild(name);
}

ACSRawDataRef ACSChunkRef::ReadAs(const Vex::PString& name, ChunkKind kind) const {
    ACSChunkRef child = Lookup(name);
    if (!IsRealChunk(child.Get())) return {};
    ACSRawDataRef converted;
    // When the kinds match, this hands back the payload itself without a copy. The result holds
    // the bytes, so `child` may go.
    ConvertChunkData(child->GetKind(), GetChunkRawData(child.Get()), kind, converted);
    return converted;
}

// `use` runs at most once, before the return, and must not keep the pointer: the bytes may go with
// the local handles.
template <class Use>
bool ACSChunkRef::ReadBytesAs(const Vex::PString& name, ChunkKind kind, Use use) const {
    ACSChunkRef child = Lookup(name);
    if (!IsRealChunk(child.Get())) return false;
    // A value of the wanted kind is read in place, while `child` keeps its bytes alive.
    if (child->GetKind() == kind) {
        const uint8_t* data = child->GetData();
        const int32_t size = child->GetSize();
        // A child without bytes counts as no value, so the getters keep their default.
        if (!data || size <= 0) return false;
        use(data, static_cast<size_t>(size));
        return true;
    }
    ACSRawDataRef converted;
    ConvertChunkData(child->GetKind(), GetChunkRawData(child.Get()), kind, converted);
    if (!converted) return false;
    use(converted->GetData(), static_cast<size_t>(converted->GetSize()));
    return true;
}

// Judges the node, not its children: a container with no children is not empty in this sense.
bool ACSChunkRef::IsEmpty() const { return !IsRealChunk(Get()); }

uint32_t ACSChunkRef::GetChildCount() const { return Get() ? Get()->GetChildCount() : 0; }

Vex::PString ACSChunkRef::GetChildName(uint32_t index) const {
    return Get() ? Get()->GetChildName(index) : Vex::PString();
}

bool ACSChunkRef::HasChild(const Vex::PString& name) const { return IsRealChunk(Lookup(name).Get()); }

ChunkKind ACSChunkRef::GetChildKind(const Vex::PString& name) const {
    ACSChunkRef child = Lookup(name);
    return child ? child->GetKind() : kChunkEmpty;
}

ACSChunkRef ACSChunkRef::GetContainer(const Vex::PString& name) const {
    ACSChunkRef child = Lookup(name);
    if (child && child->GetKind() == kChunkContainer) return child;
    return {};
}

ACSChunkRef ACSChunkRef::GetContainerAt(uint32_t index) const {
    if (!Get()) return {};
    // The index is turned into a name first, so the second of two children with the same name
    // yields the first one.
    return GetContainer(GetChildName(index));
}

ACSRawDataRef ACSChunkRef::GetChildData(const Vex::PString& name) const {
    ACSChunkRef child = Lookup(name);
    if (!IsRealChunk(child.Get())) return {};
    return GetChunkRawData(child.Get());
}

int32_t ACSChunkRef::GetInt(const Vex::PString& name, int32_t defaultValue) const {
    int32_t value = defaultValue;
    ReadBytesAs(name, kChunkInts, [&](const uint8_t* p, size_t size) {
        // A list of two ints has 8 bytes and gives the default. A float 2.5 passes through the
        // text "2.5" and reads as 2.
        if (size == 4) value = static_cast<int32_t>(LoadLE32(p));
    });
    return value;
}

bool ACSChunkRef::GetBool(const Vex::PString& name, bool defaultValue) const {
    // Text goes through the int conversion: "0.5" truncates to 0 and reads as false, while "true"
    // is no number and gives the default.
    return GetInt(name, defaultValue ? 1 : 0) != 0;
}

float ACSChunkRef::GetFloat(const Vex::PString& name, float defaultValue) const {
    float value = defaultValue;
    ReadBytesAs(name, kChunkFloats, [&](const uint8_t* p, size_t size) {
        if (size != 4) return;
        const uint32_t bits = LoadLE32(p);
        std::memcpy(&value, &bits, 4);
    });
    return value;
}

bool ACSChunkRef::GetFloats(const Vex::PString& name, std::vector<float>& out) const {
    out.clear();
    const ACSRawDataRef value = ReadAs(name, kChunkFloats);
    // Trailing bytes short of a whole float are dropped: 10 bytes give 2 floats. A text child
    // gives at most one, since the text converter accepts a single number.
    const size_t count = value ? static_cast<size_t>(value->GetSize()) / 4 : 0;
    if (out.capacity() < count) out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t bits = LoadLE32(value->GetData() + 4 * i);
        float f;
        std::memcpy(&f, &bits, 4);
        out.push_back(f);
    }
    return count > 0;
}

// The default does not cover malformed text: the text converter turns it into the null KUID, which
// is returned.
KUID ACSChunkRef::GetKUID(const Vex::PString& name, const KUID& defaultValue) const {
    KUID value = defaultValue;
    ReadBytesAs(name, kChunkKUID, [&](const uint8_t* p, size_t size) {
        if (size == 8) value = KUID::Unpack(LoadLE32(p), static_cast<int32_t>(LoadLE32(p + 4)));
    });
    return value;
}

Vex::String ACSChunkRef::GetString(const Vex::PString& name) const {
    Vex::String value;
    ReadBytesAs(name, kChunkText, [&](const uint8_t* bytes, size_t size) {
        const char* p = reinterpret_cast<const char*>(bytes);
        // The payload need not end in a NUL, so the search is bounded by its size.
        const void* nul = std::memchr(p, 0, size);
        value = Vex::String(std::string_view(p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : size));
    });
    return value;
}

// Fills gaps: with "0" and "2" present it returns "1". A kind-0 child counts as free, so its name
// can be returned.
Vex::PString ACSChunkRef::NextFreeIndexName() const {
    char text[16];
    for (int32_t i = 0;; ++i) {
        std::snprintf(text, sizeof text, "%d", i);
        Vex::PString name(text);
        if (!HasChild(name)) return name;
    }
}

void ACSChunkRef::MakeContainer() {
    // A handle that already holds a chunk is left alone, even when that is the null chunk, and
    // writes through it are then ignored.
    if (!Get()) Adopt(new TDBContainerTag);
}

ACSChunkRef ACSChunkRef::AsContainer() {
    MakeContainer();
    return *this;
}

void ACSChunkRef::Store(const Vex::PString& name, ChunkKind kind, const ACSRawDataRef& payload) {
    MakeContainer();
    ACSChunk* container = Get();
    ACSChunkRef child = container->CreateChild(kind, payload);
    // Lookups return the first child of a name, so the old entry has to go or it would hide the
    // new one. Setting b in a, b, c leaves a, c, b.
    RemoveFirstOfName(container, name);
    container->AddChild(name, std::move(child));
}

void ACSChunkRef::SetInt(const Vex::PString& name, int32_t value) {
    uint8_t bytes[4];
    StoreLE32(bytes, static_cast<uint32_t>(value));
    Store(name, kChunkInts, MakeRawDataCopy(4, bytes));
}

void ACSChunkRef::SetBool(const Vex::PString& name, bool value) { SetInt(name, value ? 1 : 0); }

void ACSChunkRef::SetFloat(const Vex::PString& name, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t bytes[4];
    StoreLE32(bytes, bits);
    Store(name, kChunkFloats, MakeRawDataCopy(4, bytes));
}

void ACSChunkRef::SetFloats(const Vex::PString& name, const std::vector<float>& values) {
    if (values.empty()) {
        // Even with nothing to store, an empty handle becomes a container, as with the other
        // setters.
        MakeContainer();
        RemoveChild(name);
        return;
    }
    // Computed as size_t so that the limit is checked before narrowing; at most 536870911 floats
    // fit.
    const size_t bytes = values.size() * 4;
    uint8_t* buffer = nullptr;
    // A payload size must fit 31 bits; a longer list stores no bytes, as before.
    ACSRawDataRef payload =
        bytes <= INT32_MAX ? MakeRawDataBuffer(static_cast<int32_t>(bytes), buffer) : ACSRawDataRef();
    for (size_t i = 0; buffer && i < values.size(); ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        StoreLE32(buffer + 4 * i, bits);
    }
    Store(name, kChunkFloats, payload);
}

void ACSChunkRef::SetString(const Vex::PString& name, std::string_view text) {
    if (text.empty()) {
        Store(name, kChunkText, {});
        return;
    }
    uint8_t* buffer = nullptr;
    ACSRawDataRef payload;
    // The strict comparison leaves room for the NUL in a 31-bit size.
    if (text.size() < INT32_MAX) payload = MakeRawDataBuffer(static_cast<int32_t>(text.size() + 1), buffer);
    if (buffer) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
    }
    Store(name, kChunkText, payload);
}

void ACSChunkRef::SetKUID(const Vex::PString& name, const KUID& kuid) {
    uint8_t bytes[8];
    // The packed word comes first and the content id second, the order GetKUID and the KUID
    // converters read.
    StoreLE32(bytes, kuid.Pack());
    StoreLE32(bytes + 4, static_cast<uint32_t>(kuid.contentId));
    Store(name, kChunkKUID, MakeRawDataCopy(8, bytes));
}

// The name stays in the tree, but HasChild and the typed getters treat it as absent.
void ACSChunkRef::SetEmpty(const Vex::PString& name) { Store(name, kChunkEmpty, {}); }

void ACSChunkRef::SetChild(const Vex::PString& name, ACSChunkRef& child) {
    if (!child) child.Adopt(new TDBContainerTag);
    MakeContainer();
    ACSChunk* container = Get();
    RemoveFirstOfName(container, name);
    // The tree and the caller's handle now share one node, so later changes through `child` show
    // up in the tree. That handle also keeps the node alive if it was the entry just removed.
    container->AddChild(name, child);
}

void ACSChunkRef::RemoveChild(const Vex::PString& name) {
    if (!Get()) return;
    RemoveFirstOfName(Get(), name);
}

void ACSChunkRef::RemoveChildChunk(const ACSChunkRef& chunk) {
    if (!Get()) return;
    Get()->RemoveChild(chunk);
}

void ACSChunkRef::AssignCopyOf(const ACSChunkRef& source) {
    // The copy is finished before this handle changes, so `source` may be this very handle or part
    // of its tree.
    ACSChunkRef fresh = Adopting(new TDBContainerTag);
    if (!source.IsEmpty() && source.GetChildCount() > 0) CopySoupTree(fresh.Get(), source.Get());
    *this = std::move(fresh);
}

// Useful before writing: the null chunk ignores changes, whereas the empty handle returned here
// becomes a new container on the first write.
ACSChunkRef ChunkOrNull(ACSChunkRef chunk) {
    if (!IsRealChunk(chunk.Get())) return {};
    return chunk;
}

void CopySoupTree(ACSChunk* destination, ACSChunk* source) {
    if (!destination || !source) return;
    // The source may be a sub-tree of the destination held by it alone: clearing the
    // destination must not free it.
    const ACSChunkRef keepSource = ACSChunkRef::Sharing(source);
    // A source of kind 0 leaves the destination's kind and data alone, though its children are
    // still cleared below.
    if (source->GetKind() != kChunkEmpty) destination->SetData(source->GetKind(), GetChunkRawData(source));
    const uint32_t existing = destination->GetChildCount();
    for (uint32_t i = 0; i < existing; ++i) {
        // Going from the back keeps the remaining indices valid. With a, b, a the first pass reads
        // the last name but removes the first a; b, a remains, and indices 1 and 0 clear it.
        const Vex::PString name = destination->GetChildName(existing - 1 - i);
        destination->RemoveChild(destination->GetChild(name));
    }
    const uint32_t count = source->GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        Vex::PString name;
        ACSChunkRef child = source->GetChildAt(i, name);
        // Created without a payload, because the recursive call sets the data and fills in the
        // children before the node is attached.
        ACSChunkRef fresh = destination->CreateChild(child->GetKind(), {});
        CopySoupTree(fresh.Get(), child.Get());
        destination->AddChild(name, std::move(fresh));
    }
}

// PrintSoup lives beside the text-form writer, in text_soup.cpp.
