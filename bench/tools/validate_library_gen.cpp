// Writes the generated validation library into a content root and the batch file that
// validates every asset of it:
//   validate_library_gen <content root> [assets] [batch file]
// The batch file defaults to "<root>/bin/validate-library.txt". Prints what it wrote.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/validate_library.h"

// Returns 2 for a missing root or a bad asset count, 1 when generating or writing fails, and 0 on
// success.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <content root> [assets] [batch file]\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    KorvalBench::LibraryOptions options;
    if (argc > 2) options.assets = std::atoi(argv[2]);
    // atoi gives 0 for text that is not a number, so such an argument is refused here along with
    // zero, negative and oversized counts.
    if (options.assets <= 0 || options.assets > 1000000) {
        std::fprintf(stderr, "the asset count must be 1 to 1000000\n");
        return 2;
    }
    const std::string batch = argc > 3 ? argv[3] : root + "/bin/validate-library.txt";
    try {
        KorvalBench::LibraryFacts facts;
        const auto assets = KorvalBench::GenerateLibrary(root, options, &facts);
        // GenerateLibrary makes folders only under "local", so the batch file's own folder, "bin"
        // by default, has to be made before the stream opens.
        std::filesystem::create_directories(std::filesystem::path(batch).parent_path());
        std::ofstream out(batch, std::ios::binary | std::ios::trunc);
        out << KorvalBench::ValidateBatch(assets);
        // A stream that failed to open stays failed through the write, so testing after the write
        // catches that case too.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", batch.c_str());
            return 1;
        }
        // The casts make each argument match %llu whatever integer type the counter has.
        std::printf("assets %zu\nmeshes %llu files (%llu LOD), %.1f MB, %llu faces\n", assets.size(),
                    static_cast<unsigned long long>(facts.meshFiles), static_cast<unsigned long long>(facts.lodMeshFiles),
                    facts.meshBytes / 1e6, static_cast<unsigned long long>(facts.faces));
        std::printf("images %llu files (%llu JPEG, %llu TGA, %llu BMP), %.1f MB, %.1f Mpixel\n",
                    static_cast<unsigned long long>(facts.imageFiles), static_cast<unsigned long long>(facts.jpegFiles),
                    static_cast<unsigned long long>(facts.tgaFiles), static_cast<unsigned long long>(facts.bmpFiles),
                    facts.imageBytes / 1e6, facts.imagePixels / 1e6);
    } catch (const std::exception& e) {
        // Failures to create a folder or write an asset file arrive here as exceptions. Files
        // written before the failure stay on disk.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
