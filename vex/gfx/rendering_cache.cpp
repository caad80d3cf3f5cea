/*
 * Keeps added caches in order with one counted reference per entry, so a cache added twice is
 * referenced twice and released twice by the destructor.
 */
#include "vex/gfx/rendering_cache.h"

namespace Vex {

RenderingCacheManager::~RenderingCacheManager() {
    for (RenderingCache* cache : caches_) cache->Release();
}

void RenderingCacheManager::AddCache(RenderingCache* cache) {
    if (!cache) return;
    cache->AddReference();
    caches_.push_back(cache);
}

RenderingCache* RenderingCacheManager::FindCache(std::string_view name) const {
    for (RenderingCache* cache : caches_) {
        if (cache->GetName() == name) return cache;
    }
    return nullptr;
}

} // namespace Vex
