// URLs come from server answers and lists: parsing any bytes must never read or write past
// a field, every field must end within its width, and formatting must not fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/url/url_parts.h"

namespace {
template <size_t N>
void CheckEnds(const char (&field)[N]) {
    if (std::memchr(field, '\0', N) == nullptr) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    UrlParts u;
    ParseUrl(text.c_str(), u);
    CheckEnds(u.scheme);
    CheckEnds(u.user);
    CheckEnds(u.password);
    CheckEnds(u.host);
    CheckEnds(u.path);
    CheckEnds(u.query);
    if (u.port < 0) std::abort();
    const Vex::PString formatted = FormatUrl(u);
    if (formatted.IsNull()) std::abort();
    UrlParts base;
    ParseUrl("https://u:p@h:444/x", base);
    InheritUrlParts(u, base);
    (void)UrlPartsEqual(u, base);
    (void)DefaultUrlPort(u);
    (void)UrlHasControlBytes(u);
    return 0;
}
