// Applies arbitrary bytes as a decompressed download-station asset list to an index in
// memory. Nothing may crash or hang; every record added carries the listed bit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/streams/stream.h"
#include "net/station/asset_list.h"
#include "net/station/fake_station_index_test_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        SetAssetListPause([](int) {});
        return true;
    }();
    (void)quiet;
    station_testing::FakeStationIndex index;
    SetDownloadStationIndex(&index);
    TBuffer stream;
    stream.Write(data, static_cast<int32_t>(size));
    stream.Seek(0, 0);
    ApplyDownloadStationAssetList(stream);
    for (const auto& [kuid, record] : index.records)
        if (kuid.IsNull() || !record.listed) std::abort();
    SetDownloadStationIndex(nullptr);
    return 0;
}
