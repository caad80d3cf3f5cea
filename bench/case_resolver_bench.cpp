// Opening files by names in the wrong letter case. Once a folder's listing is cached, a miss
// costs one failed stat, one fstat of the folder and a hash look-up: the benchmark reports how
// many folder listings were read per run (about one per folder, not one per file).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vex/base/file.h"
#include "vex/base/file_system.h"

namespace {

struct Tree {
    std::string root;
    std::vector<std::string> exact, wrongCase;
    Tree(int folders, int filesPerFolder) {
        char tmpl[] = "/tmp/korval-resolver-bench-XXXXXX";
        root = mkdtemp(tmpl);
        for (int f = 0; f < folders; ++f) {
            const std::string folder = root + "/Folder" + std::to_string(f);
            Vex::FileOps::Md(folder);
            for (int i = 0; i < filesPerFolder; ++i) {
                const std::string name = "/Texture" + std::to_string(i) + ".TGA";
                std::ofstream(folder + name) << "x";
                exact.push_back(folder + name);
                wrongCase.push_back(root + "/folder" + std::to_string(f) + "/texture" + std::to_string(i) + ".tga");
            }
        }
    }
    ~Tree() { Vex::FileOps::Prune(root); }
};

void OpenAll(benchmark::State& state, bool wrongCase) {
    Tree tree(100, 100);  // 10,000 files
    const std::vector<std::string>& names = wrongCase ? tree.wrongCase : tree.exact;
    unsigned long firstRunListings = 0;
    bool first = true;
    for (auto _ : state) {
        const unsigned long before = Vex::FileOps::FolderListingsRead();
        for (const std::string& name : names) {
            Vex::File file;
            if (file.Open(name.c_str(), Vex::File::ModePlain) != 0) state.SkipWithError("open failed");
        }
        if (first) firstRunListings = Vex::FileOps::FolderListingsRead() - before;
        first = false;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
    // Folder listings read by the first run over the fresh tree (later runs read none).
    state.counters["listings_first_run"] = static_cast<double>(firstRunListings);
}

void BM_OpenFilesExactCase(benchmark::State& state) { OpenAll(state, false); }
void BM_OpenFilesWrongCase(benchmark::State& state) { OpenAll(state, true); }

} // namespace

BENCHMARK(BM_OpenFilesExactCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFilesWrongCase)->Unit(benchmark::kMillisecond);
