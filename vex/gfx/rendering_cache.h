#pragma once
// Render caches and the render kernel's rendering cache manager. The manager holds its own
// counted reference to every cache added, so a cache stays valid for the manager after its
// creator released it.
#include <string>
#include <string_view>
#include <vector>

#include "vex/base/memory.h"

namespace Vex {

class RenderingCache : public ReferenceCount {
public:
    explicit RenderingCache(std::string_view name) : name_(name) {}
    const std::string& GetName() const { return name_; }

private:
    std::string name_;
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
