#pragma once
// The program's two alpha-blend render caches on the engine's alpha-blend cache.
//
// Stand-in: both classes only carry their names for now; their tuning values, pool and blend
// handling come with the render caches of the mesh and material work.
#include "vex/gfx/rendering_cache.h"

namespace Vex {

class KorvalAlphaBlendCache : public AlphaBlendCache {
public:
    KorvalAlphaBlendCache() : AlphaBlendCache("KorvalAlphaBlendCache") {}
};

class AlphaBlendCacheUnsorted : public AlphaBlendCache {
public:
    AlphaBlendCacheUnsorted() : AlphaBlendCache("AlphaBlendCacheUnsorted") {}
};

} // namespace Vex
