#pragma once
// A generated content library for measuring validation: installed asset folders under
// "<root>/local/hash-XX/" whose configs (of several kinds) name indexed meshes (".im") and,
// for one asset in five, a level-of-detail mesh (".lm"). The meshes' materials name textures
// described beside them ("<name>.texture.txt"), drawn from BMP, TGA and JPEG images of 256
// to 1024 pixels. The same options always give the same bytes. The program's index does not
// exist yet: its first start finds the folders by scanning.
#include <cstdint>
#include <string>
#include <vector>

namespace KorvalBench {

struct LibraryOptions {
    int assets = 2000;
    uint32_t seed = 59;
};

struct GeneratedAsset {
    std::string kuid;                 // the tag form, "<kuid:523:N>"
    std::string kind;
    std::string folder;               // absolute
    std::vector<std::string> meshes;  // file names inside the folder
    std::vector<std::string> images;  // file names inside the folder (texture images only)
    uint64_t faces = 0;               // of all its meshes
};

struct LibraryFacts {
    uint64_t meshFiles = 0, lodMeshFiles = 0, meshBytes = 0, faces = 0;  // faces: nearest levels
    uint64_t imageFiles = 0, imageBytes = 0, imagePixels = 0;
    uint64_t jpegFiles = 0, tgaFiles = 0, bmpFiles = 0;
};

// Writes the asset folders below `root` (made when missing) and returns them in KUID order;
// `facts` (when given) sums what was written. Throws std::runtime_error when a file cannot be
// written.
std::vector<GeneratedAsset> GenerateLibrary(const std::string& root, const LibraryOptions& options,
                                            LibraryFacts* facts = nullptr);

// A batch file's text: one "validate <KUID>" line per asset.
std::string ValidateBatch(const std::vector<GeneratedAsset>& assets);

} // namespace KorvalBench
