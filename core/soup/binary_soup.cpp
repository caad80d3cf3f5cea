#include "core/soup/binary_soup.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/soup/db_tags.h"
#include "core/containers/live_slot_counter.h"
#include "core/streams/stream.h"
#include "vex/base/ascii.h"
#include "vex/base/codepage.h"
#include "vex/base/hash.h"

namespace {

constexpr std::align_val_t kBodyAlignment{16};

// Inserts into an ascending vector.
void InsertSorted(std::vector<uint32_t>& v, uint32_t value) {
    if (v.empty() || v.back() < value) {
        v.push_back(value);
        return;
    }
    v.insert(std::lower_bound(v.begin(), v.end(), value), value);
}

void EraseSorted(std::vector<uint32_t>& v, uint32_t value) {
    auto it = std::lower_bound(v.begin(), v.end(), value);
    if (it != v.end() && *it == value) v.erase(it);
}

// The text of a text payload: up to its NUL, or to the payload's end when it has none.
std::string_view PayloadText(const uint8_t* p, uint32_t size) {
    const void* nul = std::memchr(p, 0, size);
    const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : size;
    return std::string_view(reinterpret_cast<const char*>(p), n);
}


} // namespace

constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

uint32_t NameHash(std::string_view name) {
    const uint64_t h = Vex::Fnv1a64(name);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// One record of a container, as found by the walk.
struct TDBBinaryFile::Record {
    uint32_t payload;        // offset in the body
    uint32_t payloadSize;
    std::string_view name;   // into the body; empty for no name
    bool hasName;
    uint8_t type;
    uint32_t nameHash = 0;          // set with the name index
    uint32_t nextSame = kNoRecord;  // the next record of the same name, in the name index
    bool firstOfName = false;       // the first record of its name, in the name index
    Vex::PString interned = {};     // the name, interned on first use
};

// What the views of one container share: its records, decoded on first use, the indexes
// made as lookups need them, and its part of the overlay.
struct TDBBinaryFile::Container {
    std::vector<Record> records;
    bool hasNameIndex = false;
    // The first record of each name, by the name's hash (open addressing, at most half full);
    // the others follow through Record::nextSame in ascending order.
    std::vector<uint32_t> nameTable;
    bool hasPayloadIndex = false;
    std::unordered_map<uint32_t, uint32_t> byPayload;
    std::vector<uint8_t> removed;
    uint32_t removedCount = 0;
    LiveSlotCounter live;   // kept from the first removal on
    std::vector<uint32_t> added;   // overlay entries holding this container's additions, ascending
    std::unordered_map<const char*, std::vector<uint32_t>> addedByName;   // by interned name

    uint32_t lastNamed = kNoRecord;   // the record whose name was asked for last
    uint32_t LiveRecords() const { return static_cast<uint32_t>(records.size()) - removedCount; }
};

namespace {

// Walks the records of a range of the body, stopping at the first one that is malformed.
template <class Visit>
void WalkRecords(const uint8_t* body, uint32_t start, uint32_t length, Visit visit) {
    uint64_t pos = start;
    const uint64_t end = static_cast<uint64_t>(start) + length;
    while (end - pos > 5) {
        const uint64_t rest = LoadLE32(body + pos);
        const uint32_t nameLength = body[pos + 4];
        if (nameLength + 2u > rest || rest + 4 > end - pos) return;
        std::string_view name;
        if (nameLength > 0) {
            const uint8_t* n = body + pos + 5;
            const void* nul = std::memchr(n, 0, nameLength);
            if (!nul) return;
            name = std::string_view(reinterpret_cast<const char*>(n),
                                    static_cast<size_t>(static_cast<const uint8_t*>(nul) - n));
        }
        const uint8_t type = body[pos + 5 + nameLength];
        const uint32_t payload = static_cast<uint32_t>(pos + 6 + nameLength);
        const uint32_t payloadSize = static_cast<uint32_t>(rest - nameLength - 2);
        visit(payload, payloadSize, name, nameLength > 0, type);
        pos += rest + 4;
    }
}

} // namespace

bool ValidateSoupRecords(const uint8_t* range, uint32_t length, int depth) {
    uint64_t pos = 0;
    while (length - pos > 5) {
        const uint64_t rest = LoadLE32(range + pos);
        const uint32_t nameLength = range[pos + 4];
        if (nameLength + 2u > rest || rest + 4 > length - pos) return false;
        if (nameLength > 0 && !std::memchr(range + pos + 5, 0, nameLength)) return false;
        if (range[pos + 5 + nameLength] == kSoupContainer) {
            if (depth + 1 > kSoupMaxDepth) return false;
            if (!ValidateSoupRecords(range + pos + 6 + nameLength, static_cast<uint32_t>(rest - nameLength - 2),
                                     depth + 1)) {
                return false;
            }
        }
        pos += rest + 4;
    }
    return true;
}

TDBBinaryFile::TDBBinaryFile() = default;

TDBBinaryFile::~TDBBinaryFile() { FreeBody(); }

void TDBBinaryFile::FreeBody() {
    containers_.clear();
    addedEntries_.clear();
    freeEntries_.clear();
    overlay_.clear();
    materialised_.Reset();
    if (body_) ::operator delete(body_, kBodyAlignment);
    body_ = nullptr;
    bodySize_ = 0;
}

bool TDBBinaryFile::Read(TStream& stream) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Views borrow the body, so a body that others may still be looking at stays.
    if (body_ && GetReferenceCount() > 1) return false;
    FreeBody();
    uint32_t words[4] = {0, 0, 0, 0};
    for (uint32_t& w : words) stream.ReadInt32(w);
    version_ = static_cast<int32_t>(words[1]);
    const int32_t size = static_cast<int32_t>(words[3]);
    const int64_t headerEnd = stream.Tell();
    if (words[0] != kSoupMagic || size <= 0 || static_cast<int64_t>(stream.Size()) < headerEnd + size) return false;

    body_ = static_cast<uint8_t*>(::operator new(static_cast<size_t>(size), kBodyAlignment));
    bodySize_ = static_cast<uint32_t>(size);
    const int32_t got = stream.Read(body_, size);
    if (got != size || static_cast<int64_t>(stream.Tell()) != headerEnd + size ||
        !ValidateSoupRecords(body_, bodySize_)) {
        FreeBody();
        return false;
    }
    if (version_ == 0) {
        // Old files hold ANSI texts. Re-coded texts are copies, which a view could not remove
        // or replace, so such a file becomes a plain tree.
        bool recode = false;
        auto scan = [&](auto&& self, uint32_t start, uint32_t length) -> void {
            WalkRecords(body_, start, length, [&](uint32_t p, uint32_t n, std::string_view, bool, uint8_t type) {
                if (recode) return;
                if (type == kSoupText && Vex::AsciiHasHighByte(PayloadText(body_ + p, n))) recode = true;
                else if (type == kSoupContainer) self(self, p, n);
            });
        };
        scan(scan, 0, bodySize_);
        if (recode) materialised_ = Materialise(0, bodySize_);
    }
    return true;
}

