// Reading a 300,000-line download-station asset list: the whole parse and apply (gzip
// decompression, line splitting, KUID parsing and the record rules on an index in memory)
// beside decompressing the same gzip file with zlib alone, in one run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "net/station/asset_list.h"
#include "net/station/fake_station_index_test_fixture.h"

namespace {

constexpr int kLines = 300000;

const std::string& ListPath() {
    static const std::string path = [] {
        std::string text;
        for (int i = 0; i < kLines; ++i)
            text += std::to_string(100000 + i % 5000) + ":" + std::to_string(i) + " " + std::to_string(1 + i % 3) + " " +
                    std::to_string(1500000000 + i) + " Asset number " + std::to_string(i) + " of the list\n";
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&z, text.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(text.data());
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        const std::string file = std::string(P_tmpdir) + "/korval-bench-asset-list.gz";
        std::ofstream(file, std::ios::binary) << out;
        return file;
    }();
    return path;
}

void BM_StationAssetListParseAndApply(benchmark::State& state) {
    ListPath();  // made once, outside the timing
    SetAssetListPause([](int) {});  // the 10 ms pauses are for other users of the database
    for (auto _ : state) {
        station_testing::FakeStationIndex index;
        SetDownloadStationIndex(&index);
        if (!ParseDownloadStationAssetList(ListPath().c_str())) state.SkipWithError("the list did not parse");
        benchmark::DoNotOptimize(index.records.size());
        SetDownloadStationIndex(nullptr);
    }
    SetAssetListPause(nullptr);
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_StationAssetListParseAndApply)->Unit(benchmark::kMillisecond);

void BM_StationAssetListZlibAlone(benchmark::State& state) {
    std::vector<char> buffer(524288);
    ListPath();
    for (auto _ : state) {
        gzFile file = gzopen(ListPath().c_str(), "rb");
        int64_t total = 0;
        int n;
        while ((n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) total += n;
        gzclose(file);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_StationAssetListZlibAlone)->Unit(benchmark::kMillisecond);

} // namespace
