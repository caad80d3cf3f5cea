// Refreshing records from 10,000 generated asset folders, as a rebuild or repair does for
// every asset: each refresh reads the folder's config, fills the record, enters its
// obsoletions and dependencies, runs the (empty) validation and signs the folder. Beside it,
// in the same run: reading the same configs plainly with the soup loader, and the refresh of
// folders that did not change, which only signs each folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_refresh.h"
#include "assetdb/tables/dependency_table.h"
#include "core/files/file_helpers.h"
#include "core/soup/soup_file.h"
#include "vex/base/file_system.h"

namespace {

constexpr int kAssets = 10000;

std::string ConfigText(int n) {
    std::string t;
    t += "kuid <kuid2:300:" + std::to_string(n) + ":1>\n";
    t += "kind \"traincar\"\nengine 1\ncategory-class \"AD\"\n";
    t += "username \"Generated_Loco_" + std::to_string(n) + "\"\n";
    t += "korval-build 3.5\ncategory-region-0 \"Germany\"\ncategory-region-1 \"GB\"\n";
    t += "category-era-0 \"1950s\"\ncategory-era-1 \"1960s\"\ncompany \"Acme Rail\"\n";
    t += "obsolete-table\n{\n  0 <kuid:300:" + std::to_string(n + kAssets) + ">\n}\n";
    t += "bogey <kuid:300:" + std::to_string(n % 97 + 2 * kAssets) + ">\n";
    t += "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n}\n";
    t += "description \"A generated locomotive used to measure record refreshes.\"\n";
    return t;
}

// A content root in a temporary folder, removed at the end.
struct Root {
    std::string path;
    Root() {
        char tmpl[] = "/tmp/korval-bench-records-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Root() { Vex::FileOps::Prune(path); }
    std::string operator/(const std::string& relative) const { return path + "/" + relative; }
};

struct Fixture {
    Root root;
    std::vector<std::string> folders;   // relative to the content root

    Fixture() {
        SetDataPath(root.path.c_str());
        for (int n = 0; n < kAssets; ++n) {
            char hash[16];
            std::snprintf(hash, sizeof hash, "hash-%02X", n & 0xFF);
            const std::string folder = std::string("local/") + hash + "/asset-" + std::to_string(n);
            Vex::FileOps::Md(root / folder);
            std::ofstream(root / (folder + "/config.txt"), std::ios::binary) << ConfigText(n);
            std::ofstream(root / (folder + "/body.im"), std::ios::binary) << std::string(256, 'm');
            folders.push_back(folder);
        }
    }
    ~Fixture() {
        ClearRecordConfigCache();
        ArchiveCache::CloseAll();
        GetDependencyTable().DeleteAll();
        SetDataPath("");
    }
};

Fixture& Assets() {
    static Fixture fixture;
    return fixture;
}

// An index holding one record per generated folder, each refreshed once.
struct RefreshedIndex {
    QDBAssetIndex index;
    std::vector<QDBAssetRecord*> records;

    RefreshedIndex() {
        QDBAssetIndex::SetChangeHook(nullptr);
        GetDependencyTable().DeleteAll();
        const Fixture& f = Assets();
        for (int n = 0; n < kAssets; ++n) {
            auto record = std::make_unique<QDBAssetRecord>();
            record->kuid = KUID(300, n, 1);
            record->localPath = f.folders[static_cast<size_t>(n)];
            records.push_back(record.get());
            index.AddRecord(std::move(record));
        }
        for (QDBAssetRecord* r : records) RefreshAssetRecord(*r);
    }
};

void BM_RefreshChangedRecords(benchmark::State& state) {
    RefreshedIndex refreshed;
    for (auto _ : state) {
        int ok = 0;
        for (QDBAssetRecord* r : refreshed.records) {
            r->folderSignature = 0;   // taken for changed: everything is read again
            ok += RefreshAssetRecord(*r) ? 1 : 0;
        }
        if (ok != kAssets) state.SkipWithError("a refresh failed");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAssets);
}

void BM_RefreshUnchangedRecords(benchmark::State& state) {
    RefreshedIndex refreshed;
    for (auto _ : state) {
        int ok = 0;
        for (QDBAssetRecord* r : refreshed.records) ok += RefreshAssetRecord(*r) ? 1 : 0;
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAssets);
}

void BM_ReadConfigsPlainly(benchmark::State& state) {
    const Fixture& f = Assets();
    for (auto _ : state) {
        size_t children = 0;
        for (const std::string& folder : f.folders) {
            ACSChunkRef config;
            LoadSoupFile(config, nullptr, (f.root / (folder + "/config.txt")).c_str());
            children += config.GetChildCount();
        }
        benchmark::DoNotOptimize(children);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAssets);
}

} // namespace

BENCHMARK(BM_ReadConfigsPlainly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshChangedRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshUnchangedRecords)->Unit(benchmark::kMillisecond);
