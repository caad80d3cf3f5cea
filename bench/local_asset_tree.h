#pragma once
// Throw-away trees of loose scenery assets under "local" for the scan and repair benchmarks.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "assetdb/archive_cache.h"
#include "assetdb/asset_database.h"
#include "core/files/file_helpers.h"

// Writes the folder "<root>/local/<hash>/kuid <user> <content>" with a text config naming a
// mesh, and the mesh; returns the folder.
inline std::string WriteLocalAsset(const std::string& root, const char* hash, int user, int content, int i) {
    const std::string folder =
        root + "/local/" + hash + "/kuid " + std::to_string(user) + " " + std::to_string(content);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/config.txt")
        << "kuid <kuid:" << user << ":" << content << ">\nkind \"scenery\"\nkorval-build 3.5\n"
        << "username \"Asset " << i << "\"\ncategory-region \"GB\"\ncategory-era \"1950s\"\n"
        << "mesh-table {\n  default {\n    mesh \"asset.im\"\n  }\n}\n";
    std::ofstream(folder + "/asset.im") << "mesh bytes of asset " << i;
    return folder;
}

// Empties the index, closes the roots, forgets the data path and removes the tree.
inline void RemoveLocalAssetTree(const std::string& root) {
    ClearIndex();
    ArchiveCache::CloseAll();
    SetDataPath("");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
