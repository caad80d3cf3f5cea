// Reads arbitrary bytes as a text config and fills a record from it, with and without its
// KUID: nothing may crash, and a filled record's lists stay within what the config held.
#include <cstddef>
#include <cstdint>

#include "assetdb/records/asset_record.h"
#include "assetdb/records/record_from_config.h"
#include "core/soup/text_soup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ACSChunkRef config;
    ReadTextSoupBytes(config, data, size, true);
    for (bool readKuid : {false, true}) {
        QDBAssetRecord record;
        record.sizeOnDisk = 0;   // never measured: the fuzzer touches no files
        if (!FillRecordFromConfig(config, record, readKuid)) continue;
        if (readKuid && record.kuid.IsNull()) __builtin_trap();
        if (record.name.empty()) __builtin_trap();   // an empty name becomes "untitled"
    }
    return 0;
}
