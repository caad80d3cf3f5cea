/*
 * Decides by plain tests on the text, without looking at any file, which names and extensions a
 * package takes and which relative paths are accepted. The checks are independent of each other,
 * so a name that passes one may fail another.
 */
#include "assetdb/packages/package_names.h"

#include "vex/base/ascii.h"

namespace {

bool IsNameCharacter(char c) {
    if (Vex::AsciiIsAlpha(c) || Vex::AsciiIsDigit(c)) return true;
    switch (c) {
    case '-': case '&': case ',': case '+': case '\'': case '.': case '_':
    case '$': case ' ': case '(': case ')': case '~':
        return true;
    default:
        return false;
    }
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a shorter text the subtraction would wrap and substr
    // would throw.
    return text.size() >= suffix.size() &&
           Vex::AsciiEqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

bool IsValidPackageFileName(std::string_view name) {
    if (name.empty()) return false;
    const char first = name.front();
    if (first == ' ' || first == '.' || first == '~') return false;
    if (name.back() == ' ') return false;
    // Neither separator nor ":" is in the accepted set, so a name that passes is a single path
    // component.
    for (char c : name)
        if (!IsNameCharacter(c)) return false;
    return true;
}

bool IsPackageFileExtension(std::string_view name) {
    static constexpr std::string_view kExtensions[] = {
        "txt", "bmp", "tga", "chump", "pm",  "im",  "kin", "wav", "jpg", "jpeg",
        "gnd", "ref", "tso", "obs",   "trk", "texture", "bmk", "dat", "gs",  "gse",
        "html", "htm", "evt", "lm",   "mp3", "lst", "pfx", "tfx", "avi", "wmv"};
    for (std::string_view extension : kExtensions) {
        // Strictly longer, so the index of the dot stays in range: "tga" fails here, while "a.tga"
        // has its dot at 5 - 3 - 1 = 1.
        if (name.size() > extension.size() && name[name.size() - extension.size() - 1] == '.' &&
            EndsWithNoCase(name, extension))
            return true;
    }
    return false;
}

bool IsIgnoredPackageFile(std::string_view name) {
    if (Vex::AsciiEqualsNoCase(name, "thumbs.db") || Vex::AsciiEqualsNoCase(name, "pspbrwse.jbf")) return true;
    // These two are matched exactly as written.
    return name.ends_with(".imw") || name.ends_with(".gmw");
}

bool IsSafeRelativePath(std::string_view path) {
    // True while the current segment (since the start or the last separator) holds only ".",
    // which includes the empty segment.
    bool onlyDots = true;
    for (char c : path) {
        if (IsSeparator(c)) {
            // In "a/../b" the flag is still set at the second separator, so the path is refused;
            // in "a/..b/c" the "b" has cleared it.
            if (onlyDots) return false;
            onlyDots = true;   // a new segment starts, empty again
            continue;
        }
        if (c != '.') onlyDots = false;
    }
    return true;
}
