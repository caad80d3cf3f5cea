#pragma once
// The "tbumptex" material: the one-texture material with a bump map on stage 1 (slot 8) and
// per-pixel lighting by the strongest parallel light plus, added on top, the strongest spot
// light. The bump-gloss and bump-env materials build on it.
//
// Spaces: the viewport's transform is the camera's placement (camera to world), lights are
// given in view space, a chunk's transform places the object in the world; the object-space
// transform R = V × M⁻¹ takes light directions and positions into the object, and light
// directions are normalised there (a scaled object would leave them longer or shorter).
#include <string_view>
#include <vector>

#include "vex/gfx/display_light.h"
#include "vex/gfx/material_manager.h"
#include "vex/gfx/one_texture_material.h"

namespace Vex {

class GpuProgram;

// One draw of a chunk: the whole geometry, or the caller's own primitive list.
struct ChunkDraw {
    GeometryChunk* chunk = nullptr;
    bool primitives = false;
    uint32_t primitiveCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    int32_t primitiveType = 0;

    void operator()(Display* display, Viewport* viewport, GpuProgram* program) const;
};

class KorvalBumpMaterial : public OneTextureMaterial {
public:
    static constexpr uint32_t kBumpSlot = 8;

    // The programs come in the factory's load order: parallel-light vertex, spot-light vertex,
    // parallel-light pixel, spot-light pixel, then any further ones of a derived kind. The
    // material takes its own reference on each (null entries stay null).
    KorvalBumpMaterial(std::string_view kind, MaterialManager* manager, RenderingCache* chunkCache,
                       RenderingCache* maskCache, RenderingCache* blendCache, const std::vector<GpuProgram*>& programs);
    ~KorvalBumpMaterial() override;

    Material* Clone() const override;
    bool IsEquivalent(const Material& other) const override;
    void Activate(int32_t n) override;
    GeometryChunk* CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                       int32_t type, StandardChunkHint& hint) override;
    int32_t DuplicateTexture(uint32_t slot) override;
    Texture* GetTexture(uint32_t slot) const override;
    int32_t SetTexture(uint32_t slot, Texture* texture, float factor) override;
    int32_t SetTexture(uint32_t slot, ResourceDatabase* database, std::string_view name, float factor) override;
    void RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                     const DisplayMatrix& transform) override;
    void RenderPrimitives(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                          const DisplayMatrix& transform, uint32_t indexCount, const uint16_t* indices,
                          uint32_t primitiveCount, int32_t primitiveType) override;
    void RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                         const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                         uint32_t count) override;
    int32_t IsLoaded() const override;
    void SetDisplayState(Display* display) override;
    void ClearDisplayState(Display* display) override;

    Texture* GetBumpMap() const { return bumpMap_; }
    const std::vector<GpuProgram*>& GetPrograms() const { return programs_; }
    GpuProgram* GetParallelVertexProgram() const { return programs_[0]; }
    GpuProgram* GetSpotVertexProgram() const { return programs_[1]; }
    GpuProgram* GetParallelPixelProgram() const { return programs_[2]; }
    GpuProgram* GetSpotPixelProgram() const { return programs_[3]; }

    // The lights a chunk is drawn with: the parallel and spot light of the largest diffuse sum
    // (the earlier one on a tie), and the ambient sum of the display and the list's ambient
    // and parallel lights.
    struct LightChoice {
        const DisplayLight* parallel = nullptr;
        const DisplayLight* spot = nullptr;
        DisplayColor ambientSum{0, 0, 0, 0};
    };
    static LightChoice SelectLights(const Display& display, const DisplayLightList* lights);

protected:
    // Called first by both constant set-ups (bump-env sets its texture matrix there).
    virtual void PrepareConstants(Display* display, Viewport* viewport) const {
        (void)display;
        (void)viewport;
    }
    // The bump chunk layout, shared by the derived kinds.
    GeometryChunk* CreateBumpChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3, int32_t type,
                                   StandardChunkHint& hint);
    // The constants of the parallel and the spot pass; `specularRegister` is the pixel
    // register that takes the specular colour.
    void SetParallelConstants(Display* display, Viewport* viewport, const LightChoice& lights,
                              const DisplayMatrix& transform, GpuProgram* vertex, GpuProgram* pixel,
                              int32_t specularRegister) const;
    void SetSpotConstants(Display* display, Viewport* viewport, const DisplayLight& spot,
                          const DisplayMatrix& transform, GpuProgram* vertex, GpuProgram* pixel,
                          int32_t specularRegister) const;
    // The bump passes of one chunk with the given programs: the parallel pass, then, with a
    // spot light, the spot pass blended with the given factors and the display's blending
    // put back afterwards.
    void DrawParallelPass(Display* display, Viewport* viewport, const LightChoice& lights, const DisplayMatrix& transform,
                          const ChunkDraw& draw, GpuProgram* vertex, GpuProgram* pixel, int32_t specularRegister) const;
    // `extraRegister` (when not negative) of the pixel program gets `extraValue` once blending
    // is on, before the spot constants.
    void DrawSpotPass(Display* display, Viewport* viewport, const DisplayLight& spot, const DisplayMatrix& transform,
                      const ChunkDraw& draw, GpuProgram* vertex, GpuProgram* pixel, int32_t specularRegister,
                      int32_t sourceFactor, int32_t destinationFactor, int32_t extraRegister = -1,
                      const DisplayColor& extraValue = {}) const;
    // The draw of the bump kind: state, parallel pass, spot pass (factors 4 and 1), clear.
    void DrawBump(Display* display, Viewport* viewport, const DisplayLightList* lights, const DisplayMatrix& transform,
                  const ChunkDraw& draw);
    // Takes `texture` into a texture field: a new reference, the old one released.
    static void Hold(Texture*& field, Texture* texture);
    // Copies the engine one-texture settings and the bump map into a clone.
    void CopyBumpInto(KorvalBumpMaterial& copy) const;
    // A new material of this material's kind through the manager, as the class T.
    template <class T>
    T* MakeSameKind() const;

private:
    Texture* bumpMap_ = nullptr;
    std::vector<GpuProgram*> programs_;
};

template <class T>
T* KorvalBumpMaterial::MakeSameKind() const {
    MaterialManager* manager = GetManager();
    if (!manager) return nullptr;
    Material* made = nullptr;
    if (manager->LoadKind(GetName(), GetTypeName(), made) != MaterialManager::kLoadOk || !made) return nullptr;
    auto* copy = dynamic_cast<T*>(made);
    if (!copy) made->Release();
    return copy;
}

} // namespace Vex
