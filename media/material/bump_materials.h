#pragma once
// The factories of the three bump material kinds: "tbumptex", "tbumpenv" and "tbumpgloss".
// A factory finds or makes the three rendering caches it shares with the engine, registers
// the bump program texts and loads its GPU programs on its first successful creation, and
// gives every material its own reference on each program.
#include <string>
#include <vector>

#include "media/material/bump_gloss_env_materials.h"
#include "media/material/bump_material.h"
#include "media/material/bump_program_texts.h"
#include "vex/gfx/material_plugin.h"
#include "vex/gfx/one_texture_material.h"

namespace Vex {

class GpuProgram;

// One program load of a bump factory, in load order: vertex (from the bump set) or pixel.
struct BumpProgramLoad {
    bool vertex;
    const char* name;
};

class KorvalBumpMaterialPluginBase : public MaterialPlugin {
public:
    ~KorvalBumpMaterialPluginBase() override;

    bool IsSupported(Display* display, std::string& fallback) override;
    Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) override;

    // Finds or makes the alpha-blend, alpha-mask and material-chunk caches; false without a
    // kernel.
    bool EnsureRenderingCaches(RenderKernel* kernel);
    // Registers the texts and loads every program unless the first four are held.
    bool EnsureBumpPrograms(RenderKernel* kernel);
    void ReleaseBumpPrograms();

    RenderingCache* GetBlendCache() const { return blendCache_; }
    RenderingCache* GetMaskCache() const { return maskCache_; }
    RenderingCache* GetChunkCache() const { return chunkCache_; }
    const std::vector<GpuProgram*>& GetPrograms() const { return programs_; }

protected:
    KorvalBumpMaterialPluginBase(const char* kind, const UId& id, const char* fallback, BumpProgramFamily family,
                                 std::vector<BumpProgramLoad> loads);
    virtual Material* MakeMaterial(MaterialManager* manager) = 0;

private:
    std::string fallback_;
    BumpProgramFamily family_;
    std::vector<BumpProgramLoad> loads_;
    RenderingCache* blendCache_ = nullptr;
    RenderingCache* maskCache_ = nullptr;
    RenderingCache* chunkCache_ = nullptr;
    std::vector<GpuProgram*> programs_;
};

class KorvalBumpMaterialPlugin : public KorvalBumpMaterialPluginBase {
public:
    KorvalBumpMaterialPlugin();

protected:
    Material* MakeMaterial(MaterialManager* manager) override;
};

class KorvalBumpEnvMaterialPlugin : public KorvalBumpMaterialPluginBase {
public:
    KorvalBumpEnvMaterialPlugin();

protected:
    Material* MakeMaterial(MaterialManager* manager) override;
};

class KorvalBumpGlossMaterialPlugin : public KorvalBumpMaterialPluginBase {
public:
    KorvalBumpGlossMaterialPlugin();

protected:
    Material* MakeMaterial(MaterialManager* manager) override;
};

} // namespace Vex
