#pragma once
// The node interface of every config tree: a container of named children or a typed
// value. The base class is itself the shared null chunk: every operation that finds nothing
// answers with it, and it ignores every change.
#include <cstdint>

#include "core/soup/acs_raw_data.h"
#include "core/soup/soup_pool.h"
#include "vex/base/pstring.h"

class ACSChunkRef;

class ACSChunk : public Vex::ReferenceCount {
public:
    ACSChunk() = default;
    ~ACSChunk() override = default;

    // Chunks are many and small: they live in the soup pool.
    static void* operator new(size_t bytes) { return SoupPool::Allocate(bytes); }
    static void operator delete(void* p) { SoupPool::Free(p); }

    // The first child of that name, or the null chunk.
    virtual ACSChunkRef GetChild(const Vex::PString& name);
    virtual ACSChunkRef GetChild(const char* name);
    virtual uint32_t GetChildCount();
    // The name of the index-th child in order; the empty name past the end.
    virtual Vex::PString GetChildName(uint32_t index);
    // The index-th child's name, and what GetChild gives for that name (for a repeated name,
    // its first child); the empty name and the null chunk past the end.
    virtual ACSChunkRef GetChildAt(uint32_t index, Vex::PString& name);
    virtual void SortChildren();
    // The references passed in are consumed.
    virtual void SwapChildren(ACSChunkRef a, ACSChunkRef b);
    virtual void AddChild(const Vex::PString& name, ACSChunkRef chunk);
    virtual void RemoveChild(ACSChunkRef chunk);
    // A new, unattached chunk of that kind holding the payload.
    virtual ACSChunkRef CreateChild(ChunkKind kind, const ACSRawDataRef& payload);
    virtual const uint8_t* GetData();
    virtual int32_t GetSize();
    virtual ChunkKind GetKind();
    virtual void SetData(ChunkKind kind, const ACSRawDataRef& payload);
};

// A counted reference to the process-wide null chunk, made on first use (thread-safe).
ACSChunkRef GetNullChunk();
// True when the chunk is the null chunk itself.
bool IsNullChunk(const ACSChunk* chunk);

// The chunk's bytes, kept alive while the result lives (an editable value's own payload, else a
// view that holds the chunk); empty when it has none.
ACSRawDataRef GetChunkRawData(ACSChunk* chunk);
