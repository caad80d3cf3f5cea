#pragma once
// How a material is asked to lay out a new geometry chunk: a flag byte and three words, with
// the buffer uses, the resource database and the chunk value beside them.
//   flags: 0x01 software lighting, 0x02 skinned, 0x04 software skinning, 0x08 float weights
//   words: [0] weights per vertex, [1] influence matrices, [2] texture-coordinate sets
#include <cstdint>

namespace Vex {

class ResourceDatabase;

struct StandardChunkHint {
    enum : uint8_t { kSoftwareLighting = 0x01, kSkinned = 0x02, kSoftwareSkinning = 0x04, kFloatWeights = 0x08 };

    StandardChunkHint() = default;
    StandardChunkHint(uint32_t vertexUse, uint32_t indexUse) : vertexBufferUse(vertexUse), indexBufferUse(indexUse) {}

    uint8_t flags = 0;
    uint32_t words[3] = {0, 0, 0};
    uint32_t vertexBufferUse = 0;
    uint32_t indexBufferUse = 0;
    ResourceDatabase* resourceDatabase = nullptr;
    float chunkValue = 0.0f;
};

} // namespace Vex
