/*
 * Rewrites paths in the spelling the disk uses, so that one folder does not end up stored under
 * two spellings. The relative form resolves base and path together and then cuts the base off by
 * counting components. When nothing can be resolved, both functions fall back to the caller's
 * spelling.
 */
#include "assetdb/folders/asset_paths.h"

#include <string>
#include <vector>

#include "vex/base/file_system.h"
#include "vex/base/path.h"

namespace {

// The views point into the caller's text, which must outlive them. Empty components are skipped:
// "a//b/" gives "a" and "b".
std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !Vex::FilePath::IsSeparator(path[end])) ++end;
        if (end > start) out.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

Vex::String Join(const std::vector<std::string_view>& parts, size_t from) {
    Vex::String out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out += '\\';
        out += parts[i];
    }
    return out;
}

} // namespace

Vex::String CanonicalRelativePath(std::string_view relative, std::string_view base) {
    const std::vector<std::string_view> parts = Components(relative);
    const Vex::String spelled = Join(parts, 0);
    // Without a base the disk cannot be asked, but separators are still unified: "local//a/"
    // becomes "local\a".
    if (base.empty() || parts.empty()) return spelled;
    Vex::FilePath full(base);
    full.AddPath(spelled);
    if (!full.IsValid()) return spelled;
    const std::string native = Vex::FileOps::ResolveNativePath(full.View());
    const std::vector<std::string_view> resolved = Components(native);
    // The resolver keeps the number of components; only a "." or ".." would change it, and
    // such a path keeps its own spelling.
    const size_t baseParts = Components(base).size();
    if (native.empty() || resolved.size() != baseParts + parts.size()) return spelled;
    // With base "/data" and "local/hash-0A" resolved to "/data/Local/hash-0a", 1 + 2 components
    // match and the result is "Local\hash-0a".
    return Join(resolved, baseParts);
}

Vex::String CanonicalAbsolutePath(std::string_view absolute) {
    const std::string native = Vex::FileOps::ResolveNativePath(absolute);
    // An unresolved path comes back exactly as given, slashes included.
    if (native.empty()) return Vex::String(absolute);
    Vex::FilePath path(native);
    path.ReplaceForwardSlashes();
    return Vex::String(path.Text());
}
