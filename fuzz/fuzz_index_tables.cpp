// The index-file blocks of the obsolete-KUID map, the author table and the dependency table
// over arbitrary bytes: nothing may crash, hang or read outside a buffer, a block that reads
// must write out again and read back, and a dependency block written twice must not change.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assetdb/tables/author_table.h"
#include "assetdb/tables/dependency_table.h"
#include "assetdb/tables/obsolete_map.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

std::string Bytes(TBuffer& b) {
    const Vex::DynamicBuffer* d = b.GetBuffer();
    return std::string(reinterpret_cast<const char*>(d->Data()), d->Length());
}

template <typename Table, typename Read, typename Write>
void RoundTrip(Table& table, Read read, Write write, const uint8_t* data, size_t size, bool stable) {
    TBuffer in;
    in.Write(data, static_cast<int32_t>(size));
    in.Seek(0, 0);
    if (!read(table, in)) return;
    TBuffer out;
    write(table, out);
    const std::string first = Bytes(out);
    out.Seek(0, 0);
    if (!read(table, out)) std::abort();
    TBuffer again;
    write(table, again);
    if (stable && Bytes(again) != first) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint8_t plan = data[0];
    ++data;
    --size;
    switch (plan % 3) {
    case 0: {
        ObsoleteMap map;
        RoundTrip(map, [](ObsoleteMap& m, TStream& s) { return m.Read(s); },
                  [](ObsoleteMap& m, TStream& s) { m.Write(s); }, data, size, false);
        break;
    }
    case 1: {
        AuthorTable table;
        RoundTrip(table, [](AuthorTable& t, TStream& s) { return t.Read(s); },
                  [](AuthorTable& t, TStream& s) { t.Write(s); }, data, size, true);
        break;
    }
    default: {
        static QDBDependencyTable table;
        RoundTrip(table, [](QDBDependencyTable& t, TStream& s) { return t.ReadDependencyTable(s); },
                  [](QDBDependencyTable& t, TStream& s) { t.WriteDependencyTable(s); }, data, size, true);
        break;
    }
    }
    return 0;
}
