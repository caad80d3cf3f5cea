// A rebuild scan of 100,000 loose asset folders (spread over the 256 hash folders of "local",
// each with a small text config and one mesh file), beside the reference in the same run:
// listing the same tree and reading every config whole, as `find` plus `cat` would. A rescan
// with every folder already known shows what the known set saves.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_settings.h"
#include "bench/config_tree_reference.h"
#include "bench/local_asset_tree.h"
#include "assetdb/archive_cache.h"
#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_from_config.h"
#include "assetdb/scans/folder_scans.h"
#include "core/files/file_helpers.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"

namespace {

// KORVAL_SCAN_FOLDERS picks a smaller tree for profiling; the figure is taken at 100,000.
const int kFolders = BenchSetting("KORVAL_SCAN_FOLDERS", 100000);
#ifndef KORVAL_SCAN_ITERATIONS
#define KORVAL_SCAN_ITERATIONS 3
#endif

class ScanTree {
public:
    ScanTree() {
        root_ = (std::filesystem::temp_directory_path() / ("korval-scan-bench-" + std::to_string(::getpid()))).string();
        for (int i = 0; i < kFolders; ++i) {
            const int user = 100000 + i % 1000;
            const int content = i;
            uint32_t x = static_cast<uint32_t>(user) ^ static_cast<uint32_t>(content);
            x ^= x >> 16;
            char hash[16];
            std::snprintf(hash, sizeof hash, "hash-%02X", (x ^ (x >> 8)) & 0xFFu);
            WriteLocalAsset(root_, hash, user, content, i);
        }
        SetDataPath(root_.c_str());
    }
    ~ScanTree() { RemoveLocalAssetTree(root_); }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

ScanTree& Tree() {
    static ScanTree tree;
    return tree;
}

// The reference: every folder of the tree listed, every config read whole.
void BM_FindAndReadConfigs(benchmark::State& state) {
    const std::string local = Tree().Root() + "/local";
    for (auto _ : state) {
        size_t bytes = 0;
        const size_t configs = FindAndReadConfigs(local, "config.txt", bytes);
        if (configs != static_cast<size_t>(kFolders)) state.SkipWithError("not every config was found");
        benchmark::DoNotOptimize(bytes);
    }
}

// What the rebuild does for "local": an empty index, no known folders, every folder a record.
void BM_RebuildScan(benchmark::State& state) {
    Tree();
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        state.PauseTiming();
        ClearIndex();
        ArchiveCache::CloseAll();
        state.ResumeTiming();
        KnownLocationKeys known;
        ScanLocalFolders(known, Vex::PString("local"), cancel);
        if (GetAssetIndex().RecordCount() != kFolders) state.SkipWithError("not every folder became a record");
    }
}

// The scan's own share: the same folders listed through the file layer, each config loaded
// and a record filled from it, without entering the records into the index (whose full
// refresh, validation included, is the rest of the rebuild).
void BM_ListLoadAndFill(benchmark::State& state) {
    Tree();
    for (auto _ : state) {
        int filled = 0;
        for (int i = 0; i < 256; ++i) {
            const Vex::String hash = Vex::String::Format("local\\hash-%02X", i);
            Vex::FilePath pattern(GetDataPath());
            pattern.AddPath(hash);
            pattern.AddPath("*");
            std::vector<Vex::FindEntry> entries;
            if (!Vex::FileOps::Find(pattern.View(), entries)) continue;
            for (const Vex::FindEntry& e : entries) {
                if (!e.isFolder || IsDotEntry(e.name.c_str())) continue;
                QDBAssetRecord record;
                record.localPath = hash + "\\" + e.name;
                ACSChunkRef config;
                if (LoadRecordConfig(record, config) && FillRecordFromConfig(config, record, true)) ++filled;
            }
        }
        if (filled != kFolders) state.SkipWithError("not every folder was filled");
    }
}

// A repair's rescan of the same tree: every folder is known and none is opened.
void BM_RescanKnown(benchmark::State& state) {
    Tree();
    const std::atomic<bool> cancel{false};
    if (GetAssetIndex().RecordCount() != kFolders) {
        KnownLocationKeys none;
        ScanLocalFolders(none, Vex::PString("local"), cancel);
    }
    for (auto _ : state) {
        KnownLocationKeys known;
        CollectKnownLocationKeys(known);
        ScanLocalFolders(known, Vex::PString("local"), cancel);
    }
}

} // namespace

BENCHMARK(BM_FindAndReadConfigs)->Unit(benchmark::kMillisecond)->Iterations(KORVAL_SCAN_ITERATIONS);
BENCHMARK(BM_ListLoadAndFill)->Unit(benchmark::kMillisecond)->Iterations(KORVAL_SCAN_ITERATIONS);
BENCHMARK(BM_RebuildScan)->Unit(benchmark::kMillisecond)->Iterations(KORVAL_SCAN_ITERATIONS);
BENCHMARK(BM_RescanKnown)->Unit(benchmark::kMillisecond)->Iterations(KORVAL_SCAN_ITERATIONS);
BENCHMARK(BM_FindAndReadConfigs)->Name("BM_FindAndReadConfigs/again")->Unit(benchmark::kMillisecond)->Iterations(KORVAL_SCAN_ITERATIONS);
