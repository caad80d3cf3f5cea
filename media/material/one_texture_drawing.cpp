#include "media/material/one_texture_drawing.h"

#include "vex/gfx/material.h"

namespace Vex {

void DrawChunksWithOwnState(Material& material, Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                            const DisplayLightList* const* lights, const DisplayMatrix* transforms, uint32_t count) {
    if (!display) return;
    material.SetDisplayState(display);
    for (uint32_t i = 0; i < count; ++i) {
        // The null display's chunks carry no vertex program and an opacity of 1.
        GpuProgram* program = nullptr;
        const float opacity = 1.0f;
        material.SetLightingState(display, viewport ? &kIdentityMatrix : nullptr, chunks[i], program,
                                  lights ? lights[i] : nullptr, transforms[i], opacity * material.GetValue(), false);
        display->SetObjectTransform(transforms[i]);
        display->Record("RenderGeometry");
    }
    material.ClearDisplayState(display);
}

} // namespace Vex
