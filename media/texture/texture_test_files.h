#pragma once
// Test helpers: image files and descriptions written into a scratch folder.
#include <cstdint>
#include <string>
#include <vector>

#include "vex/base/atomic_file.h"

namespace TextureTestFiles {

// A 32-bit BMP (version-4 header, rows top down) of the pixel words; with `alpha` the file
// carries an alpha mask and decodes as format 2, else as format 3.
inline std::string Bmp(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, bool alpha) {
    std::string b = "BM";
    auto put16 = [&b](uint32_t v) { b.push_back(char(v & 0xFF)); b.push_back(char((v >> 8) & 0xFF)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    const uint32_t offset = 14 + 108;
    put32(offset + width * height * 4);
    put32(0);
    put32(offset);
    put32(108);
    put32(width);
    put32(static_cast<uint32_t>(-static_cast<int32_t>(height)));
    put16(1);
    put16(32);
    put32(3);
    for (int i = 0; i < 5; ++i) put32(0);
    put32(0x00FF0000);
    put32(0x0000FF00);
    put32(0x000000FF);
    put32(alpha ? 0xFF000000u : 0);
    while (b.size() < offset) b.push_back('\0');
    for (uint32_t p : pixels) put32(p);
    return b;
}

inline std::vector<uint32_t> Flat(uint32_t width, uint32_t height, uint32_t word) {
    return std::vector<uint32_t>(size_t(width) * height, word);
}

// A pattern with some variety, so the compressor has work to do.
inline std::vector<uint32_t> Pattern(uint32_t width, uint32_t height, uint32_t alpha) {
    std::vector<uint32_t> px(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            px[size_t(y) * width + x] = (alpha << 24) | (((x * 7) & 0xFF) << 16) | (((y * 5) & 0xFF) << 8) | ((x ^ y) & 0xFF);
    return px;
}

inline bool Write(const std::string& path, const std::string& bytes) {
    return Vex::WriteWholeFile(path, bytes.data(), bytes.size());
}

} // namespace TextureTestFiles
