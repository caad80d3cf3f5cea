// A library of 200,000 records with 1,000,000 dependency edges: building the dependency table,
// reading its index-file block, and answering every record's missing- and faulty-dependency
// states, beside reading the same number of bytes from a file in the same run (the reference).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "assetdb/tables/dependency_table.h"
#include "assetdb/tables/obsolete_map.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"
#include "vex/base/file_system.h"
#include "vex/base/thread.h"

namespace {

constexpr int kRecords = 200000;     // the case asked for; a quarter of it shows the growth
constexpr int kEdgesPerRecord = 5;   // 1,000,000 edges
constexpr int kReadChunk = 65536;

KUID RecordKuid(int i) { return KUID(10000 + i % 997, i, 0); }

struct KuidHash {
    size_t operator()(const KUID& k) const {
        return static_cast<size_t>(static_cast<uint32_t>(k.contentId)) * 0x9E3779B97F4A7C15ull ^
               static_cast<uint32_t>(k.userId);
    }
};

// The library: records by KUID, each requiring five others picked by a fixed generator, mostly
// among the records before it (as content builds on older content), sometimes among those
// after it (so there are cycles); one pick in 20,000 names a KUID without a record (a missing
// dependency) and one record in 20,000 is faulty, so some walks stop early and others run
// through most of the library.
class Library : public QDBIndexAccess {
public:
    explicit Library(int records) : count_(records) {
        records_.reserve(static_cast<size_t>(count_));
        for (int i = 0; i < count_; ++i) {
            QDBAssetRecord& r = records_[RecordKuid(i)];
            r.kuid = RecordKuid(i);
            r.localPath = "local/x";
            if (i % 20000 == 7) r.statusFlags.Set(kStatusFaulty);
        }
        uint64_t state = 0x2545F4914F6CDD1Dull;
        lists_.resize(static_cast<size_t>(count_));
        for (int i = 0; i < count_; ++i) {
            for (int e = 0; e < kEdgesPerRecord; ++e) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                const uint64_t draw = state >> 33;
                int pick;
                if (draw % 20000 == 0) {
                    pick = count_ + static_cast<int>(draw % 1000);        // no record
                } else if (draw % 50 == 1 || i == 0) {
                    pick = static_cast<int>(draw % static_cast<uint64_t>(count_));   // anywhere
                } else {
                    pick = static_cast<int>(draw % static_cast<uint64_t>(i));   // an older record
                }
                lists_[i].PushBack(RecordKuid(pick));
            }
        }
        SetIndexAccess(this);
    }
    ~Library() override { SetIndexAccess(nullptr); }

    void BuildTable() {
        QDBDependencyTable& table = GetDependencyTable();
        table.DeleteAll();
        for (int i = 0; i < count_; ++i) table.SetAssetDependencies(RecordKuid(i), lists_[i]);
    }

    void DropStates() {
        for (auto& [kuid, record] : records_) record.DropDependencyStates();
    }

    QDBAssetRecord* FindRecord(const KUID& kuid) override {
        auto it = records_.find(kuid);
        return it == records_.end() ? nullptr : &it->second;
    }
    ObsoleteMap& ObsoleteKuids() override { return obsolete_; }
    ObsoleteMap& Replacements() override { return replacements_; }
    uint32_t Generation() override { return 1; }
    void NoteIndexChanged(uint32_t) override {}

    std::unordered_map<KUID, QDBAssetRecord, KuidHash>& Records() { return records_; }

private:
    int count_;
    std::unordered_map<KUID, QDBAssetRecord, KuidHash> records_;
    std::vector<KUIDList> lists_;
    ObsoleteMap obsolete_;
    ObsoleteMap replacements_;
};

// The library with its table built, its block written to memory and to a file; made once.
struct Fixture {
    explicit Fixture(int records) : library(records) {
        library.BuildTable();
        TBuffer out(&block);
        GetDependencyTable().WriteDependencyTable(out);
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/korval-dependency-bench-" + std::to_string(Vex::Thread::GetProcessId()) + ".bin";
        TFile file;
        if (file.Open(nullptr, path.c_str(), TFile::kModeWrite)) {
            file.Write(block.Data(), static_cast<int32_t>(block.Length()));
        }
        file.Close();
    }
    ~Fixture() { Vex::FileOps::Unlink(path); }

    Library library;
    Vex::DynamicBuffer block;
    std::string path;
};

// One library at a time: each holds the process-wide dependency table while it is used.
Fixture& Shared(benchmark::State& state) {
    static std::unique_ptr<Fixture> fixture;
    static int64_t size = 0;
    if (!fixture || size != state.range(0)) {
        fixture.reset();
        size = state.range(0);
        fixture = std::make_unique<Fixture>(static_cast<int>(size));
    }
    return *fixture;
}

void BM_DependencyTableBuild(benchmark::State& state) {
    Fixture& f = Shared(state);
    for (auto _ : state) f.library.BuildTable();
    state.counters["edges"] = static_cast<double>(state.range(0) * kEdgesPerRecord);
}
BENCHMARK(BM_DependencyTableBuild)->Arg(kRecords / 4)->Arg(kRecords)->ArgName("records")->Unit(benchmark::kMillisecond);

void BM_DependencyStatesOfEveryRecord(benchmark::State& state) {
    Fixture& f = Shared(state);
    f.library.BuildTable();
    int64_t missing = 0, faulty = 0;
    for (auto _ : state) {
        f.library.DropStates();
        missing = faulty = 0;
        for (auto& [kuid, record] : f.library.Records()) {
            missing += record.HasMissingDependencies();
            faulty += record.HasFaultyDependencies();
        }
    }
    state.counters["missing"] = static_cast<double>(missing);
    state.counters["faulty"] = static_cast<double>(faulty);
}
BENCHMARK(BM_DependencyStatesOfEveryRecord)->Arg(kRecords / 4)->Arg(kRecords)->ArgName("records")->Unit(benchmark::kMillisecond);

void BM_DependencyBlockReadFromFile(benchmark::State& state) {
    Fixture& f = Shared(state);
    for (auto _ : state) {
        // A load starts from an empty table: emptying the last one is not timed.
        state.PauseTiming();
        GetDependencyTable().DeleteAll();
        state.ResumeTiming();
        TFile file;
        file.Open(nullptr, f.path.c_str(), TFile::kModeReadPlain);
        if (!GetDependencyTable().ReadDependencyTable(file)) state.SkipWithError("the block did not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.block.Length());
}
BENCHMARK(BM_DependencyBlockReadFromFile)->Arg(kRecords / 4)->Arg(kRecords)->ArgName("records")->Unit(benchmark::kMillisecond);

// The reference: the same bytes read from the same file in 64 KiB pieces.
void BM_ReferenceReadSameBytesFromFile(benchmark::State& state) {
    Fixture& f = Shared(state);
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[kReadChunk]);
    for (auto _ : state) {
        TFile file;
        file.Open(nullptr, f.path.c_str(), TFile::kModeReadPlain);
        int64_t total = 0;
        for (int32_t n; (n = file.Read(chunk.get(), kReadChunk)) > 0;) total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.block.Length());
}
BENCHMARK(BM_ReferenceReadSameBytesFromFile)->Arg(kRecords / 4)->Arg(kRecords)->ArgName("records")->Unit(benchmark::kMillisecond);

} // namespace
