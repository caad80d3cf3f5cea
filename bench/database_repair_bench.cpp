// A normal repair of a content root holding 100,000 loose assets (spread over the 256 hash
// folders of "local", each with a small binary config and one mesh file) whose index is up to
// date, beside the reference in the same run: listing the same tree and reading every config
// whole, as `find` plus `cat` would.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/bench_settings.h"
#include "bench/config_tree_reference.h"
#include "bench/local_asset_tree.h"
#include "assetdb/archive_cache.h"
#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/scans/folder_scans.h"
#include "assetdb/tasks/database_repair.h"
#include "assetdb/tasks/qdb_task.h"
#include "core/files/file_helpers.h"
#include "core/soup/acs_chunk_ref.h"
#include "core/soup/soup_file.h"

namespace {

// KORVAL_REPAIR_ASSETS picks a smaller tree for profiling; the figure is taken at 100,000.
const int kAssets = BenchSetting("KORVAL_REPAIR_ASSETS", 100000);

class RepairTree {
public:
    RepairTree() {
        root_ = (std::filesystem::temp_directory_path() / ("korval-repair-bench-" + std::to_string(::getpid()))).string();
        for (int i = 0; i < kAssets; ++i) {
            const int user = 100000 + i % 1000;
            char hash[16];
            std::snprintf(hash, sizeof hash, "hash-%02X", static_cast<unsigned>(i * 7919) & 0xFFu);
            const std::string folder = WriteLocalAsset(root_, hash, user, i, i);
            // Loose folders hold the binary config; the text is kept for the reference to read.
            ACSChunkRef tree;
            if (LoadSoupFile(tree, nullptr, (folder + "/config.txt").c_str()))
                SaveSoupFile(tree, nullptr, (folder + "/config.chump").c_str());
        }
        SetDataPath(root_.c_str());
        // The index as a rebuild leaves it, then one repair so that every folder is signed.
        const std::atomic<bool> cancel{false};
        KnownLocationKeys known;
        ScanLocalFolders(known, Vex::PString("local"), cancel);
        QDBTask task;
        RepairDatabase(task, kRepairNormal, false);
    }
    ~RepairTree() { RemoveLocalAssetTree(root_); }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

RepairTree& Tree() {
    static RepairTree tree;
    return tree;
}

// The reference: every folder of the tree listed, every config read whole.
void BM_RepairReferenceFindAndRead(benchmark::State& state) {
    const std::string local = Tree().Root() + "/local";
    for (auto _ : state) {
        size_t bytes = 0;
        const size_t configs = FindAndReadConfigs(local, "config.chump", bytes);
        if (configs != static_cast<size_t>(kAssets)) state.SkipWithError("not every config was found");
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_RepairNormal(benchmark::State& state) {
    Tree();
    for (auto _ : state) {
        QDBTask task;
        RepairDatabase(task, kRepairNormal, false);
        if (GetAssetIndex().RecordCount() != kAssets || task.GetErrorCount() != 0)
            state.SkipWithError("the repair lost records or found changes");
    }
}

} // namespace

BENCHMARK(BM_RepairReferenceFindAndRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RepairNormal)->Unit(benchmark::kMillisecond)->Iterations(3);
