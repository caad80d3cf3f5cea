/*
 * Converts text between the single-byte ANSI page and UTF-8, with code points as the meeting
 * point. The ANSI side goes through a 128-entry table built at compile time, the UTF-8 side
 * through one strict decoder and one encoder. The whole-string functions loop over these
 * single-character steps, so validation and conversion accept the same byte sequences. Nothing is
 * kept between calls except the constant tables.
 */
#include "vex/base/codepage.h"

#include <array>

namespace Vex {

namespace {

// Code points of the bytes 0x80-0x9F; 0xA0-0xFF equal their code points (the Latin-1 half).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The full 128-entry table for 0x80-0xFF.
constexpr std::array<char16_t, 128> MakeUpperHalf() {
    std::array<char16_t, 128> t{};
    for (int i = 0; i < 32; ++i) t[i] = kHighControls[i];
    // From index 32 on, a byte is its own code point: index 32 gives 0x80 + 32 = 0xA0.
    for (int i = 32; i < 128; ++i) t[i] = static_cast<char16_t>(0x80 + i);
    return t;
}
constexpr std::array<char16_t, 128> kUpperHalf = MakeUpperHalf();

} // namespace

char32_t AnsiToCodePoint(uint8_t byte) {
    return byte < 0x80 ? byte : kUpperHalf[byte - 0x80];
}

// The two ranges where byte and code point agree are answered at once, and the scan settles the
// rest. U+0081 is found at index 1 and gives 0x81, while U+0080 is in no entry and gives -1.
int CodePointToAnsi(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    if (codePoint >= 0xA0 && codePoint <= 0xFF) return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == codePoint) return 0x80 + i;
    }
    return -1;
}

size_t DecodeUtf8(const char* text, size_t size, char32_t& codePoint) {
    if (size == 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length;
    char32_t value;
    // The smallest value that needs this many bytes; a decoded value below it was written in an
    // overlong form.
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {        // 0xC0 and 0xC1 only start overlong forms
        length = 2; value = lead & 0x1F; least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; value = lead & 0x0F; least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; value = lead & 0x07; least = 0x10000;
    } else {
        return 0;                              // a continuation byte or 0xF5-0xFF
    }
    // Must come before the loop, which reads length bytes without looking at size again.
    if (size < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (p[i] & 0x3F);
    }
    if (value < least) return 0;                               // overlong
    // Lead byte 0xF4 alone does not keep the value in range, as it can start values up to
    // 0x13FFFF.
    if (value > 0x10FFFF) return 0;
    if (value >= 0xD800 && value <= 0xDFFF) return 0;          // surrogate halves
    // Written on success only, so after a 0 the caller's variable still holds its old value.
    codePoint = value;
    return length;
}

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    char32_t cp;
    while (i < text.size()) {
        const size_t n = DecodeUtf8(text.data() + i, text.size() - i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

size_t AnsiToUtf8Size(std::string_view text) {
    size_t size = 0;
    for (unsigned char c : text) {
        const char32_t cp = AnsiToCodePoint(c);
        // The thresholds must match those of AppendUtf8. Four bytes are never needed because the
        // table holds char16_t values.
        size += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    }
    return size;
}

std::string AnsiToUtf8(std::string_view text) {
    std::string out;
    out.reserve(AnsiToUtf8Size(text));
    for (unsigned char c : text) AppendUtf8(AnsiToCodePoint(c), out);
    return out;
}

bool Utf8ToAnsi(std::string_view text, std::string& out) {
    out.clear();
    // Enough for any input, since a character of one to four bytes becomes one byte.
    out.reserve(text.size());
    size_t i = 0;
    char32_t cp;
    while (i < text.size()) {
        const size_t n = DecodeUtf8(text.data() + i, text.size() - i, cp);
        if (n == 0) return false;
        const int byte = CodePointToAnsi(cp);
        out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
        i += n;
    }
    return true;
}

} // namespace Vex
