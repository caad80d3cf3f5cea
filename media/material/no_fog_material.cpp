/*
 * Draws one texture with fog switched off and puts the fog mode and blending back afterwards.
 * SetDisplayState stores the display's values in the kept members and ClearDisplayState writes
 * them back, so the two must be called in pairs on the same material, with no second set in
 * between and the flags unchanged.
 */
#include "media/material/no_fog_material.h"

#include "media/material/material_kinds.h"
#include "vex/gfx/material_manager.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

KorvalNoFogMaterial::KorvalNoFogMaterial(MaterialManager* manager, RenderingCache* chunkCache,
                                         RenderingCache* maskCache, RenderingCache* blendCache)
    : OneTextureMaterial("nofogtex", "nofogtex", manager, chunkCache, maskCache, blendCache) {}

Material* KorvalNoFogMaterial::Clone() const {
    MaterialManager* manager = GetManager();
    if (!manager) return nullptr;
    Material* made = nullptr;
    if (manager->LoadKind(GetName(), GetTypeName(), made) != MaterialManager::kLoadOk) return nullptr;
    // The engine material's settings, then the base texture.
    made->Material::SetFlags(GetFlags());
    made->SetValue(GetValue());
    made->SetDisplayMaterialProperties(GetDisplayMaterial());
    made->SetResourcePriority(GetResourcePriority());
    for (const auto& [key, value] : GetProperties()) made->AddProperty(key, value);
    made->SetTexture(kBaseSlot, GetTexture(kBaseSlot), GetTextureWeight(kBaseSlot));
    return made;
}

bool KorvalNoFogMaterial::IsEquivalent(const Material& other) const {
    const auto* same = dynamic_cast<const KorvalNoFogMaterial*>(&other);
    return same && Equals(*same);
}

void KorvalNoFogMaterial::SetDisplayState(Display* display) {
    if (!display) return;
    // Read before fog is switched off; otherwise the clear would restore 0.
    keptFog_ = display->GetFogMode();
    display->SetFogMode(0);
    // With flags 3 the cull mode is 0 and blending is left alone; with flags 0 it is 1 and the
    // blend factors become 4 and 5.
    display->SetCullMode((GetFlags() & 1u) ? 0 : 1);
    display->SetTexture(0, GetTexture(kBaseSlot));
    if (!(GetFlags() & 2u)) {
        keptBlend_ = display->GetBlendEnable();
        display->GetBlendFactors(keptSource_, keptDestination_);
        display->SetBlendFactors(kSourceBlend, kDestinationBlend);
        display->SetBlendEnable(true);
    }
    if (GetStage0State()) display->ApplyStageState(GetStage0State());
}

void KorvalNoFogMaterial::ClearDisplayState(Display* display) {
    if (!display) return;
    display->SetFogMode(keptFog_);
    // Culling is set to 1 and not to an earlier value: a display that had cull mode 0 before the
    // draw has 1 after it.
    display->SetCullMode(1);
    if (!(GetFlags() & 2u)) {
        display->SetBlendEnable(keptBlend_);
        display->SetBlendFactors(keptSource_, keptDestination_);
    }
    if (GetStage0State()) display->ResetStage(0);
}

KorvalNoFogMaterialPlugin::KorvalNoFogMaterialPlugin()
    : OneTextureMaterialPlugin(KorvalMaterialKindWord(KorvalMaterialKind::NoFog),
                               KorvalMaterialTypeId(KorvalMaterialKind::NoFog)) {}

Material* KorvalNoFogMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) {
    // Comes first, because the caches and the stage state read below are the plugin's resources.
    CreatePluginResources(kernel);
    auto* material = new KorvalNoFogMaterial(manager, GetChunkCache(), GetMaskCache(), GetBlendCache());
    material->SetStage0State(GetEngineStage0State());
    material->AssignPlugin(this);
    return material;
}

} // namespace Vex
