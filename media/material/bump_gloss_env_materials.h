#pragma once
// The two bump kinds with a third texture in slot 9: "tbumpgloss" blends a gloss texture into
// the lit colour, weakened by the chunk's "RustAge"; "tbumpenv" mixes in a cube-map
// reflection on stage 3. Both keep the bump map, programs, light choice and constants of the
// bump material.
#include <string_view>
#include <vector>

#include "media/material/bump_material.h"

namespace Vex {

// What the two kinds share: the slot-9 texture (the engine's shared texture 0 at first) and
// its amount (0 at first, set by SetTexture on slot 9).
class KorvalBumpSlot9Material : public KorvalBumpMaterial {
public:
    static constexpr uint32_t kSlot9 = 9;

    KorvalBumpSlot9Material(std::string_view kind, MaterialManager* manager, RenderingCache* chunkCache,
                            RenderingCache* maskCache, RenderingCache* blendCache,
                            const std::vector<GpuProgram*>& programs);
    ~KorvalBumpSlot9Material() override;

    int32_t DuplicateTexture(uint32_t slot) override;
    Texture* GetTexture(uint32_t slot) const override;
    int32_t SetTexture(uint32_t slot, Texture* texture, float factor) override;
    int32_t SetTexture(uint32_t slot, ResourceDatabase* database, std::string_view name, float factor) override;
    int32_t IsLoaded() const override;
    void CacheAlphaHint() override;
    void ClearDisplayState(Display* display) override;
    // Both draw forms run the kind's passes, with the whole chunk or the caller's primitives.
    void RenderChunk(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                     const DisplayMatrix& transform) override;
    void RenderPrimitives(Display* display, Viewport* viewport, GeometryChunk* chunk, const DisplayLightList* lights,
                          const DisplayMatrix& transform, uint32_t indexCount, const uint16_t* indices,
                          uint32_t primitiveCount, int32_t primitiveType) override;
    // RenderChunk for every chunk.
    void RenderNumChunks(Display* display, Viewport* viewport, GeometryChunk* const* chunks,
                         const DisplayLightList* const* lights, const DisplayMatrix* transforms,
                         uint32_t count) override;

    Texture* GetSlot9Texture() const { return slot9_; }
    float GetAmount() const { return amount_; }

protected:
    // The kind's passes for one chunk.
    virtual void DrawChunk(Display* display, Viewport* viewport, const DisplayLightList* lights,
                           const DisplayMatrix& transform, const ChunkDraw& draw) = 0;
    // Same slot-9 texture object, equal amount, same bump map, equal engine settings.
    bool SameSlot9AndBump(const KorvalBumpSlot9Material& other) const;
    void CopySlot9Into(KorvalBumpSlot9Material& copy) const;
    // The bump chunk layout with shared vertex data (0, -3) unless the chunk has flag 0x1000.
    GeometryChunk* CreateSlot9Chunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3, int32_t type,
                                    StandardChunkHint& hint);

private:
    Texture* slot9_ = nullptr;
    float amount_ = 0.0f;
};

class KorvalBumpGlossMaterial : public KorvalBumpSlot9Material {
public:
    // Gloss factors at or below this draw no gloss.
    static constexpr float kGlossThreshold = 0.0039215688f;

    // Programs in the factory's load order: the four gloss programs as for the bump material,
    // then the plain parallel-light and spot-light vertex programs and the rust pixel program
    // twice.
    using KorvalBumpSlot9Material::KorvalBumpSlot9Material;

    Material* Clone() const override;
    bool IsEquivalent(const Material& other) const override;
    void Activate(int32_t n) override;
    // Every chunk gets the "RustAge" property with the value 0.
    GeometryChunk* CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                       int32_t type, StandardChunkHint& hint) override;
    void SetDisplayState(Display* display) override;

    GpuProgram* GetPlainParallelVertexProgram() const { return GetPrograms().size() > 4 ? GetPrograms()[4] : nullptr; }
    GpuProgram* GetPlainSpotVertexProgram() const { return GetPrograms().size() > 5 ? GetPrograms()[5] : nullptr; }
    GpuProgram* GetRustPixelProgram() const { return GetPrograms().size() > 6 ? GetPrograms()[6] : nullptr; }
    GpuProgram* GetRustSpotPixelProgram() const { return GetPrograms().size() > 7 ? GetPrograms()[7] : nullptr; }

protected:
    // The gloss passes when the chunk's gloss factor G = (1 - 2 × RustAge) × amount is above
    // the threshold; otherwise the plain bump passes with the plain programs and the rust
    // pixel program (rust amount 0), so that such a chunk is still drawn.
    void DrawChunk(Display* display, Viewport* viewport, const DisplayLightList* lights, const DisplayMatrix& transform,
                   const ChunkDraw& draw) override;
};

class KorvalBumpEnvMaterial : public KorvalBumpSlot9Material {
public:
    // Gives the environment texture for a material and viewport, or null.
    using EnvironmentMapProvider = Texture* (*)(Material* material, Viewport* viewport);
    // The process-wide provider (none is installed by the program).
    static void SetEnvironmentMapProvider(EnvironmentMapProvider provider);

    KorvalBumpEnvMaterial(std::string_view kind, MaterialManager* manager, RenderingCache* chunkCache,
                          RenderingCache* maskCache, RenderingCache* blendCache,
                          const std::vector<GpuProgram*>& programs);

    Material* Clone() const override;
    // The environment orientation is not compared.
    bool IsEquivalent(const Material& other) const override;
    GeometryChunk* CreateGeometryChunk(uint32_t count0, uint32_t count1, uint32_t count2, uint32_t count3,
                                       int32_t type, StandardChunkHint& hint) override;

    const DisplayMatrix& GetOrientation() const { return orientation_; }
    void SetOrientationForTesting(const DisplayMatrix& orientation) { orientation_ = orientation; }

protected:
    // With an environment texture: the texture matrix of stage 1 is the camera rotation's
    // transpose times the orientation.
    void PrepareConstants(Display* display, Viewport* viewport) const override;
    void DrawChunk(Display* display, Viewport* viewport, const DisplayLightList* lights, const DisplayMatrix& transform,
                   const ChunkDraw& draw) override;

private:
    DisplayMatrix orientation_{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
};

} // namespace Vex