ACSChunkRef TDBBinaryFile::GetRoot() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!body_ || (version_ != 0 && version_ != 1)) return GetNullChunk();
    if (materialised_) return materialised_;
    return ACSChunkRef::Adopting(new TDBBinarySoup(RefPtr<TDBBinaryFile>::Sharing(this), 0, bodySize_));
}

TDBBinaryFile::Container& TDBBinaryFile::ContainerOf(uint32_t start, uint32_t length) {
    auto it = containers_.find(start);
    if (it != containers_.end()) return *it->second;
    auto container = std::make_unique<Container>();
    WalkRecords(body_, start, length, [&](uint32_t p, uint32_t n, std::string_view name, bool hasName, uint8_t type) {
        container->records.push_back(Record{p, n, name, hasName, type});
    });
    container->removed.assign(container->records.size(), 0);
    Container& c = *container;
    containers_.emplace(start, std::move(container));
    return c;
}

ACSChunkRef TDBBinaryFile::MakeChunk(const Record& r) {
    const RefPtr<TDBBinaryFile> self = RefPtr<TDBBinaryFile>::Sharing(this);
    const uint8_t* bytes = body_ + r.payload;
    switch (r.type) {
    case kSoupContainer:
        return ACSChunkRef::Adopting(new TDBBinarySoup(self, r.payload, r.payloadSize));
    case kSoupInts:
        return ACSChunkRef::Adopting(new TDBDataChunk(self, kChunkInts, bytes, r.payloadSize, r.payload));
    case kSoupFloats:
        return ACSChunkRef::Adopting(new TDBDataChunk(self, kChunkFloats, bytes, r.payloadSize, r.payload));
    case kSoupText:
        return ACSChunkRef::Adopting(new TDBDataChunk(self, kChunkText, bytes, r.payloadSize, r.payload));
    case kSoupRaw:
        return ACSChunkRef::Adopting(new TDBDataChunk(self, kChunkRaw, bytes, r.payloadSize, r.payload));
    case kSoupKUID:
        return ACSChunkRef::Adopting(new TDBDataChunk(self, kChunkKUID, bytes, r.payloadSize, r.payload));
    case kSoupAlignedRaw: {
        // The bytes start at the next 16-byte boundary counted from the body's start (the
        // body itself is 16-byte aligned); a payload shorter than the skip is empty.
        const uint32_t skip = (16 - r.payload % 16) % 16;
        if (r.payloadSize < skip) return ACSChunkRef::Adopting(new TDBDataChunk(self, kChunkRaw, nullptr, 0, r.payload));
        return ACSChunkRef::Adopting(
            new TDBDataChunk(self, kChunkRaw, bytes + skip, r.payloadSize - skip, r.payload));
    }
    default:
        return ACSChunkRef::Adopting(new TDBDataChunk(self, kChunkEmpty, nullptr, 0, r.payload));
    }
}

