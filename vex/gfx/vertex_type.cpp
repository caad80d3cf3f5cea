/*
 * Builds the offset tables of the packed vertex formats from short lists of type, offset and size.
 */
#include "vex/gfx/vertex_type.h"

#include <initializer_list>

namespace Vex {

namespace {

struct ItemPlace {
    int type;
    int32_t offset;
    int32_t size;
};

std::array<int32_t, 2 * kVertexItemTypes> Table(std::initializer_list<ItemPlace> items) {
    std::array<int32_t, 2 * kVertexItemTypes> t{};
    // Offset 0 is a real place, so an absent item is marked with -1; its size stays 0.
    for (int i = 0; i < kVertexItemTypes; ++i) t[2 * i] = -1;
    for (const ItemPlace& item : items) {
        t[2 * item.type] = item.offset;
        t[2 * item.type + 1] = item.size;
    }
    return t;
}

} // namespace

const std::array<int32_t, 2 * kVertexItemTypes> PackedVertexPNT::vertexItemOffset = Table({{1, 0, 12}, {4, 12, 12}, {15, 24, 8}});
const std::array<int32_t, 2 * kVertexItemTypes> PackedVertexPCT::vertexItemOffset = Table({{1, 0, 12}, {2, 12, 4}, {15, 16, 8}});
// Type 27 fills entries 54 and 55, the last two of 56.
const std::array<int32_t, 2 * kVertexItemTypes> PackedVertexPNTA::vertexItemOffset =
    Table({{1, 0, 12}, {4, 12, 12}, {15, 24, 8}, {27, 32, 12}});

} // namespace Vex
