#pragma once
// The "tglossrust" kind: its factory makes four texture-stage states once (on a display with
// capability 1) and its materials, on the engine's reflective material, read them.
//
// Per chunk, with r its "RustAge" and G = (1 - 2r) × reflectivity, the material draws a
// reflective pass (states 1 and 2) while G is above 1/255 and otherwise a rust pass (states
// 3 and 4) tinted by the lit ambient colour. Drawing one chunk and drawing several differ on
// purpose: the single draw scales the specular colour only above r = 0.5, the several-chunk
// draw from r = 0.5 on. A chunk of the several-chunk draw that neither loop takes (r below
// 0.5 and G at most 1/255) is drawn once with the rust pass, as the single draw does.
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
    static constexpr float kReflectThreshold = 0.0039215688f;

    Material* Clone() const override;
    bool IsEquivalent(const Material& other) const override;
    // Every chunk gets the "RustAge" property with the value 0.
    GeometryChunk* CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                       int32_t type, StandardChunkHint& hint) override;
    void RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                     const DisplayMatrix& transform) override;
    void RenderPrimitives(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                          const DisplayMatrix& transform, uint32_t indexCount, const uint16_t* indices,
                          uint32_t primitiveCount, int32_t primitiveType) override;
    void RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                         const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                         uint32_t count) override;
    void ClearDisplayState(Display* display) override;

private:
    struct Draw;
    void DrawOne(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                 const DisplayMatrix& transform, const Draw& draw);
    void ApplyStates(Display* display, size_t first) const;
    void SetLighting(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                     const DisplayMatrix& transform);
    void SetRustColours(Display* display, const DisplayLightList* lights, const float* keptAmbient, float rust) const;
    void SetUpReflection(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayMatrix& transform);
    void ResetTexCoords(Display* display) const;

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