ACSChunkRef TDBBinaryFile::Materialise(uint32_t start, uint32_t length) {
    ACSChunkRef container = CreateTagChunk(kChunkContainer, {});
    WalkRecords(body_, start, length, [&](uint32_t p, uint32_t n, std::string_view name, bool hasName, uint8_t type) {
        ACSChunkRef child;
        if (type == kSoupContainer) {
            child = Materialise(p, n);
        } else if (type == kSoupText && Vex::AsciiHasHighByte(PayloadText(body_ + p, n))) {
            // Only a text that needs re-coding becomes a new text and a NUL; every other
            // payload keeps its bytes exactly.
            const std::string text = Vex::AnsiToUtf8(PayloadText(body_ + p, n));
            child = CreateTagChunk(kChunkText, MakeRawDataCopy(static_cast<int32_t>(text.size() + 1), text.c_str()));
        } else {
            ACSChunkRef view = MakeChunk(Record{p, n, name, hasName, type});
            child = CreateTagChunk(view->GetKind(), MakeRawDataCopy(view->GetSize(), view->GetData()));
        }
        container->AddChild(hasName ? Vex::PString(name) : Vex::PString(), std::move(child));
    });
    return container;
}

uint32_t TDBBinaryFile::StoreEntry(SoupOverlayEntry entry) {
    entry.used = true;
    hasOverlay_ = true;
    if (!freeEntries_.empty()) {
        const uint32_t index = *freeEntries_.begin();
        freeEntries_.erase(freeEntries_.begin());
        overlay_[index] = std::move(entry);
        return index;
    }
    overlay_.push_back(std::move(entry));
    return static_cast<uint32_t>(overlay_.size() - 1);
}

uint32_t TDBBinaryFile::ChildCount(uint32_t start, uint32_t length) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Container& c = ContainerOf(start, length);
    return c.LiveRecords() + static_cast<uint32_t>(c.added.size());
}

