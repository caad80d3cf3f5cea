// The database log's and the archive list's index blocks over arbitrary bytes: nothing may
// crash, hang or allocate beyond the input, and a block that reads back must write bytes
// that read back to the same block.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assetdb/archives/asset_archive_list.h"
#include "assetdb/database_log/qdb_log.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

std::string Bytes(TBuffer& stream) {
    const Vex::DynamicBuffer* b = stream.GetBuffer();
    return std::string(reinterpret_cast<const char*>(b->Data()), b->Length());
}

template <typename ReadFn, typename WriteFn>
void RoundTrip(const uint8_t* data, size_t size, ReadFn read, WriteFn write) {
    TBuffer input;
    input.Write(data, static_cast<int32_t>(size));
    input.Seek(0, 0);
    if (!read(input)) return;
    TBuffer first;
    write(first);
    first.Seek(0, 0);
    if (!read(first)) std::abort();
    TBuffer second;
    write(second);
    if (Bytes(first) != Bytes(second)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the block, the rest is its input.
    if (data[0] & 1) {
        QDBLog log;
        RoundTrip(data + 1, size - 1, [&](TStream& s) { return log.Read(s); }, [&](TStream& s) { log.Write(s); });
    } else {
        RoundTrip(data + 1, size - 1, [](TStream& s) { return AssetArchiveList::Read(s); },
                  [](TStream& s) { AssetArchiveList::Write(s); });
        AssetArchiveList::ClearAll();
    }
    return 0;
}
