#pragma once
// The "tglossrust" kind: its factory makes four texture-stage states once (on a display with
// capability 1) and its materials, on the engine's reflective material, read them.
//
// The material carries its caches and the factory's states and draws as a reflective
// material for now: its gloss and rust drawing is built with the gloss-rust material.
#include <array>
#include <string>

#include "media/material/held_stage_state.h"
#include "vex/gfx/material_plugin.h"
#include "vex/gfx/one_texture_material.h"

namespace Vex {

class KorvalGlossRustMaterial : public ReflectiveMaterial {
public:
    KorvalGlossRustMaterial(MaterialManager* manager, RenderingCache* chunkCache, RenderingCache* blendCache,
                            uint32_t stateCount, const std::array<const StageState*, 4>& states);
    uint32_t GetStateCount() const { return stateCount_; }
    const std::array<const StageState*, 4>& GetStates() const { return states_; }
    // Every chunk gets the "RustAge" property with the value 0.
    GeometryChunk* CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                       int32_t type, const StandardChunkHint& hint) override;

private:
    uint32_t stateCount_;
    std::array<const StageState*, 4> states_;
};

class KorvalGlossRustMaterialPlugin : public OneTextureMaterialPlugin {
public:
    KorvalGlossRustMaterialPlugin();

    bool IsSupported(Display* display, std::string& fallback) override;
    Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) override;
    // The engine preparation, then states 1 to 4 once; false without a display or when a
    // state cannot be made (none are kept then, so the next call tries all four again).
    bool PrepareResources(RenderKernel* kernel);
    uint32_t GetStateCount() const { return stateCount_; }

private:
    uint32_t stateCount_ = 0;
    std::array<HeldStageState, 4> states_;
};

} // namespace Vex
