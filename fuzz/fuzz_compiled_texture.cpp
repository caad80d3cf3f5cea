// Reads arbitrary bytes as a compiled texture: nothing may crash, and every level read lies
// inside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/texture/compiled_texture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<CompiledTextureImage> images;
    if (!ReadCompiledTexture(data, size, images)) {
        if (!images.empty()) __builtin_trap();
        return 0;
    }
    size_t total = 0;
    for (const CompiledTextureImage& image : images)
        for (const auto& level : image.levels) total += level.size();
    if (total > size) __builtin_trap();
    return 0;
}
