/*
 * Draws with two textures in one pass. Methods that take a slot handle slot 12 here and pass the
 * others to the one-texture base class. The factory builds the stage states and hands them to the
 * material, and a draw call goes through DrawChunksWithOwnState, which calls back SetDisplayState
 * and ClearDisplayState around the chunks. Bind and Unbind reach the same two methods, so a set
 * needs its clear, or stage 1 keeps its texture matrix and state.
 */
#include "media/material/multi_pfx_material.h"

#include "media/material/material_kinds.h"
#include "media/material/one_texture_drawing.h"
#include "media/material/stage_state_sets.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material_manager.h"
#include "vex/gfx/rendering_cache.h"
#include "vex/gfx/texture.h"
#include "vex/gfx/vertex_type.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

KorvalMultiPFXMaterial::KorvalMultiPFXMaterial(MaterialManager* manager, RenderingCache* chunkCache,
                                               RenderingCache* maskCache, RenderingCache* blendCache,
                                               StageStatePair* pair)
    : OneTextureMaterial("tmpfx", "tmpfx", manager, chunkCache, maskCache, blendCache), pair_(pair) {
    if (pair_) pair_->AddReference();
}

KorvalMultiPFXMaterial::~KorvalMultiPFXMaterial() {
    if (vertexType_) vertexType_->Release();
    if (second_) second_->Release();
    if (pair_) pair_->Release();
}

// The manager makes a fresh material of the same kind, so the copy comes with the pair its factory
// gave it and not with this material's pair. The base settings are copied and the second texture
// is shared, not duplicated. The vertex type is left out; the copy makes its own with its first
// chunk.
Material* KorvalMultiPFXMaterial::Clone() const {
    MaterialManager* manager = GetManager();
    if (!manager) return nullptr;
    Material* made = nullptr;
    if (manager->LoadKind(GetName(), GetTypeName(), made) != MaterialManager::kLoadOk) return nullptr;
    auto* copy = dynamic_cast<KorvalMultiPFXMaterial*>(made);
    if (!copy) {
        made->Release();
        return nullptr;
    }
    copy->InitInstance(*this);
    // The reference is taken before the copy's old texture is released, so the count cannot reach
    // zero when both are the same texture.
    if (second_) second_->AddReference();
    if (copy->second_) copy->second_->Release();
    copy->second_ = second_;
    return copy;
}

// Second textures are compared by pointer, so a clone matches only until DuplicateTexture gives
// one of the two its own texture.
bool KorvalMultiPFXMaterial::IsEquivalent(const Material& other) const {
    const auto* same = dynamic_cast<const KorvalMultiPFXMaterial*>(&other);
    return same && same->second_ == second_ && Equals(*same);
}

void KorvalMultiPFXMaterial::SetResourcePriority(float priority) {
    OneTextureMaterial::SetResourcePriority(priority);
    if (second_) second_->SetResourcePriority(priority);
}

void KorvalMultiPFXMaterial::Activate(int32_t n) {
    OneTextureMaterial::Activate(n);
    if (second_) second_->Activate(n);
}

GeometryChunk* KorvalMultiPFXMaterial::CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2,
                                                           uint32_t count3, int32_t type,
                                                           StandardChunkHint& hint) {
    GeometryChunk* chunk = OneTextureMaterial::CreateGeometryChunk(count0, count1, count2, count3, type, hint);
    // Made once, with the first chunk, and then shared. Registration is tried only at that moment;
    // without a manager or display the type is used unregistered.
    if (!vertexType_) {
        vertexType_ = new VertexType(kVertexTypeId, 1);
        for (int32_t item : {1, 2, 15}) vertexType_->AddItem(0, item, -1, 0, 1, "", -1, -1);
        vertexType_->AddItem(0, 16, 15, "");
        if (MaterialManager* manager = GetManager()) {
            if (Display* display = manager->GetDisplay()) display->RegisterVertexType(vertexType_, 0, 0);
        }
    }
    chunk->SetVertexType(0, vertexType_);
    return chunk;
}

int32_t KorvalMultiPFXMaterial::DuplicateTexture(uint32_t slot) {
    if (slot != kSecondSlot) return OneTextureMaterial::DuplicateTexture(slot);
    if (!second_) return kResultMissing;
    // The duplicate is made while the original is still held; a clone that shares the original
    // keeps it.
    Texture* copy = second_->Duplicate();
    second_->Release();
    second_ = copy;
    return kResultOk;
}

Texture* KorvalMultiPFXMaterial::GetTexture(uint32_t slot) const {
    return slot == kSecondSlot ? second_ : OneTextureMaterial::GetTexture(slot);
}

int32_t KorvalMultiPFXMaterial::SetSecondTexture(Texture* texture, float weight) {
    if (!texture) return kResultMissing;
    // Taking the new reference first makes it possible to set the texture that is already there: a
    // count of 1 goes to 2 and back to 1 instead of through 0.
    texture->AddReference();
    if (second_) second_->Release();
    second_ = texture;
    second_->SetResourcePriority(GetResourcePriority());
    RecordTextureDefinition(kSecondSlot, texture->GetName(), weight);
    return kResultOk;
}

