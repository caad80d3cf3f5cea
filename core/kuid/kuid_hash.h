#pragma once
// A hash of the three KUID fields for unordered containers keyed by KUID.
#include <cstddef>
#include <cstdint>

#include "core/kuid/kuid.h"

struct KuidHash {
    size_t operator()(const KUID& k) const {
        uint64_t h = static_cast<uint32_t>(k.userId);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.contentId);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.version);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};
