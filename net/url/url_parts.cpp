#include "net/url/url_parts.h"

#include <cstring>
#include <string>
#include <string_view>

#include "vex/base/ascii.h"

namespace {

template <size_t N>
void CopyCut(char (&field)[N], std::string_view text) {
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Position of the first of the stop characters at or after from, or the end of the text.
size_t NextStop(std::string_view text, size_t from, std::string_view stops) {
    const size_t at = text.find_first_of(stops, from);
    return at == std::string_view::npos ? text.size() : at;
}

template <size_t N>
bool HasControlByte(const char (&field)[N]) {
    for (size_t i = 0; i < N && field[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::string Format(const UrlParts& url, bool redactPassword) {
    std::string out = url.scheme[0] ? url.scheme : "http";
    out += "://";
    if (url.user[0]) {
        out += url.user;
        if (url.password[0]) {
            out += ':';
            out += redactPassword ? "***" : url.password;
        }
        out += '@';
    }
    out += url.host;
    if (url.port != 0) {
        out += ':';
        out += std::to_string(url.port);
    }
    out += url.path;
    out += url.query;
    return out;
}

} // namespace

void ClearUrl(UrlParts& url) { std::memset(&url, 0, sizeof url); }

void ParseUrl(const char* textIn, UrlParts& out) {
    ClearUrl(out);
    const std::string_view text = textIn ? std::string_view(textIn) : std::string_view();
    const size_t end = text.size();

    size_t segment = 0;
    size_t stop = NextStop(text, 0, ":@/");
    if (stop < end && text[stop] == ':' && text.substr(stop + 1, 2) == "//") {
        CopyCut(out.scheme, text.substr(0, stop));
        segment = stop + 3;
        stop = NextStop(text, segment, ":@/");
    }

    size_t hostStart = segment;
    bool hostAfterUserAt = false;
    if (stop < end && (text[stop] == ':' || text[stop] == '@')) {
        const size_t slash = NextStop(text, stop, "/");
        const size_t at = text.find('@', stop);
        if (at != std::string_view::npos && at < slash) {
            CopyCut(out.user, text.substr(segment, stop - segment));
            if (text[stop] == '@') {
                hostStart = stop + 1;
                hostAfterUserAt = true;
            } else {
                const size_t next = NextStop(text, stop + 1, ":@/");
                if (next < end && text[next] == '@') {
                    CopyCut(out.password, text.substr(stop + 1, next - stop - 1));
                    hostStart = next + 1;
                } else {
                    hostStart = stop + 1;
                }
            }
        }
    }

    const size_t hostEnd = NextStop(text, hostStart, hostAfterUserAt ? ":/@" : ":/");
    CopyCut(out.host, text.substr(hostStart, hostEnd - hostStart));

    size_t pos = hostEnd;
    if (pos < end && text[pos] == ':') {
        ++pos;
        // Digits past the int32 range keep the largest value rather than overflowing.
        int64_t port = 0;
        while (pos < end && Vex::AsciiIsDigit(text[pos])) {
            port = port * 10 + (text[pos] - '0');
            if (port > INT32_MAX) port = INT32_MAX;
            ++pos;
        }
        out.port = static_cast<int32_t>(port);
    }

    const size_t question = text.find('?', pos);
    if (question == std::string_view::npos) {
        CopyCut(out.path, text.substr(pos));
    } else {
        CopyCut(out.path, text.substr(pos, question - pos));
        CopyCut(out.query, text.substr(question));
    }
}

void ParseRecordUrl(const Vex::PString& text, UrlParts& out) { ParseUrl(text.c_str(), out); }

Vex::PString FormatUrl(const UrlParts& url) { return Vex::PString(Format(url, false)); }

Vex::PString FormatUrlForLog(const UrlParts& url) { return Vex::PString(Format(url, true)); }

Vex::PString UrlPathAndQuery(const UrlParts& url) {
    std::string out = url.path;
    out += url.query;
    return Vex::PString(out);
}

uint16_t DefaultUrlPort(const UrlParts& url) {
    if (url.port != 0) return static_cast<uint16_t>(url.port);
    if (Vex::AsciiEqualsNoCase(url.scheme, "https")) return 443;
    if (Vex::AsciiEqualsNoCase(url.scheme, "ftp")) return 21;
    return 80;
}

bool UrlPartsEqual(const UrlParts& a, const UrlParts& b) {
    return Vex::AsciiEqualsNoCase(a.scheme, b.scheme) && Vex::AsciiEqualsNoCase(a.user, b.user) &&
           Vex::AsciiEqualsNoCase(a.host, b.host) && std::strcmp(a.password, b.password) == 0 &&
           std::strcmp(a.path, b.path) == 0 && std::strcmp(a.query, b.query) == 0 &&
           a.port == b.port;
}

void InheritUrlParts(UrlParts& url, const UrlParts& base) {
    if (url.scheme[0] == '\0') std::memcpy(url.scheme, base.scheme, sizeof url.scheme);
    if (url.host[0] == '\0') {
        std::memcpy(url.user, base.user, sizeof url.user);
        std::memcpy(url.password, base.password, sizeof url.password);
        std::memcpy(url.host, base.host, sizeof url.host);
        url.port = base.port;
    }
}

UrlParts UrlWithoutPath(const UrlParts& url) {
    UrlParts copy = url;
    std::memset(copy.path, 0, sizeof copy.path);
    std::memset(copy.query, 0, sizeof copy.query);
    return copy;
}

bool UrlHasControlBytes(const UrlParts& url) {
    return HasControlByte(url.scheme) || HasControlByte(url.user) ||
           HasControlByte(url.password) || HasControlByte(url.host) || HasControlByte(url.path) ||
           HasControlByte(url.query);
}