int32_t KorvalMultiPFXMaterial::SetTexture(uint32_t slot, ResourceDatabase* database, std::string_view name,
                                           float weight) {
    if (slot != kSecondSlot) return OneTextureMaterial::SetTexture(slot, database, name, weight);
    Texture* found = nullptr;
    if (MaterialManager* manager = GetManager()) manager->FindTexture(database, name, found);
    if (second_) second_->Release();
    // The reference from FindTexture passes to the material, so none is added. The old texture is
    // gone even when nothing is found: a failed call leaves the slot empty.
    second_ = found;
    if (!found) return kResultMissing;
    found->SetResourcePriority(GetResourcePriority());
    SetAlphaHint(-1);
    RecordTextureDefinition(kSecondSlot, name, weight);
    return kResultOk;
}

void KorvalMultiPFXMaterial::Bind(Display* display, Viewport* viewport, int32_t pass) {
    (void)viewport;
    // Only pass 0 touches the state, and Unbind follows the same rule so that the two stay
    // matched.
    if (pass == 0) SetDisplayState(display);
}

void KorvalMultiPFXMaterial::Unbind(Display* display, Viewport* viewport, int32_t pass) {
    (void)viewport;
    if (pass == 0) ClearDisplayState(display);
}

void KorvalMultiPFXMaterial::RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk,
                                         const DisplayLightList* lights, const DisplayMatrix& transform) {
    // The addresses of the parameters serve as arrays of one element; null lights become an entry
    // that is null.
    DrawChunksWithOwnState(*this, display, viewport, &chunk, &lights, &transform, 1);
}

void KorvalMultiPFXMaterial::RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                                             const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                                             uint32_t count) {
    DrawChunksWithOwnState(*this, display, viewport, chunks, lights, transforms, count);
}

int32_t KorvalMultiPFXMaterial::IsLoaded() const {
    // Without a second texture the material does not count as loaded, whatever the state of the
    // base texture.
    if (!second_ || !second_->IsLoaded()) return kResultNotLoaded;
    return OneTextureMaterial::IsLoaded();
}

void KorvalMultiPFXMaterial::SetDisplayState(Display* display) {
    if (!display) return;
    // The base class goes first, so the pair's stage 0 state is the last one applied to that stage
    // and wins.
    OneTextureMaterial::SetDisplayState(display);
    if (pair_ && pair_->Stage0() && pair_->Stage1()) {
        display->ApplyStageState(pair_->Stage0());
        display->ApplyStageState(pair_->Stage1());
    }
    display->SetTexture(1, second_);
    display->SetTextureMatrix(1, stage1Matrix_);
}

void KorvalMultiPFXMaterial::ClearDisplayState(Display* display) {
    if (!display) return;
    OneTextureMaterial::ClearDisplayState(display);
    display->ResetStage(0);
    display->ResetStage(1);
    display->ClearTextureMatrix(1);
}

KorvalMultiPFXMaterialPlugin::KorvalMultiPFXMaterialPlugin()
    : MaterialPlugin(KorvalMaterialKindWord(KorvalMaterialKind::MultiPFX),
                     KorvalMaterialTypeId(KorvalMaterialKind::MultiPFX)) {}

KorvalMultiPFXMaterialPlugin::~KorvalMultiPFXMaterialPlugin() {
    for (RenderingCache* cache : {chunkCache_, maskCache_, blendCache_}) {
        if (cache) cache->Release();
    }
    if (pair_) pair_->Release();
}

bool KorvalMultiPFXMaterialPlugin::IsSupported(Display* display, std::string& fallback) {
    // A null display counts as unsupported. The fallback is written only when the answer is false.
    if (display && display->GetNumTextureStages() >= 2) return true;
    fallback = OneTextureMaterial::UNDECORATED_TYPE;
    return false;
}

Material* KorvalMultiPFXMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) {
    if (kernel) {
        RenderingCacheManager& caches = kernel->GetRenderingCacheManager();
        FindOrAddCache<MaterialChunkCache>(caches, MaterialChunkCache::MaterialChunkCacheID, chunkCache_);
        FindOrAddCache<AlphaMaskCache>(caches, AlphaMaskCache::AlphaMaskCacheID, maskCache_);
        FindOrAddCache<AlphaBlendCache>(caches, AlphaBlendCache::AlphaBlendCacheID, blendCache_);
        Display* display = kernel->GetDisplay();
        if (!display) return nullptr;
        const StageStateSets& s0 = kMultiPFXStageSets[0];
        const StageStateSets& s1 = kMultiPFXStageSets[1];
        // The states stay in local holders until both exist, so a failure on either one leaves the
        // factory's earlier pair in place.
        HeldStageState stage0(display, display->CreateStageState(s0.stage, s0.colour, s0.alpha));
        if (!stage0) return nullptr;
        HeldStageState stage1(display, display->CreateStageState(s1.stage, s1.colour, s1.alpha));
        if (!stage1) return nullptr;
        // The new pair replaces the factory's; materials made earlier keep theirs alive.
        if (pair_) pair_->Release();
        pair_ = new StageStatePair(std::move(stage0), std::move(stage1));
    }
    // Without a kernel the block above is skipped, and the material gets the caches and pair the
    // factory already holds, which may be null.
    auto* material = new KorvalMultiPFXMaterial(manager, chunkCache_, maskCache_, blendCache_, pair_);
    material->AssignPlugin(this);
    return material;
}

} // namespace Vex
