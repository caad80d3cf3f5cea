#pragma once
// Reads a compiled ".texture" file back (see README.md beside this file for the layout).
// Bounded by the bytes given: every count and size is checked before it is used.
#include <cstddef>
#include <cstdint>
#include <vector>

struct CompiledTextureImage {
    int32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<std::vector<uint8_t>> levels;  // largest first
};

// False for anything that is not a well-formed compiled texture.
bool ReadCompiledTexture(const uint8_t* data, size_t size, std::vector<CompiledTextureImage>& out);
