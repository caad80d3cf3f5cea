#pragma once
// The multi-texture kind ("tmpfx") and its factory: a one-texture material with a second
// texture on stage 1 (slot 12), combined by two texture-stage states that the factory makes,
// with a stage-1 texture matrix and a vertex type of its own shared by all its chunks.
//
// The factory makes a new state pair on every creation. Pairs are counted: the factory holds
// its current pair and every material the pair it was made with, so a pair lives while any
// material still uses it.
#include <string>

#include "media/material/held_stage_state.h"
#include "vex/base/memory.h"
#include "vex/gfx/material_plugin.h"
#include "vex/gfx/one_texture_material.h"

namespace Vex {

class VertexType;

class StageStatePair : public ReferenceCount {
public:
    StageStatePair(HeldStageState stage0, HeldStageState stage1)
        : stage0_(std::move(stage0)), stage1_(std::move(stage1)) {}
    const StageState* Stage0() const { return stage0_.Get(); }
    const StageState* Stage1() const { return stage1_.Get(); }

private:
    HeldStageState stage0_;
    HeldStageState stage1_;
};

class KorvalMultiPFXMaterial : public OneTextureMaterial {
public:
    static constexpr uint32_t kSecondSlot = 12;
    static constexpr uint32_t kVertexTypeId = 99;

    // Takes a reference on the pair (which may be null).
    KorvalMultiPFXMaterial(MaterialManager* manager, RenderingCache* chunkCache, RenderingCache* maskCache,
                           RenderingCache* blendCache, StageStatePair* pair);
    ~KorvalMultiPFXMaterial() override;

    Material* Clone() const override;
    bool IsEquivalent(const Material& other) const override;
    void SetResourcePriority(float priority) override;
    void Activate(int32_t n) override;
    GeometryChunk* CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                       int32_t type, StandardChunkHint& hint) override;
    int32_t DuplicateTexture(uint32_t slot) override;
    Texture* GetTexture(uint32_t slot) const override;
    using Material::SetTexture;
    int32_t SetTexture(uint32_t slot, ResourceDatabase* database, std::string_view name, float weight) override;
    // Slot 12 with a texture: it becomes the second texture (0); a null texture answers 3.
    int32_t SetSecondTexture(Texture* texture, float weight);
    void Bind(Display* display, Viewport* viewport, int32_t pass) override;
    void Unbind(Display* display, Viewport* viewport, int32_t pass) override;
    void RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                     const DisplayMatrix& transform) override;
    void RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                         const DisplayLightList* const* lights, const DisplayMatrix* transforms, uint32_t count) override;
    int32_t IsLoaded() const override;
    void SetDisplayState(Display* display) override;
    void ClearDisplayState(Display* display) override;

    const StageStatePair* GetStatePair() const { return pair_; }
    VertexType* GetVertexType() const { return vertexType_; }

private:
    Texture* second_ = nullptr;
    StageStatePair* pair_;
    DisplayMatrix stage1Matrix_ = kIdentityMatrix;
    VertexType* vertexType_ = nullptr;
};

class KorvalMultiPFXMaterialPlugin : public MaterialPlugin {
public:
    KorvalMultiPFXMaterialPlugin();
    ~KorvalMultiPFXMaterialPlugin() override;

    bool IsSupported(Display* display, std::string& fallback) override;
    Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) override;
    const StageStatePair* GetStatePair() const { return pair_; }

private:
    RenderingCache* chunkCache_ = nullptr;
    RenderingCache* maskCache_ = nullptr;
    RenderingCache* blendCache_ = nullptr;
    StageStatePair* pair_ = nullptr;
};

} // namespace Vex
