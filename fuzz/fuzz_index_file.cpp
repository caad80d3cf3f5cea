// The whole index file over arbitrary bytes: nothing may crash, hang or read outside a buffer,
// a failed read leaves the index empty, and an index that reads must write out and read back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assetdb/index/asset_index.h"
#include "assetdb/index/index_file.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static QDBAssetIndex* index = new QDBAssetIndex;
    TBuffer in;
    in.Write(data, static_cast<int32_t>(size));
    in.Seek(0, 0);
    if (!ReadDatabase(in, *index)) {
        if (index->RecordCount() != 0) std::abort();
        return 0;
    }
    TBuffer out;
    if (!WriteDatabase(*index, out)) std::abort();
    out.Seek(0, 0);
    if (!ReadDatabase(out, *index)) std::abort();
    index->Clear();
    return 0;
}
