#pragma once
// The editable nodes of a config tree: the container of named children and the value.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/soup/acs_chunk_ref.h"

struct TagEntry {
    Vex::PString name;
    ACSChunkRef chunk;   // empty only in a removed slot of a large container
};

// Children in insertion order. Several children may share a name; a lookup by name finds
// the first of them. Small containers are walked; from kIndexedFrom children on, indexes by
// name and by chunk and a count tree over the slots keep every operation near constant
// time, so building or reading a container of many children stays linear.
class TDBContainerTag : public ACSChunk {
public:
    static constexpr uint32_t kIndexedFrom = 32;

    TDBContainerTag();
    ~TDBContainerTag() override;

    ACSChunkRef GetChild(const Vex::PString& name) override;
    ACSChunkRef GetChild(const char* name) override;
    uint32_t GetChildCount() override;
    Vex::PString GetChildName(uint32_t index) override;
    ACSChunkRef GetChildAt(uint32_t index, Vex::PString& name) override;
    // By name, byte order (unsigned, a prefix first); equal names keep their order.
    void SortChildren() override;
    // Exchanges the values of the last entry holding a and the last entry holding b.
    void SwapChildren(ACSChunkRef a, ACSChunkRef b) override;
    void AddChild(const Vex::PString& name, ACSChunkRef chunk) override;
    // Removes the first entry holding that very chunk.
    void RemoveChild(ACSChunkRef chunk) override;
    // Removes the first entry of that name, whatever it holds.
    void RemoveFirstChildNamed(const Vex::PString& name);
    ACSChunkRef CreateChild(ChunkKind kind, const ACSRawDataRef& payload) override;
    ChunkKind GetKind() override { return kChunkContainer; }

private:
    struct Index;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    uint32_t FirstSlotOfName(const Vex::PString& name) const;
    uint32_t SlotOfChild(uint32_t index) const;
    void RemoveSlot(uint32_t slot);
    void BuildIndex();
    void Compact();

    std::vector<TagEntry> slots_;
    uint32_t holes_ = 0;              // removed slots still in `slots_` (large containers only)
    uint32_t nullEntries_ = 0;        // entries that hold the null chunk itself
    uint32_t repeats_ = 0;            // entries whose name an earlier entry has too
    std::unique_ptr<Index> index_;    // present from kIndexedFrom children on
};

// A typed value: a kind and a payload (which may be absent).
class TDBDataTag : public ACSChunk {
public:
    TDBDataTag() = default;
    TDBDataTag(ChunkKind kind, const ACSRawDataRef& payload) : kind_(kind), payload_(payload) {}

    const uint8_t* GetData() override { return payload_ ? payload_->GetData() : nullptr; }
    int32_t GetSize() override { return payload_ ? payload_->GetSize() : 0; }
    ChunkKind GetKind() override { return kind_; }
    void SetData(ChunkKind kind, const ACSRawDataRef& payload) override;
    const ACSRawDataRef& GetPayload() const { return payload_; }

private:
    ChunkKind kind_ = kChunkEmpty;
    ACSRawDataRef payload_;
};

// The rule shared by every container: kind 1 makes an empty TDBContainerTag, any other kind
// a TDBDataTag holding the payload.
ACSChunkRef CreateTagChunk(ChunkKind kind, const ACSRawDataRef& payload);
