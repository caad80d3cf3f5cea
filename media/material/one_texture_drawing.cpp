/*
 * Draws a batch of chunks between one SetDisplayState and one ClearDisplayState of the material,
 * which are called even for a batch of zero chunks.
 */
#include "media/material/one_texture_drawing.h"

#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material.h"
#include "vex/gfx/viewport.h"

namespace Vex {

void DrawChunksWithOwnState(Material& material, Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                            const DisplayLightList* const* lights, const DisplayMatrix* transforms, uint32_t count) {
    if (!display) return;
    material.SetDisplayState(display);
    for (uint32_t i = 0; i < count; ++i) {
        // A null chunk is still drawn, without a program and with opacity 1; a material value of
        // 0.5 then gives 0.5.
        GpuProgram* program = chunks[i] ? chunks[i]->GetVertexProgram(0) : nullptr;
        const float opacity = chunks[i] ? chunks[i]->GetOpacity() : 1.0f;
        material.SetLightingState(display, viewport ? &viewport->GetViewTransform() : nullptr, chunks[i], program,
                                  lights ? lights[i] : nullptr, transforms[i], opacity * material.GetValue(), false);
        display->SetObjectTransform(transforms[i]);
        display->Record("RenderGeometry");
    }
    material.ClearDisplayState(display);
}

} // namespace Vex