Vex::PString TDBBinaryFile::ChildName(uint32_t start, uint32_t length, uint32_t index) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Container& c = ContainerOf(start, length);
    const uint32_t live = c.LiveRecords();
    if (index < live) {
        const uint32_t at = c.removedCount ? c.live.FindLive(index) : index;
        Record& r = c.records[at];
        if (r.hasName && r.interned.IsNull()) r.interned = Vex::PString(r.name);
        c.lastNamed = at;
        // A walk asks for the next name soon: start fetching its place in the intern table.
        if (at + 1 < c.records.size() && c.records[at + 1].hasName && c.records[at + 1].interned.IsNull()) {
            Vex::PString::Prefetch(c.records[at + 1].name);
        }
        return r.interned;
    }
    index -= live;
    if (index < c.added.size()) return overlay_[c.added[index]].name;
    return {};
}

void TDBBinaryFile::BuildNameIndex(Container& c) {
    c.hasNameIndex = true;
    size_t capacity = 16;
    while (capacity < 2 * c.records.size() + 2) capacity *= 2;
    c.nameTable.assign(capacity, kNoRecord);
    const size_t mask = capacity - 1;
    // From the last record back, so that each name's head ends as its first record.
    for (uint32_t r = static_cast<uint32_t>(c.records.size()); r-- > 0;) {
        Record& record = c.records[r];
        record.nameHash = NameHash(record.name);
        size_t i = record.nameHash & mask;
        for (; c.nameTable[i] != kNoRecord; i = (i + 1) & mask) {
            const Record& head = c.records[c.nameTable[i]];
            if (head.nameHash == record.nameHash && head.name == record.name) break;
        }
        record.nextSame = c.nameTable[i];
        c.nameTable[i] = r;
    }
    for (uint32_t r : c.nameTable) {
        if (r != kNoRecord) c.records[r].firstOfName = true;
    }
}

ACSChunkRef TDBBinaryFile::Child(uint32_t start, uint32_t length, std::string_view bytes, const Vex::PString* name) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Container& c = ContainerOf(start, length);
    if (!c.hasNameIndex) BuildNameIndex(c);
    // A walk asks for the name it was just given: when that record is the first of its
    // name and still there, it is the answer without a look-up.
    if (name && c.lastNamed < c.records.size()) {
        const Record& last = c.records[c.lastNamed];
        if (last.firstOfName && !c.removed[c.lastNamed] && last.interned == *name && !last.interned.IsNull()) {
            return MakeChunk(last);
        }
    }
    const uint32_t hash = NameHash(bytes);
    const size_t mask = c.nameTable.size() - 1;
    for (size_t i = hash & mask; c.nameTable[i] != kNoRecord; i = (i + 1) & mask) {
        const Record& head = c.records[c.nameTable[i]];
        if (head.nameHash != hash || head.name != bytes) continue;
        for (uint32_t r = c.nameTable[i]; r != kNoRecord; r = c.records[r].nextSame) {
            if (!c.removed[r]) return MakeChunk(c.records[r]);
        }
        break;
    }
    if (!c.added.empty()) {
        const Vex::PString interned = name ? *name : Vex::PString(bytes);
        auto a = c.addedByName.find(interned.c_str());
        if (a != c.addedByName.end() && !a->second.empty()) return overlay_[a->second.front()].chunk;
    }
    return GetNullChunk();
}

void TDBBinaryFile::AddChild(uint32_t start, uint32_t length, const Vex::PString& name, ACSChunkRef chunk) {
    if (!chunk) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto key = std::make_pair(start, static_cast<const ACSChunk*>(chunk.Get()));
    if (addedEntries_.count(key)) return;
    Container& c = ContainerOf(start, length);
    SoupOverlayEntry entry;
    entry.soupStart = start;
    entry.chunk = std::move(chunk);
    entry.name = name;
    const uint32_t index = StoreEntry(std::move(entry));
    addedEntries_.emplace(key, index);
    InsertSorted(c.added, index);
    InsertSorted(c.addedByName[name.c_str()], index);
}

