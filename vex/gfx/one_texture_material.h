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

class ReflectiveMaterial : public OneTextureMaterial {
public:
    using OneTextureMaterial::OneTextureMaterial;
};

class NullMaterial : public Material {
public:
    explicit NullMaterial(std::string_view name) : Material(name, name) {}
};

} // namespace Vex
