#pragma once
// Test helper: small image files and text files written into a test's folders.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace KexLib::Testing {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A 24-bit BMP of the given size, every pixel black.
inline std::string BmpBytes(uint32_t width, uint32_t height) {
    std::string b = "BM";
    auto put16 = [&](uint32_t v) { b.push_back(char(v & 0xFF)); b.push_back(char((v >> 8) & 0xFF)); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    const uint32_t rows = ((width * 24 + 31) / 32) * 4 * height;
    put32(54 + rows);
    put32(0);
    put32(54);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(24);
    for (int i = 0; i < 6; ++i) put32(0);
    b.resize(b.size() + rows, '\0');
    return b;
}

inline void WriteBmp(const std::filesystem::path& path, uint32_t width, uint32_t height) {
    WriteFile(path, BmpBytes(width, height));
}

} // namespace KexLib::Testing