void TDBBinaryFile::RemoveChild(uint32_t start, uint32_t length, ACSChunkRef chunk) {
    if (!chunk || IsNullChunk(chunk.Get())) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Container& c = ContainerOf(start, length);
    const auto key = std::make_pair(start, static_cast<const ACSChunk*>(chunk.Get()));
    auto added = addedEntries_.find(key);
    if (added != addedEntries_.end()) {
        const uint32_t index = added->second;
        addedEntries_.erase(added);
        EraseSorted(c.added, index);
        auto byName = c.addedByName.find(overlay_[index].name.c_str());
        if (byName != c.addedByName.end()) {
            EraseSorted(byName->second, index);
            if (byName->second.empty()) c.addedByName.erase(byName);
        }
        ACSChunkRef released = std::move(overlay_[index].chunk);
        overlay_[index] = SoupOverlayEntry{};
        freeEntries_.insert(index);
        while (!overlay_.empty() && !overlay_.back().used) {
            freeEntries_.erase(static_cast<uint32_t>(overlay_.size() - 1));
            overlay_.pop_back();
        }
        return;
    }
    // A view of this file is removed by its payload offset; anything else (a copy, a view of
    // another file) is not a record here.
    uint32_t payload;
    if (auto* soup = dynamic_cast<TDBBinarySoup*>(chunk.Get()); soup && soup->GetFile() == this) {
        payload = soup->GetRangeStart();
    } else if (auto* data = dynamic_cast<TDBDataChunk*>(chunk.Get()); data && data->GetFile() == this) {
        payload = data->GetPayloadOffset();
    } else {
        return;
    }
    if (!c.hasPayloadIndex) {
        c.hasPayloadIndex = true;
        c.byPayload.reserve(c.records.size());
        for (uint32_t i = 0; i < c.records.size(); ++i) c.byPayload.emplace(c.records[i].payload, i);
    }
    auto record = c.byPayload.find(payload);
    if (record == c.byPayload.end() || c.removed[record->second]) return;
    if (c.removedCount == 0) c.live.Reset(static_cast<uint32_t>(c.records.size()));
    c.removed[record->second] = 1;
    c.live.Kill(record->second);
    ++c.removedCount;
    SoupOverlayEntry entry;
    entry.key = payload;
    entry.soupStart = start;
    StoreEntry(std::move(entry));
}

ACSChunkRef TDBBinarySoup::GetChild(const Vex::PString& name) { return file_->Child(start_, length_, name.View(), &name); }

ACSChunkRef TDBBinarySoup::GetChild(const char* name) {
    return file_->Child(start_, length_, std::string_view(name ? name : ""), nullptr);
}

uint32_t TDBBinarySoup::GetChildCount() { return file_->ChildCount(start_, length_); }

Vex::PString TDBBinarySoup::GetChildName(uint32_t index) { return file_->ChildName(start_, length_, index); }

void TDBBinarySoup::AddChild(const Vex::PString& name, ACSChunkRef chunk) {
    file_->AddChild(start_, length_, name, std::move(chunk));
}

void TDBBinarySoup::RemoveChild(ACSChunkRef chunk) { file_->RemoveChild(start_, length_, std::move(chunk)); }

ACSChunkRef TDBBinarySoup::CreateChild(ChunkKind kind, const ACSRawDataRef& payload) {
    return CreateTagChunk(kind, payload);
}

TDBDataChunk::TDBDataChunk(const RefPtr<TDBBinaryFile>& file, ChunkKind kind, const uint8_t* bytes, uint32_t size,
                           uint32_t payloadOffset)
    : file_(file),
      bytes_(size > 0 ? bytes : nullptr),
      size_(bytes && size > 0 ? static_cast<int32_t>(size) : 0),
      kind_(kind),
      payloadOffset_(payloadOffset) {}
