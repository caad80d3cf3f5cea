#pragma once
// The no-fog kind ("nofogtex") and its factory: the material draws without fog, with its own
// culling and blending, and does not use the engine's one-texture display state.
//   flag word bit 0: draw both sides (cull mode 0); bit 1: leave blending alone.
#include "vex/gfx/material_plugin.h"
#include "vex/gfx/one_texture_material.h"

namespace Vex {

class KorvalNoFogMaterial : public OneTextureMaterial {
public:
    // The blend factors the material draws with: source alpha and one minus source alpha in
    // the engine's codes.
    static constexpr int32_t kSourceBlend = 4;
    static constexpr int32_t kDestinationBlend = 5;

    KorvalNoFogMaterial(MaterialManager* manager, RenderingCache* chunkCache, RenderingCache* maskCache,
                        RenderingCache* blendCache);

    Material* Clone() const override;
    bool IsEquivalent(const Material& other) const override;
    void SetDisplayState(Display* display) override;
    void ClearDisplayState(Display* display) override;

private:
    int32_t keptFog_ = 0;
    bool keptBlend_ = false;
    int32_t keptSource_ = 0;
    int32_t keptDestination_ = 0;
};

class KorvalNoFogMaterialPlugin : public OneTextureMaterialPlugin {
public:
    KorvalNoFogMaterialPlugin();
    Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) override;
};

} // namespace Vex
