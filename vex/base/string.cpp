/*
 * Formats text through vsnprintf and picks tokens out of a string by index. Format hands its
 * arguments to FormatV, which tries a stack buffer and turns to the heap for longer results. Token
 * rescans from the start on each call and keeps no position.
 */
#include "vex/base/string.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace Vex {

String String::FormatV(const char* fmt, va_list args) {
    char small[512];
    va_list copy;
    // The first pass uses up its va_list, so it gets a copy and args stays fresh for the second.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return String();
    // n leaves out the terminator: 511 characters still fit, 512 take the heap path.
    if (static_cast<size_t>(n) < sizeof small) return String(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return String(big.data(), static_cast<size_t>(n));
}

String String::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    String s = FormatV(fmt, args);
    va_end(args);
    return s;
}

String String::Token(int index, const char* separators) const {
    if (!separators) separators = "";
    // strchr also finds the terminator, so a NUL byte of the text is tested apart: it is
    // never a separator.
    auto isSeparator = [&](char c) { return c != '\0' && std::strchr(separators, c); };
    size_t pos = 0;
    const size_t n = size();
    int current = 0;
    while (pos < n) {
        while (pos < n && isSeparator((*this)[pos])) ++pos;
        if (pos >= n) break;
        size_t start = pos;
        while (pos < n && !isSeparator((*this)[pos])) ++pos;
        // In ",,a,,b" with index 1, a at offset 2 is token 0 and b at offset 5 is returned; a
        // negative index matches nothing.
        if (current == index) return String(substr(start, pos - start));
        ++current;
    }
    return String();
}

} // namespace Vex
