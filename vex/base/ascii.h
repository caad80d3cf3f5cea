#pragma once
// Letter case for the program: ASCII only. "A"-"Z" and "a"-"z" change case; every other byte,
// 0x80-0xFF included, is left alone whatever the locale says.
#include <cstddef>
#include <string>
#include <string_view>

namespace Vex {

constexpr char AsciiToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiToUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr bool AsciiIsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool AsciiIsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies of the text with its ASCII letters lower-cased or upper-cased.
inline std::string AsciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiToLower(c);
    return out;
}
inline std::string AsciiUppered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiToUpper(c);
    return out;
}

// Equal texts after lower-casing ASCII letters.
constexpr bool AsciiEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    return true;
}

// True when the text begins with the prefix, ASCII letters compared without regard to case.
constexpr bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && AsciiEqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// True when the text holds a byte outside ASCII (0x80-0xFF).
constexpr bool AsciiHasHighByte(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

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
