#pragma once
// Fixture helpers for the asset-folder and scan tests: a temporary content root set as the
// data path, files written with their parents, and a snapshot of a folder tree (every file's
// relative path and bytes, every folder's path) to compare a tree before and after.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "assetdb/archive_cache.h"
#include "core/files/file_helpers.h"
#include "vex/testing/temp_folder.h"

class ContentRootFixture {
public:
    ContentRootFixture() : previous_(GetDataPath()) { SetDataPath(root_.Path().c_str()); }
    ~ContentRootFixture() {
        ArchiveCache::CloseAll();
        SetDataPath(previous_.c_str());
    }

    const std::string& Root() const { return root_.Path(); }
    std::string Path(const std::string& relative) const { return root_ / relative; }

    void Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path path(Path(relative));
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(Path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const {
        std::error_code ec;
        return std::filesystem::symlink_status(Path(relative), ec).type() != std::filesystem::file_type::not_found;
    }
    void Remove(const std::string& relative) const { std::filesystem::remove_all(Path(relative)); }
    void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }

    // Relative path -> bytes for files, "<folder>" for folders, "<link>" for links.
    std::map<std::string, std::string> Snapshot(const std::string& relative) const {
        std::map<std::string, std::string> out;
        const std::filesystem::path top(Path(relative));
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = std::filesystem::relative(it->path(), top).string();
            if (it->is_symlink()) {
                out[name] = "<link>";
            } else if (it->is_directory()) {
                out[name] = "<folder>";
            } else {
                out[name] = Read(relative + "/" + name);
            }
        }
        return out;
    }
    // The names in the folder that begin with the prefix.
    int CountEntriesStartingWith(const std::string& relative, const std::string& prefix) const {
        int n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Path(relative), ec)) {
            if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
        }
        return n;
    }

private:
    Vex::Testing::TempFolder root_;
    std::string previous_;
};
