#pragma once
// Test helpers: writing fixture files and reading a whole folder tree back as a map of
// relative path to bytes (links reported as "-> target"), for byte-for-byte comparisons.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/text/interface_text_db.h"
#include "vex/base/file_system.h"

namespace PackageTest {

// The project's interface text table, loaded for the lifetime of the object, so that entries
// show their texts with the parameters expanded.
class InterfaceTexts {
public:
    InterfaceTexts() {
        Vex::FileOps::Subst("data", std::string(KORVAL_SOURCE_DIR) + "/data/", true);
        InterfaceTextDB::ResetForTesting();
    }
    ~InterfaceTexts() {
        Vex::FileOps::Subst("data");
        InterfaceTextDB::ResetForTesting();
    }
};

inline void MakeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty()) ::mkdir(partial.c_str(), 0700);
        }
        if (i < path.size()) partial += path[i];
    }
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) MakeFolders(path.substr(0, slash));
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every entry below the folder: files with their bytes, folders as "<dir>", links as
// "-> target". Links are not followed.
inline void ReadTree(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        const std::string key = prefix.empty() ? name : prefix + "/" + name;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            out[key] = "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            out[key] = "<dir>";
            ReadTree(path, key, out);
        } else {
            out[key] = ReadFile(path);
        }
    }
    ::closedir(dir);
}

inline std::map<std::string, std::string> ReadTree(const std::string& folder) {
    std::map<std::string, std::string> out;
    ReadTree(folder, "", out);
    return out;
}

// The paths whose bytes differ between the two trees, with their sizes; empty when equal.
inline std::string TreeDifferences(const std::map<std::string, std::string>& got,
                                   const std::map<std::string, std::string>& want) {
    std::string out;
    for (const auto& [path, bytes] : want) {
        auto it = got.find(path);
        if (it == got.end()) out += "missing " + path + "; ";
        else if (it->second != bytes)
            out += "differs " + path + " (" + std::to_string(it->second.size()) + " bytes, want " +
                   std::to_string(bytes.size()) + "); ";
    }
    for (const auto& [path, bytes] : got)
        if (!want.count(path)) out += "extra " + path + "; ";
    return out;
}

// Bytes that do not compress (a fixed pseudo-random sequence).
inline std::string NoiseBytes(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = static_cast<char>(seed >> 24);
    }
    return out;
}

// Text that compresses well.
inline std::string TextBytes(size_t n) {
    static const std::string line = "mesh-table { default { mesh \"body.im\" auto-create 1 } }\r\n";
    std::string out;
    while (out.size() < n) out += line;
    out.resize(n);
    return out;
}

} // namespace PackageTest
