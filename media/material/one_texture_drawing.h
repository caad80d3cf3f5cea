#pragma once
// The chunk drawing that the one-texture-no-alpha and multi-texture materials share: the
// display state set once, then per chunk the engine lighting set-up with the chunk's vertex
// program and the material's float member, the object transform and the chunk's geometry,
// and the display state cleared once.
#include <cstdint>

#include "vex/gfx/display.h"
#include "vex/gfx/display_light.h"

namespace Vex {

class GeometryChunk;
class Material;
class Viewport;

void DrawChunksWithOwnState(Material& material, Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                            const DisplayLightList* const* lights, const DisplayMatrix* transforms, uint32_t count);

} // namespace Vex
