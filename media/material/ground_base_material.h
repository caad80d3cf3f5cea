#pragma once
// The ground-base material ("groundbase", no factory of its own) and the one-texture-no-alpha
// kind built on it ("tonetexnoalpha") with its factory. Ground-base sets alpha testing and
// depth writing from two flags around the engine's one-texture state; one-texture-no-alpha
// also switches the colour-material mode, reports no alpha and draws with its factory's own
// stage-0 state.
#include <string>

#include "media/material/held_stage_state.h"
#include "vex/gfx/material_plugin.h"
#include "vex/gfx/one_texture_material.h"

namespace Vex {

class KorvalGroundBaseMaterial : public OneTextureMaterial {
public:
    KorvalGroundBaseMaterial(MaterialManager* manager, RenderingCache* chunkCache, RenderingCache* blendCache,
                             std::string_view kind = "groundbase");

    // A new ground-base material made directly (the kind has no factory), with the engine
    // one-texture settings and both flags copied.
    Material* Clone() const override;
    bool IsEquivalent(const Material& other) const override;
    void Bind(Display* display, Viewport* viewport, int32_t pass) override;
    void Unbind(Display* display, Viewport* viewport, int32_t pass) override;
    void SetDisplayState(Display* display) override;
    void ClearDisplayState(Display* display) override;

    bool GetDepthWrite() const { return depthWrite_; }
    bool GetAlphaTestFlag() const { return alphaTest_; }
    void SetFlagsForTesting(bool depthWrite, bool alphaTest) {
        depthWrite_ = depthWrite;
        alphaTest_ = alphaTest;
    }

protected:
    bool SameFlags(const KorvalGroundBaseMaterial& other) const {
        return depthWrite_ == other.depthWrite_ && alphaTest_ == other.alphaTest_;
    }

private:
    bool depthWrite_ = true;
    bool alphaTest_ = false;
    bool keptAlphaTest_ = true;
};

class KorvalOneTexNoAlphaMaterial : public KorvalGroundBaseMaterial {
public:
    KorvalOneTexNoAlphaMaterial(MaterialManager* manager, RenderingCache* chunkCache, RenderingCache* blendCache);

    // A new "tonetexnoalpha" material through the manager; only the engine one-texture
    // settings are copied (the flags keep their construction values).
    Material* Clone() const override;
    bool IsEquivalent(const Material& other) const override;
    void CacheAlphaHint() override;
    // Packed chunks: position, colour and texture with the normals apart when the hint asks
    // for software lighting, else position, normal and texture.
    GeometryChunk* CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                       int32_t type, StandardChunkHint& hint) override;
    void SetDisplayState(Display* display) override;
    void ClearDisplayState(Display* display) override;
    void RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                     const DisplayMatrix& transform) override;
    void RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                         const DisplayLightList* const* lights, const DisplayMatrix* transforms, uint32_t count) override;
};

class KorvalOneTexNoAlphaMaterialPlugin : public OneTextureMaterialPlugin {
public:
    KorvalOneTexNoAlphaMaterialPlugin();

    Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) override;
    // The engine preparation; with a kernel, the factory's stage-0 state once.
    void PrepareResources(RenderKernel* kernel);
    const StageState* GetStage0State() const { return stage0_.Get(); }

private:
    HeldStageState stage0_;
};

} // namespace Vex
