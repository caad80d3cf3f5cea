#pragma once
// Letter case for the program: ASCII only. "A"-"Z" and "a"-"z" change case; every other byte,
// 0x80-0xFF included, is left alone whatever the locale says.
#include <cstddef>

namespace Vex {

constexpr char AsciiToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr bool AsciiIsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool AsciiIsDigit(char c) { return c >= '0' && c <= '9'; }

// Compares two texts byte by byte after lower-casing ASCII letters, as unsigned bytes:
// <0, 0 or >0. A null text counts as the empty text.
inline int _stricmp(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(AsciiToLower(*a));
        const unsigned char cb = static_cast<unsigned char>(AsciiToLower(*b));
        if (ca != cb || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

// The same over at most `count` bytes.
inline int _strnicmp(const char* a, const char* b, size_t count) {
    if (!a) a = "";
    if (!b) b = "";
    for (; count > 0; --count, ++a, ++b) {
        const unsigned char ca = static_cast<unsigned char>(AsciiToLower(*a));
        const unsigned char cb = static_cast<unsigned char>(AsciiToLower(*b));
        if (ca != cb || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
    }
    return 0;
}

} // namespace Vex
