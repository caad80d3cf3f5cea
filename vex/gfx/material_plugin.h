#pragma once
// Material kinds provided by plug-ins. A material plug-in registers its kind name with the
// plug-in system under MaterialPluginKind(); the material manager asks it whether the display
// supports the kind (else it names a fallback kind) and then to create a material.
#include <string>

#include "vex/core/plugin.h"
#include "vex/core/uid.h"

namespace Vex {

class Display;
class Material;
class MaterialManager;
class RenderKernel;
class RenderingCache;
class RenderingCacheManager;
class RenderServices;
struct StageState;

const UId& MaterialPluginKind();

class MaterialPlugin : public PluginBase {
public:
    MaterialPlugin(const char* kindName, const UId& typeId) : PluginBase(kindName, typeId, MaterialPluginKind()) {}

    // True when the display can draw the kind; otherwise the fallback kind is stored.
    virtual bool IsSupported(Display* display, std::string& fallback);
    // A new material (one reference for the caller), or null. A plug-in that does not replace
    // this makes a plain one-texture material of its kind.
    virtual Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel);

protected:
    // Fills an empty cache field: the cache of that id in the manager, with a reference of its
    // own, or else a new Cache added to the manager. A field already set is left alone.
    template <class Cache>
    static void FindOrAddCache(RenderingCacheManager& caches, const char* id, RenderingCache*& field) {
        FindOrAddCache(caches, id, field, []() -> RenderingCache* { return new Cache; });
    }
    static void FindOrAddCache(RenderingCacheManager& caches, const char* id, RenderingCache*& field,
                               RenderingCache* (*make)());
};

// The engine's one-texture factory part: three engine caches and a stage-0 state, prepared
// from the render kernel.
class OneTextureMaterialPlugin : public MaterialPlugin {
public:
    using MaterialPlugin::MaterialPlugin;
    ~OneTextureMaterialPlugin() override;

    // Finds or makes the material-chunk, alpha-mask and alpha-blend caches of the render
    // kernel (nothing without one).
    void CreatePluginResources(RenderServices* kernel);
    bool IsSupported(Display* display, std::string& fallback) override;

    RenderingCache* GetChunkCache() const { return chunkCache_; }
    RenderingCache* GetMaskCache() const { return maskCache_; }
    RenderingCache* GetBlendCache() const { return blendCache_; }
    const StageState* GetEngineStage0State() const { return stage0_; }

private:
    RenderingCache* chunkCache_ = nullptr;
    RenderingCache* maskCache_ = nullptr;
    RenderingCache* blendCache_ = nullptr;
    StageState* stage0_ = nullptr;
};

} // namespace Vex
