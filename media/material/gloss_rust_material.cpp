#include "media/material/gloss_rust_material.h"

#include "media/material/material_kinds.h"
#include "media/material/stage_state_sets.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

KorvalGlossRustMaterial::KorvalGlossRustMaterial(MaterialManager* manager, RenderingCache* chunkCache,
                                                 RenderingCache* blendCache, uint32_t stateCount,
                                                 const std::array<const StageState*, 4>& states)
    : ReflectiveMaterial("tglossrust", "tglossrust", manager, chunkCache, nullptr, blendCache),
      stateCount_(stateCount), states_(states) {}

GeometryChunk* KorvalGlossRustMaterial::CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2,
                                                            uint32_t count3, int32_t type,
                                                            const StandardChunkHint& hint) {
    GeometryChunk* chunk = ReflectiveMaterial::CreateGeometryChunk(count0, count1, count2, count3, type, hint);
    chunk->AddProperty("RustAge", 0.0f);
    return chunk;
}

KorvalGlossRustMaterialPlugin::KorvalGlossRustMaterialPlugin()
    : OneTextureMaterialPlugin(KorvalMaterialKindWord(KorvalMaterialKind::GlossRust),
                               KorvalMaterialTypeId(KorvalMaterialKind::GlossRust)) {}

bool KorvalGlossRustMaterialPlugin::IsSupported(Display* display, std::string& fallback) {
    if (display && display->GetCapability(1)) return true;
    fallback = OneTextureMaterial::UNDECORATED_TYPE;
    return false;
}

bool KorvalGlossRustMaterialPlugin::PrepareResources(RenderKernel* kernel) {
    CreatePluginResources(kernel);
    if (!kernel || !kernel->GetDisplay()) return false;
    if (stateCount_ > 0) return true;
    Display* display = kernel->GetDisplay();
    for (const StageStateSets& sets : kGlossRustStageSets) {
        StageState* state = display->CreateStageState(sets.stage, sets.colour, sets.alpha);
        if (!state) {
            for (HeldStageState& held : states_) held.Release();
            stateCount_ = 0;
            return false;
        }
        states_[stateCount_++] = HeldStageState(display, state);
    }
    return true;
}

Material* KorvalGlossRustMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) {
    if (!PrepareResources(kernel)) return nullptr;
    std::array<const StageState*, 4> states{};
    for (size_t i = 0; i < states.size(); ++i) states[i] = states_[i].Get();
    auto* material = new KorvalGlossRustMaterial(manager, GetChunkCache(), GetBlendCache(), stateCount_, states);
    material->AssignPlugin(this);
    return material;
}

} // namespace Vex
