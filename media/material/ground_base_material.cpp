#include "media/material/ground_base_material.h"

#include "media/material/material_kinds.h"
#include "media/material/one_texture_drawing.h"
#include "media/material/stage_state_sets.h"
#include "vex/gfx/material_manager.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

KorvalGroundBaseMaterial::KorvalGroundBaseMaterial(MaterialManager* manager, RenderingCache* chunkCache,
                                                   RenderingCache* blendCache, std::string_view kind)
    : OneTextureMaterial(kind, kind, manager, chunkCache, nullptr, blendCache) {}

Material* KorvalGroundBaseMaterial::Clone() const {
    auto* copy = new KorvalGroundBaseMaterial(GetManager(), GetChunkCache(), GetBlendCache());
    copy->SetName(GetName());
    copy->InitInstance(*this);
    copy->depthWrite_ = depthWrite_;
    copy->alphaTest_ = alphaTest_;
    return copy;
}

bool KorvalGroundBaseMaterial::IsEquivalent(const Material& other) const {
    const auto* ground = dynamic_cast<const KorvalGroundBaseMaterial*>(&other);
    return ground && SameFlags(*ground) && Equals(*ground);
}

void KorvalGroundBaseMaterial::Bind(Display* display, Viewport* viewport, int32_t pass) {
    (void)viewport;
    if (pass == 0) SetDisplayState(display);
}

void KorvalGroundBaseMaterial::Unbind(Display* display, Viewport* viewport, int32_t pass) {
    (void)viewport;
    if (pass == 0) ClearDisplayState(display);
}

void KorvalGroundBaseMaterial::SetDisplayState(Display* display) {
    if (!display) return;
    OneTextureMaterial::SetDisplayState(display);
    keptAlphaTest_ = display->GetAlphaTest();
    display->SetAlphaTest(alphaTest_);
    display->SetDepthWrite(depthWrite_);
}

void KorvalGroundBaseMaterial::ClearDisplayState(Display* display) {
    if (!display) return;
    OneTextureMaterial::ClearDisplayState(display);
    display->SetAlphaTest(keptAlphaTest_);
    display->SetDepthWrite(true);
}

KorvalOneTexNoAlphaMaterial::KorvalOneTexNoAlphaMaterial(MaterialManager* manager, RenderingCache* chunkCache,
                                                         RenderingCache* blendCache)
    : KorvalGroundBaseMaterial(manager, chunkCache, blendCache, "tonetexnoalpha") {}

Material* KorvalOneTexNoAlphaMaterial::Clone() const {
    MaterialManager* manager = GetManager();
    if (!manager) return nullptr;
    Material* made = nullptr;
    if (manager->LoadKind(GetName(), GetTypeName(), made) != MaterialManager::kLoadOk) return nullptr;
    auto* copy = dynamic_cast<KorvalOneTexNoAlphaMaterial*>(made);
    if (!copy) {
        made->Release();
        return nullptr;
    }
    copy->InitInstance(*this);
    return copy;
}

bool KorvalOneTexNoAlphaMaterial::IsEquivalent(const Material& other) const {
    const auto* same = dynamic_cast<const KorvalOneTexNoAlphaMaterial*>(&other);
    return same && SameFlags(*same) && Equals(*same);
}

void KorvalOneTexNoAlphaMaterial::CacheAlphaHint() { SetAlphaHint(0); }

void KorvalOneTexNoAlphaMaterial::SetDisplayState(Display* display) {
    if (!display) return;
    KorvalGroundBaseMaterial::SetDisplayState(display);
    display->SetColorMaterial(5);
}

void KorvalOneTexNoAlphaMaterial::ClearDisplayState(Display* display) {
    if (!display) return;
    KorvalGroundBaseMaterial::ClearDisplayState(display);
    display->SetColorMaterial(0);
}

void KorvalOneTexNoAlphaMaterial::RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                              const DisplayLightList* lights, const DisplayMatrix& transform) {
    DrawChunksWithOwnState(*this, display, viewport, &chunk, &lights, &transform, 1);
}

void KorvalOneTexNoAlphaMaterial::RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                                                  const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                                                  uint32_t count) {
    DrawChunksWithOwnState(*this, display, viewport, chunks, lights, transforms, count);
}

KorvalOneTexNoAlphaMaterialPlugin::KorvalOneTexNoAlphaMaterialPlugin()
    : OneTextureMaterialPlugin(KorvalMaterialKindWord(KorvalMaterialKind::OneTexNoAlpha),
                               KorvalMaterialTypeId(KorvalMaterialKind::OneTexNoAlpha)) {}

void KorvalOneTexNoAlphaMaterialPlugin::PrepareResources(RenderKernel* kernel) {
    CreatePluginResources(kernel);
    if (!kernel) return;
    Display* display = kernel->GetDisplay();
    if (!stage0_ && display) {
        const StageStateSets& sets = OneTexNoAlphaStageSets();
        stage0_ = HeldStageState(display, display->CreateStageState(sets.stage, sets.colour, sets.alpha));
    }
}

Material* KorvalOneTexNoAlphaMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) {
    PrepareResources(kernel);
    auto* material = new KorvalOneTexNoAlphaMaterial(manager, GetChunkCache(), GetBlendCache());
    material->SetStage0State(stage0_.Get());
    material->AssignPlugin(this);
    return material;
}

} // namespace Vex
