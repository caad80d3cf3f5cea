#pragma once
// The starting blend data of a hardware-skinned chunk: every vertex gets blend indices 0 and
// the whole weight on its first bone, in the float or packed form the chunk hint asks for.
#include <cstdint>

#include "vex/gfx/chunk_hint.h"
#include "vex/gfx/geometry_chunk.h"

namespace Vex {

// False when the chunk lacks the blend-index or the weight array.
bool StartSkinBlend(GeometryChunk& chunk, const StandardChunkHint& hint, uint32_t vertexCount);

} // namespace Vex
