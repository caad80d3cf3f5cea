#pragma once
// The engine's one-texture material family: the one-texture material (base texture in slot 0,
// three rendering caches and a stage-0 state), the reflective material on it, and the null
// material that stands in when no material manager is at hand.
#include "vex/gfx/material.h"

namespace Vex {

class RenderingCache;

class OneTextureMaterial : public Material {
public:
    static constexpr const char* UNDECORATED_TYPE = "onetex";
    static constexpr uint32_t kBaseSlot = 0;

    OneTextureMaterial(std::string_view name, std::string_view kind, MaterialManager* manager,
                       RenderingCache* chunkCache = nullptr, RenderingCache* maskCache = nullptr,
                       RenderingCache* blendCache = nullptr);
    ~OneTextureMaterial() override;

    // Same base texture object, flags, value and colours.
    bool Equals(const OneTextureMaterial& other) const;
    bool IsEquivalent(const Material& other) const override;

    // Binds the base texture to stage 0 (or says stage 0 has none) and applies the stage-0
    // state when there is one; the clear resets stage 0 then.
    void SetDisplayState(Display* display) override;
    void ClearDisplayState(Display* display) override;

    const StageState* GetStage0State() const { return stage0_; }
    void SetStage0State(const StageState* state) { stage0_ = state; }
    RenderingCache* GetChunkCache() const { return caches_[0]; }
    RenderingCache* GetMaskCache() const { return caches_[1]; }
    RenderingCache* GetBlendCache() const { return caches_[2]; }

protected:
    // Copies the engine material settings and the base texture.
    void InitInstance(const OneTextureMaterial& from);
    using Material::InitInstance;

private:
    RenderingCache* caches_[3];
    const StageState* stage0_ = nullptr;
};

// The engine's reflective material: a reflection texture (slot 9) drawn on stage 1 with a
// reflectivity, two flag bits (bit 0 spherical coordinates, bit 1 texture matrix) and a
// reflection matrix.
class ReflectiveMaterial : public OneTextureMaterial {
public:
    static constexpr uint32_t kReflectionSlot = 9;
    using OneTextureMaterial::OneTextureMaterial;

    Texture* GetReflectionTexture() const { return GetTexture(kReflectionSlot); }
    float GetReflectivity() const { return reflectivity_; }
    void SetReflectivity(float reflectivity) { reflectivity_ = reflectivity; }
    uint32_t GetReflectionFlags() const { return reflectionFlags_; }
    void SetReflectionFlags(uint32_t flags) { reflectionFlags_ = flags; }
    const DisplayMatrix& GetReflectionMatrix() const { return reflectionMatrix_; }
    void SetReflectionMatrix(const DisplayMatrix& matrix) { reflectionMatrix_ = matrix; }

    // The one-texture equality, the same reflection texture object, equal reflectivity and
    // flags.
    bool Equals(const ReflectiveMaterial& other) const;
    // Switches stage 1's texture-coordinate generation for a chunk without (true) or with a
    // vertex program (recorded).
    void ChangeTexGen(Display* display, bool noVertexProgram);
    // Computes spherical texture coordinates of the chunk for the transform (recorded).
    void SetSphericalTexureCoordinates(Display* display, GeometryChunk* chunk, const DisplayMatrix& transform);

protected:
    void InitInstance(const ReflectiveMaterial& from);
    using OneTextureMaterial::InitInstance;

private:
    float reflectivity_ = 1.0f;
    uint32_t reflectionFlags_ = 0;
    DisplayMatrix reflectionMatrix_ = kIdentityMatrix;
};

class NullMaterial : public Material {
public:
    explicit NullMaterial(std::string_view name) : Material(name, name) {}
};

} // namespace Vex
