/*
 * Fills the blend indices and weights of the first vertexCount vertices, stepping through both
 * arrays by their strides, and writes nothing when either array is absent.
 */
#include "media/mesh/skin_blend_start.h"

#include <cstddef>
#include <cstring>

namespace Vex {

bool StartSkinBlend(GeometryChunk& chunk, const StandardChunkHint& hint, uint32_t vertexCount) {
    GeometryChunk::ItemArray blend = chunk.GetItemArray(10);
    const bool floats = hint.flags & StandardChunkHint::kFloatWeights;
    GeometryChunk::ItemArray w = chunk.GetItemArray(floats ? 4 + hint.words[0] : 9);
    if (!blend || !w) return false;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        std::memset(blend.data + size_t{v} * blend.stride, 0, 4);
        uint8_t* wv = w.data + size_t{v} * w.stride;
        if (floats) {
            const float one = 1.0f;
            // Clears all words[0] floats, then sets the first to 1, so words[0] has to be at least
            // 1.
            std::memset(wv, 0, 4 * hint.words[0]);
            std::memcpy(wv, &one, 4);
        } else {
            const uint32_t packed = 0xFF000000u;
            std::memcpy(wv, &packed, 4);
        }
    }
    return true;
}

} // namespace Vex
