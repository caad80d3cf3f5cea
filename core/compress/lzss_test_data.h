#pragma once
// Deterministic sample inputs for the LZSS tests and benchmarks.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Vex::LZSSTestData {

inline std::vector<uint8_t> Random(size_t n, uint32_t seed) {
    std::mt19937 r(seed);
    std::vector<uint8_t> v(n);
    for (auto& c : v) c = static_cast<uint8_t>(r());
    return v;
}

// Config-like text: keys, numbers, braces and asset ids.
inline std::vector<uint8_t> Text(size_t n, uint32_t seed) {
    static const char* const words[] = {"kuid", "<kuid:", "username", "kind", "mesh-table", "default",
                                        "mesh", "auto-create", "1", "0.25", "texture", "category-class",
                                        "korval-build", "4.6", "\"", "{", "}", "\n", " ", "  ", "\t",
                                        "description", "track", "bogey", "script", "asset-filename"};
    std::mt19937 r(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        uint32_t pick = r() % (sizeof(words) / sizeof(words[0]) + 2);
        if (pick >= sizeof(words) / sizeof(words[0])) {
            std::string num = std::to_string(r() % 1000000) + ">";
            v.insert(v.end(), num.begin(), num.end());
        } else {
            v.insert(v.end(), words[pick], words[pick] + std::char_traits<char>::length(words[pick]));
        }
    }
    v.resize(n);
    return v;
}

// Mesh-like binary: vertex records of floats on a smooth surface with shared indices.
inline std::vector<uint8_t> Mesh(size_t n, uint32_t seed) {
    std::mt19937 r(seed);
    std::vector<uint8_t> v;
    v.reserve(n + 64);
    uint32_t i = 0;
    while (v.size() < n) {
        float rec[8] = {float(i % 64) * 0.5f, float(i / 64) * 0.5f, float(r() % 16) * 0.125f, 0.f, 0.f, 1.f,
                        float(i % 64) / 64.f, float(i / 64 % 64) / 64.f};
        const auto* b = reinterpret_cast<const uint8_t*>(rec);
        v.insert(v.end(), b, b + sizeof(rec));
        uint16_t idx[6] = {uint16_t(i), uint16_t(i + 1), uint16_t(i + 64), uint16_t(i + 1), uint16_t(i + 65),
                           uint16_t(i + 64)};
        const auto* c = reinterpret_cast<const uint8_t*>(idx);
        v.insert(v.end(), c, c + sizeof(idx));
        ++i;
    }
    v.resize(n);
    return v;
}

// Image-like data: RGBA rows of a noisy gradient with flat patches.
inline std::vector<uint8_t> Image(size_t n, uint32_t seed) {
    std::mt19937 r(seed);
    std::vector<uint8_t> v(n);
    const size_t row = 1024;
    for (size_t p = 0; p < n; ++p) {
        size_t x = (p % row) / 4, y = p / row, ch = p % 4;
        bool flat = ((x / 32) + (y / 32)) % 3 == 0;
        uint32_t base = ch == 3 ? 255u : static_cast<uint32_t>((x * (ch + 1) + y * 2) & 0xFF);
        v[p] = static_cast<uint8_t>(flat || ch == 3 ? base : base + (r() % 5));
    }
    return v;
}

// Few distinct bytes: long matches are rare and short ones everywhere.
inline std::vector<uint8_t> SmallAlphabet(size_t n, uint32_t seed, int letters) {
    std::mt19937 r(seed);
    std::vector<uint8_t> v(n);
    for (auto& c : v) c = static_cast<uint8_t>('a' + r() % letters);
    return v;
}

// Runs of one byte with occasional breaks, and whole blocks repeated from far back.
inline std::vector<uint8_t> Runs(size_t n, uint32_t seed) {
    std::mt19937 r(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        uint32_t kind = r() % 4;
        if (kind == 0 && v.size() > 20000) {
            size_t from = v.size() - 20000 + r() % 3000;
            size_t len = 500 + r() % 2000;
            for (size_t i = 0; i < len; ++i) v.push_back(v[from + i]);
        } else {
            v.insert(v.end(), 1 + r() % 1200, static_cast<uint8_t>(r()));
        }
    }
    v.resize(n);
    return v;
}

} // namespace Vex::LZSSTestData
