/*
 * Fills, copies and clears a fixed four-slot cookie record, in which count marks the slots in use
 * and a name and its value share an index.
 */
#include "net/http/http_cookie_jar.h"

#include <cstring>

#include "vex/base/ascii.h"

namespace {
template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
    // Cuts to fit and terminates: a 40-character text in a 32-byte field keeps 31 characters.
    const size_t length = std::strlen(text);
    const size_t n = length < N - 1 ? length : N - 1;
    std::memcpy(field, text, n);
    field[n] = '\0';
}
} // namespace

void HTTPCookieJar::Assign(const HTTPCookieJar& from, HTTPCookieJar& to) {
    to.url = from.url;
    // A count outside 0 to 4 would run the copy past the arrays, so it is clamped first.
    const int32_t n = from.count < 0 ? 0 : (from.count > kMaxCookies ? kMaxCookies : from.count);
    to.count = n;
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(to.names[i], from.names[i], sizeof to.names[i]);
        std::memcpy(to.values[i], from.values[i], sizeof to.values[i]);
    }
}

void HTTPCookieJar::Clear() { std::memset(this, 0, sizeof *this); }

void HTTPCookieJar::Store(const char* name, const char* value) {
    int match = -1;
    for (int i = 0; i < count; ++i)
        if (Vex::AsciiEqualsNoCase(names[i], name)) match = i;
    if (match < 0) {
        if (count >= kMaxCookies) return;
        match = count++;
    }
    CopyCut(names[match], name);
    CopyCut(values[match], value);
}
