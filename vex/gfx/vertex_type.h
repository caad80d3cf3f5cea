#pragma once
// Vertex layouts. VertexType is a registered layout: an id, a stream count and the items of
// each stream in order; counted. The packed vertex formats are the fixed layouts of the
// geometry chunk templates: each offset table holds two entries per vertex item type t: [2t]
// the item's byte offset inside the packed vertex (negative when the format lacks it),
// [2t + 1] the item's size in bytes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vex/base/memory.h"

namespace Vex {

class VertexType : public ReferenceCount {
public:
    struct Item {
        uint32_t stream;
        int32_t type;
        int32_t secondType;  // -1 unless the item is a second use of another item
        int32_t size;
        int32_t dataType;
        int32_t semantic;
        std::string name;
    };

    VertexType(uint32_t id, uint32_t streams) : id_(id), streams_(streams) {}
    uint32_t GetId() const { return id_; }
    uint32_t GetStreamCount() const { return streams_; }

    void AddItem(uint32_t stream, int32_t type, int32_t size, int32_t dataType, int32_t semantic,
                 std::string_view name, int32_t a, int32_t b) {
        (void)a;
        (void)b;
        items_.push_back({stream, type, -1, size, dataType, semantic, std::string(name)});
    }
    // A second use of item `of` under the type `type`.
    void AddItem(uint32_t stream, int32_t type, int32_t of, std::string_view name) {
        items_.push_back({stream, type, of, -1, 0, 0, std::string(name)});
    }
    const std::vector<Item>& GetItems() const { return items_; }

private:
    uint32_t id_;
    uint32_t streams_;
    std::vector<Item> items_;
};

constexpr int kVertexItemTypes = 28;

// Position, normal, one texture pair: 32 bytes, display vertex type 18.
struct PackedVertexPNT {
    float position[3];
    float normal[3];
    float uv[2];
    static constexpr uint32_t kTypeId = 18;
    static const std::array<int32_t, 2 * kVertexItemTypes> vertexItemOffset;
};
static_assert(sizeof(PackedVertexPNT) == 32);

// Position, packed colour, one texture pair: 24 bytes, display vertex type 19.
struct PackedVertexPCT {
    float position[3];
    uint32_t colour;
    float uv[2];
    static constexpr uint32_t kTypeId = 19;
    static const std::array<int32_t, 2 * kVertexItemTypes> vertexItemOffset;
};
static_assert(sizeof(PackedVertexPCT) == 24);

// Position, normal, one texture pair and the tangent axis (item 27) of bump mapping: 44 bytes,
// display vertex type 20.
struct PackedVertexPNTA {
    float position[3];
    float normal[3];
    float uv[2];
    float axis[3];
    static constexpr uint32_t kTypeId = 20;
    static const std::array<int32_t, 2 * kVertexItemTypes> vertexItemOffset;
};
static_assert(sizeof(PackedVertexPNTA) == 44);

} // namespace Vex
