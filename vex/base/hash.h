#pragma once
// FNV-1a, 64 bits: the hash of interned texts and of the names of shared objects (whose
// spelling sibling tools must be able to form, so it is fixed).
#include <cstdint>
#include <string_view>

namespace Vex {

inline uint64_t Fnv1a64(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace Vex
