// Saving and loading an index of 200,000 records ("assets.tdx"), beside writing and reading
// the same number of bytes plainly to and from a file in the same run (the reference). Both
// writes are synced to the device, as the index writer does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assetdb/index/asset_index.h"
#include "assetdb/index/index_file.h"
#include "assetdb/tables/dependency_table.h"
#include "vex/base/file.h"
#include "vex/base/file_system.h"
#include "vex/base/thread.h"

namespace {

constexpr int kRecords = 200000;
constexpr int32_t kChunk = 65536;

// The lambda runs on the first call only, so the folder is made once; the process id in its name
// keeps two runs at the same time from sharing files.
std::string BenchFolder() {
    static const std::string folder = [] {
        std::string f = "/tmp/korval-index-bench-" + std::to_string(Vex::Thread::GetProcessId());
        Vex::FileOps::Md(f);
        return f;
    }();
    return folder;
}

// Built on the first call and never deleted, so its address stays valid until the process ends,
// which BM_IndexLoad relies on when it hands that address out. The benchmarks first call it before
// their timed loops, which keeps the building of the records out of the figures.
QDBAssetIndex& Library() {
    static QDBAssetIndex* index = [] {
        auto* idx = new QDBAssetIndex;
        for (int i = 0; i < kRecords; ++i) {
            auto r = std::make_unique<QDBAssetRecord>();
            r->kuid = KUID(10000 + i % 997, i, 0);
            r->kindTags = "traincar";
            r->name = "Coach number " + std::to_string(i);
            r->regionList = "Korval;North";
            r->eraList = "1950s;1960s";
            r->keywords = "coach;passenger";
            r->localPath = "local\\hash-" + std::to_string(i % 256) + "\\coach_" + std::to_string(i);
            r->archiveName = Vex::PString("local");
            r->sizeOnDisk = 100000 + i;
            r->build = 3.7f;
            r->installedTime = 1700000000u + static_cast<uint64_t>(i);
            r->modifiedTime = 1700000000u + static_cast<uint64_t>(i);
            // The product wraps at 32 bits, and because the multiplier is odd no two records share
            // a value: record 2 gets 5308871522 - 4294967296 = 1013904226.
            r->folderSignature = static_cast<uint32_t>(i) * 2654435761u;
            idx->AddRecord(std::move(r));
        }
        return idx;
    }();
    return *index;
}

std::string IndexPath() { return BenchFolder() + "/assets.tdx"; }
std::string PlainPath() { return BenchFolder() + "/plain.bin"; }

// Returns 0 when the file can't be opened, which the benchmarks below take to mean that the index
// still has to be written.
int64_t IndexBytes() {
    Vex::File f;
    if (f.Open(IndexPath().c_str(), Vex::File::ModePlain) != 0) return 0;
    return f.Size();
}

void BM_IndexSave(benchmark::State& state) {
    QDBAssetIndex& index = Library();
    for (auto _ : state) {
        if (!WriteIndexFile(index, IndexPath().c_str())) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * IndexBytes());
}

void BM_PlainWrite(benchmark::State& state) {
    // This benchmark is registered first, so the index file that sets its size may not exist yet.
    // Writing it here, untimed, also lets the benchmark run alone under a filter.
    if (IndexBytes() == 0) WriteIndexFile(Library(), IndexPath().c_str());
    const int64_t total = IndexBytes();
    std::vector<char> chunk(kChunk, 'x');
    for (auto _ : state) {
        Vex::File f;
        if (f.Open(PlainPath().c_str(), Vex::File::ModeWrite | Vex::File::ModeCreate | Vex::File::ModePlain) != 0)
            state.SkipWithError("open failed");
        for (int64_t done = 0; done < total; done += kChunk) {
            // The last piece may be shorter: 150,000 bytes go out as 65,536, 65,536 and 18,928.
            const int32_t n = static_cast<int32_t>(total - done < kChunk ? total - done : kChunk);
            f.Write(chunk.data(), n);
        }
        // Kept inside the timed loop, as otherwise the figure would mostly show copying into the
        // system's cache.
        f.Sync();
        f.Close();
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void BM_IndexLoad(benchmark::State& state) {
    if (IndexBytes() == 0) WriteIndexFile(Library(), IndexPath().c_str());
    QDBAssetIndex loaded;
    for (auto _ : state) {
        if (!ReadIndexFile(loaded, IndexPath().c_str())) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(loaded.RecordCount());
    }
    state.SetBytesProcessed(state.iterations() * IndexBytes());
    // `loaded` is destroyed on return, so index access is left on the index that outlives this
    // function.
    SetIndexAccess(&Library());
}

void BM_PlainRead(benchmark::State& state) {
    if (IndexBytes() == 0) WriteIndexFile(Library(), IndexPath().c_str());
    std::vector<char> chunk(kChunk);
    int64_t total = 0;
    for (auto _ : state) {
        Vex::File f;
        // Opens the index file and not the one BM_PlainWrite made, so both read benchmarks go over
        // the same bytes.
        if (f.Open(IndexPath().c_str(), Vex::File::ModePlain) != 0) state.SkipWithError("open failed");
        total = 0;
        for (int32_t n; (n = f.Read(chunk.data(), kChunk)) > 0;) total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * total);
}

} // namespace

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexLoad)->Unit(benchmark::kMillisecond);
