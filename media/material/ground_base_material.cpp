/*
 * Provides a one-texture material that controls alpha test and depth writing, and a kind built on
 * it that carries a fixed alpha hint and picks its own vertex format. Setting the display state
 * stores the alpha test found there, and clearing puts it back, so the two calls must come in
 * pairs around a draw. The derived kind adds a colour material mode around the same pair and draws
 * single chunks and batches through one shared helper. Its plugin creates the stage 0 state once
 * and lends it to the materials it makes.
 */
#include "media/material/ground_base_material.h"

#include "media/material/material_kinds.h"
#include "media/material/one_texture_drawing.h"
#include "media/material/stage_state_sets.h"
#include "vex/gfx/geometry_chunk_template.h"
#include "vex/gfx/material_manager.h"
#include "vex/gfx/vertex_type.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

KorvalGroundBaseMaterial::KorvalGroundBaseMaterial(MaterialManager* manager, RenderingCache* chunkCache,
                                                   RenderingCache* blendCache, std::string_view kind)
    : OneTextureMaterial(kind, kind, manager, chunkCache, nullptr, blendCache) {}

// Constructs the copy directly, so the name, which the constructor does not receive, and the two
// display settings are set by hand. The kept alpha test is left out because it has meaning only
// between setting and clearing the state.
Material* KorvalGroundBaseMaterial::Clone() const {
    auto* copy = new KorvalGroundBaseMaterial(GetManager(), GetChunkCache(), GetBlendCache());
    copy->SetName(GetName());
    copy->InitInstance(*this);
    copy->depthWrite_ = depthWrite_;
    copy->alphaTest_ = alphaTest_;
    return copy;
}

// The cast also accepts derived classes; the derived kind below overrides this with a narrower
// cast.
bool KorvalGroundBaseMaterial::IsEquivalent(const Material& other) const {
    const auto* ground = dynamic_cast<const KorvalGroundBaseMaterial*>(&other);
    return ground && SameFlags(*ground) && Equals(*ground);
}

// State is set for pass 0 alone, and Unbind uses the same test, so a set is matched by a clear.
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
    // Must be read before the next line overwrites it. Setting the state twice without clearing
    // would store this material's own value and lose the earlier one.
    keptAlphaTest_ = display->GetAlphaTest();
    display->SetAlphaTest(alphaTest_);
    display->SetDepthWrite(depthWrite_);
}

// The alpha test goes back to the stored value, whereas depth writing is switched on whatever it
// was before.
void KorvalGroundBaseMaterial::ClearDisplayState(Display* display) {
    if (!display) return;
    OneTextureMaterial::ClearDisplayState(display);
    display->SetAlphaTest(keptAlphaTest_);
    display->SetDepthWrite(true);
}

KorvalOneTexNoAlphaMaterial::KorvalOneTexNoAlphaMaterial(MaterialManager* manager, RenderingCache* chunkCache,
                                                         RenderingCache* blendCache)
    : KorvalGroundBaseMaterial(manager, chunkCache, blendCache, "tonetexnoalpha") {}

// Goes through the manager because the stage 0 state is handed over in the plugin's
// CreateMaterial; a bare constructor call would leave it out.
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

// The hint is fixed at 0 without looking at the texture.
void KorvalOneTexNoAlphaMaterial::CacheAlphaHint() { SetAlphaHint(0); }

GeometryChunk* KorvalOneTexNoAlphaMaterial::CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2,
                                                                uint32_t count3, int32_t type,
                                                                StandardChunkHint& hint) {
    // The option bits are read only with bit 0 (software lighting) set: that makes the second
    // format, and bit 1 (skinned) shares the vertex data. Skinned chunks are turned into
    // software skinning when the display asks for it (the caller sees the adjusted hint).
    StandardChunkHint& options = hint;
    // Both stay false unless software lighting is asked for, so the skinned bit alone changes
    // nothing.
    bool shared = false, second = false;
    if (options.flags & StandardChunkHint::kSoftwareLighting) {
        shared = options.flags & StandardChunkHint::kSkinned;
        second = true;
        const Display* display = GetManager() ? GetManager()->GetDisplay() : nullptr;
        if (shared && !(options.flags & StandardChunkHint::kSoftwareSkinning) && display &&
            display->GetSharedSkinningFlag()) {
            // This writes into the caller's hint and has to come before the flags are made from
            // it, or the chunk would be built without software skinning.
            options.flags |= StandardChunkHint::kSoftwareSkinning;
        }
    }
    const uint32_t flags = MakeGeometryChunkFlags(type, &options);
    GeometryChunk* chunk = nullptr;
    if (second) {
        chunk = new GeometryChunkNmlTemplate<PackedVertexPCT, GeometryChunkSingleStream>(count0, count1, count2, count3,
                                                                                          flags);
    } else {
        chunk = new GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>(count0, count1, count2, count3,
                                                                                       flags);
    }
    // A use of 1 makes the vertex data dynamic in any case, a use of 2 only for a chunk that is
    // both software lit and skinned.
    if (hint.vertexBufferUse == 1 || (hint.vertexBufferUse == 2 && shared)) chunk->SetVertexDataDynamic(0, -2, true);
    // Since shared is never set without second, each software-lit chunk takes this branch, skinned
    // or not.
    if (shared || second) chunk->SetVertexDataShared(0, 0, false);
    if (hint.indexBufferUse == 1) chunk->SetIndexDataDynamic();
    return chunk;
}

void KorvalOneTexNoAlphaMaterial::SetDisplayState(Display* display) {
    if (!display) return;
    KorvalGroundBaseMaterial::SetDisplayState(display);
    // Comes after the base state, and clearing likewise runs the base first and then sets the mode
    // to 0, not to an earlier value.
    display->SetColorMaterial(5);
}

void KorvalOneTexNoAlphaMaterial::ClearDisplayState(Display* display) {
    if (!display) return;
    KorvalGroundBaseMaterial::ClearDisplayState(display);
    display->SetColorMaterial(0);
}

// Passes the addresses of its own parameters as arrays of one entry, so single and batched drawing
// cannot drift apart.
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

// May be called repeatedly: once the state is held, later calls skip its creation. Without a
// display it stays as it was and a later call can still create it.
void KorvalOneTexNoAlphaMaterialPlugin::PrepareResources(RenderKernel* kernel) {
    CreatePluginResources(kernel);
    if (!kernel) return;
    Display* display = kernel->GetDisplay();
    if (!stage0_ && display) {
        const StageStateSets& sets = OneTexNoAlphaStageSets();
        stage0_ = HeldStageState(display, display->CreateStageState(sets.stage, sets.colour, sets.alpha));
    }
}

// Unlike the gloss-rust plugin, this one makes the material even if no stage state could be
// prepared. The plugin keeps holding the state; the material is just given the pointer.
Material* KorvalOneTexNoAlphaMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) {
    PrepareResources(kernel);
    auto* material = new KorvalOneTexNoAlphaMaterial(manager, GetChunkCache(), GetBlendCache());
    material->SetStage0State(stage0_.Get());
    material->AssignPlugin(this);
    return material;
}

} // namespace Vex
