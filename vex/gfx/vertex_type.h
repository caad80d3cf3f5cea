#pragma once
// The packed vertex formats of the geometry chunk templates. Each offset table holds two
// entries per vertex item type t: [2t] the item's byte offset inside the packed vertex
// (negative when the format lacks it), [2t + 1] the item's size in bytes.
#include <array>
#include <cstdint>

namespace Vex {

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

} // namespace Vex
