/*
 * Writes a chunk tree depth first as length-prefixed records behind a 16-byte header.
 * WriteSoupRecords and WriteSoupRecord call each other down the tree. A length precedes content of
 * unknown size, so it is written as a marker and patched once the end is known. A refusal stops
 * the walk and leaves partial bytes in the stream.
 */
#include <cstdint>

#include "core/soup/binary_soup.h"
#include "core/streams/stream.h"

namespace {

uint8_t SoupTypeOfKind(ChunkKind kind) {
    switch (kind) {
    case kChunkContainer: return kSoupContainer;
    case kChunkInts: return kSoupInts;
    case kChunkFloats: return kSoupFloats;
    case kChunkText:
    case kChunkText2: return kSoupText;
    case kChunkRaw: return kSoupRaw;
    case kChunkKUID: return kSoupKUID;
    default: return kSoupEmpty;   // kind 0 without bytes, unknown kinds with theirs
    }
}

} // namespace

bool WriteBinarySoup(const ACSChunkRef& tree, TStream& stream) {
    stream.DropReadAhead();
    stream.WriteInt32(kSoupMagic);
    stream.WriteInt32(1u);
    stream.WriteInt32(0u);
    const int32_t sizeAt = stream.Tell();
    stream.WriteInt32(0xFFFFFFFFu);
    bool ok = true;
    if (!tree.IsEmpty()) ok = WriteSoupRecords(tree.Get(), stream, 0);
    const int32_t end = stream.Tell();
    // The size does not count its own four bytes. For a stream starting at 0 with one 12-byte
    // record, this is 28 - 12 - 4 = 12.
    stream.PatchInt32(end - sizeAt - 4, sizeAt);
    // Single writes are not checked on the way; a stream error is picked up here.
    return ok && stream.GetError() == 0;
}

bool WriteSoupRecords(ACSChunk* container, TStream& stream, int depth) {
    const uint32_t count = container->GetChildCount();
    for (uint32_t i = 0; i < count; ++i) {
        // A repeated name writes its first child each time.
        Vex::PString name;
        ACSChunkRef child = container->GetChildAt(i, name);
        if (!WriteSoupRecord(child.Get(), name, stream, depth)) return false;
    }
    return true;
}

bool WriteSoupRecord(ACSChunk* child, const Vex::PString& name, TStream& stream, int depth) {
    // The name length byte holds at most 255, the NUL included: a longer name cannot be
    // written, and leaving the child out would save an incomplete file.
    if (name.Length() >= 255) return false;
    const int32_t start = stream.Tell();
    stream.WriteInt32(0xFFFFFFFFu);
    // Length 0 means no name; an empty name is written as length 1 and a NUL.
    if (name.IsNull()) {
        stream.WriteInt8(0);
    } else {
        stream.WriteInt8(static_cast<uint8_t>(name.Length() + 1));
        stream.Write(name.c_str(), static_cast<int32_t>(name.Length() + 1));
    }
    // A null child still gets a record, of the empty type.
    const ChunkKind kind = child ? child->GetKind() : kChunkEmpty;
    stream.WriteInt8(SoupTypeOfKind(kind));
    if (kind == kChunkContainer) {
        // Root children have depth 0, so the 256th nested container passes and the 257th is
        // refused.
        if (depth + 1 > kSoupMaxDepth) return false;
        if (!WriteSoupRecords(child, stream, depth + 1)) return false;
    } else if (kind != kChunkEmpty) {
        const ACSRawDataRef payload = GetChunkRawData(child);
        if (payload) stream.Write(payload->GetData(), payload->GetSize());
    }
    const int32_t end = stream.Tell();
    stream.PatchInt32(end - start - 4, start);
    return true;
}
