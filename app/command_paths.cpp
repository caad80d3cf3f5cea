/*
 * Works on path text alone, asking the system only for the current folder and, in the scope class,
 * to change it. Resolving goes through joining, which hands an absolute path back untouched;
 * normalising is a separate step that only the texture folder takes here. The scope object changes
 * the same current folder that resolving reads, so a relative path resolved during its lifetime
 * starts from the scope's folder.
 */
#include "app/command_paths.h"

#include <vector>

#include "vex/sys/process.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

bool IsAbsoluteCommandPath(std::string_view path) {
    if (path.empty()) return false;
    if (IsSeparator(path[0])) return true;
    // The separator is required: "d:x.cdp" has "x" in third place and counts as relative. The
    // first character is not checked.
    return path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]);
}

std::string JoinCommandPath(const std::string& folder, std::string_view path) {
    // An empty folder must leave here too, because back() below needs at least one character.
    if (IsAbsoluteCommandPath(path) || folder.empty()) return std::string(path);
    std::string joined = folder;
    if (!IsSeparator(joined.back())) joined.push_back('/');
    joined.append(path);
    return joined;
}

std::string ResolveCommandPath(std::string_view path) {
    // When the current folder cannot be read, the path comes back as it was given.
    return JoinCommandPath(Vex::GetCurrentFolder().value_or(std::string()), path);
}

std::string NormaliseCommandPath(std::string_view path) {
    std::string start;
    size_t pos = 0;
    if (path.size() >= 2 && path[1] == ':') {
        start.assign(path.substr(0, 2));
        pos = 2;
    }
    const bool rooted = pos < path.size() && IsSeparator(path[pos]);
    if (rooted) start.push_back('/');

    std::vector<std::string_view> parts;
    while (pos < path.size()) {
        while (pos < path.size() && IsSeparator(path[pos])) ++pos;
        size_t end = pos;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        std::string_view part = path.substr(pos, end - pos);
        pos = end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." cancels a preceding name but not another "..". Without a root, "a/../../b"
            // drops "a", keeps the second ".." and gives "../b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (rooted) continue;   // nothing lies above the root
        }
        parts.push_back(part);
    }
    std::string out = start;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(parts[i]);
    }
    if (out.empty()) out = ".";
    return out;
}

std::string TextureCommandFolder(const std::string& currentFolder, std::string_view argument) {
    const bool driveForm = argument.size() > 3 && argument[1] == ':' && argument[2] == '\\';
    // On Linux a path beginning with "/" is just as absolute as a drive form.
    if (driveForm || (!argument.empty() && argument[0] == '/')) return std::string(argument);
    return NormaliseCommandPath(currentFolder + "/" + std::string(argument));
}

CurrentFolderScope::CurrentFolderScope(const std::string& folder) {
    if (folder.empty()) return;
    auto current = Vex::GetCurrentFolder();
    if (!current) return;
    previous_ = *current;
    // When the switch fails, switched_ stays false and the destructor leaves the current folder
    // alone.
    switched_ = Vex::SetCurrentFolder(folder);
}

CurrentFolderScope::~CurrentFolderScope() {
    if (switched_) Vex::SetCurrentFolder(previous_);
}
