#pragma once
// The reference the scan and repair figures stand beside: every folder of a tree listed and
// every config of one name read whole, as `find` plus reading each file would.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The number of files named `configName` below `folder`; their bytes are added to `bytes`.
inline size_t FindAndReadConfigs(const std::string& folder, const char* configName, size_t& bytes) {
    size_t configs = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->path().filename() != configName) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes += text.size();
        ++configs;
    }
    return configs;
}
