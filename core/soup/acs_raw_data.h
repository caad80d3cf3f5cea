#pragma once
// Chunk kinds and the counted holder of a chunk's payload bytes.
#include <cstdint>
#include <new>

#include "core/soup/soup_pool.h"
#include "vex/base/memory.h"
#include "vex/base/ref_ptr.h"

using ChunkKind = int32_t;

enum : ChunkKind {
    kChunkEmpty = 0,
    kChunkContainer = 1,
    kChunkRaw = 2,
    kChunkFloats = 3,
    kChunkText = 4,
    kChunkText2 = 5,
    kChunkInts = 6,
    kChunkKUID = 7,
};

// Payload bytes, either owned (freed with the core) or borrowed from an owner that the
// core keeps alive. A payload of zero bytes is never a core: the makers give an empty
// reference for it.
class ACSRawDataCore : public Vex::ReferenceCount {
public:
    ~ACSRawDataCore() override;

    const uint8_t* GetData() const { return data_; }
    int32_t GetSize() const { return size_; }
    bool IsOwned() const { return owned_; }

    // Cores live in the soup pool; one made with room for its bytes behind it is freed as one.
    static void* operator new(size_t bytes) { return SoupPool::Allocate(bytes); }
    static void operator delete(void* p) { SoupPool::Free(p); }

private:
    friend RefPtr<ACSRawDataCore> MakeRawDataOwned(int32_t, void*);
    friend RefPtr<ACSRawDataCore> MakeRawDataBuffer(int32_t, uint8_t*&);
    friend RefPtr<ACSRawDataCore> MakeRawDataView(int32_t, const void*, const RefPtr<Vex::ReferenceCount>&);
    ACSRawDataCore() = default;

    uint8_t* data_ = nullptr;
    int32_t size_ = 0;
    bool owned_ = false;
    RefPtr<Vex::ReferenceCount> owner_;
};

using ACSRawDataRef = RefPtr<ACSRawDataCore>;

// Takes over a buffer from Vex::Alloc. With size 0 or no buffer the result is empty (and a
// given buffer is freed, since the caller handed it over).
ACSRawDataRef MakeRawDataOwned(int32_t size, void* buffer);
// A new payload of `size` bytes kept in the same block as its core, for the caller to fill
// through `bytes` before sharing it; empty (and `bytes` null) for size 0 or less.
ACSRawDataRef MakeRawDataBuffer(int32_t size, uint8_t*& bytes);
// Copies the bytes into a new payload; empty for size 0 or no bytes.
ACSRawDataRef MakeRawDataCopy(int32_t size, const void* bytes);
// Borrows the bytes and keeps `owner` alive while the view lives; empty for size 0 or no bytes.
ACSRawDataRef MakeRawDataView(int32_t size, const void* bytes, const RefPtr<Vex::ReferenceCount>& owner);

// Payload bytes are little-endian whatever the host.
inline uint32_t LoadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
