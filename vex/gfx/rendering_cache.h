#pragma once
// Render caches and the render kernel's rendering cache manager. The manager holds its own
// counted reference to every cache added, so a cache stays valid for the manager after its
// creator released it.
#include <string>
#include <string_view>
#include <vector>

#include "vex/base/memory.h"
#include "vex/gfx/display.h"
#include "vex/gfx/display_light.h"

namespace Vex {

class GeometryChunk;
class Material;
class Viewport;

// A named cache into which materials file chunks during a frame and which draws them later.
// The engine's own caches keep nothing: their operations do nothing.
class RenderingCache : public ReferenceCount {
public:
    explicit RenderingCache(std::string_view name, float priority = 0.0f) : name_(name), priority_(priority) {}
    const std::string& GetName() const { return name_; }
    float GetPriority() const { return priority_; }

    virtual void Reset() {}
    virtual void Render(Display* display, Viewport* viewport) {
        (void)display;
        (void)viewport;
    }
    virtual void Enter(Display* display, Viewport* viewport, bool flag) {
        (void)display, (void)viewport, (void)flag;
    }
    virtual void Leave(Display* display, Viewport* viewport, bool flag) {
        (void)display, (void)viewport, (void)flag;
    }
    virtual bool IsEmpty() const { return true; }
    // Files one draw: the material draws the chunk with the lights and transform later. The
    // material, chunk and lights must stay alive until the cache has drawn or been reset.
    virtual void AddChunk(Display* display, Viewport* viewport, Material* material, GeometryChunk* chunk,
                          const DisplayLightList* lights, const DisplayMatrix& transform) {
        (void)display, (void)viewport, (void)material, (void)chunk, (void)lights, (void)transform;
    }

private:
    std::string name_;
    float priority_;
};

class AlphaBlendCache : public RenderingCache {
public:
    static constexpr const char* AlphaBlendCacheID = "AlphaBlendCache";
    explicit AlphaBlendCache(std::string_view name = AlphaBlendCacheID) : RenderingCache(name) {}
};

class AlphaMaskCache : public RenderingCache {
public:
    static constexpr const char* AlphaMaskCacheID = "AlphaMaskCache";
    AlphaMaskCache() : RenderingCache(AlphaMaskCacheID) {}
};

class MaterialChunkCache : public RenderingCache {
public:
    static constexpr const char* MaterialChunkCacheID = "MaterialChunkCache";
    MaterialChunkCache() : RenderingCache(MaterialChunkCacheID) {}
};

// The engine's unsorted alpha-blend cache.
class UnsortedAlphaBlendCache : public AlphaBlendCache {
public:
    UnsortedAlphaBlendCache() : AlphaBlendCache("UnsortedAlphaBlendCache") {}
};

class RenderingCacheManager {
public:
    RenderingCacheManager() = default;
    ~RenderingCacheManager();
    RenderingCacheManager(const RenderingCacheManager&) = delete;
    RenderingCacheManager& operator=(const RenderingCacheManager&) = delete;

    // Takes a reference of its own to the cache; a null cache is ignored.
    void AddCache(RenderingCache* cache);
    // The first cache of that name, or null.
    RenderingCache* FindCache(std::string_view name) const;
    const std::vector<RenderingCache*>& GetCaches() const { return caches_; }

private:
    std::vector<RenderingCache*> caches_;
};

} // namespace Vex
