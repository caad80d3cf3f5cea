// indexwriter: opens the asset database of a content root and changes its index again and
// again, so tests can kill it at any point of a write. Usage:
//   indexwriter run <root>    loads the index, then for i from its record count on: adds
//                             the record <kuid:900:i> under the exclusive lock, writes the
//                             index and prints "done <i>"; never ends by itself
//   indexwriter check <root>  loads the index and prints "<count> ok" when the records are
//                             exactly <kuid:900:0> to <kuid:900:count-1>, else "<count> gap"
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"

namespace {

int32_t LoadedCount(bool& contiguous) {
    QDBLock lock(false);
    const int32_t n = RecordCount();
    contiguous = true;
    for (int32_t i = 0; i < n; ++i) contiguous &= FindRecord(KUID(900, i)) != nullptr;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool run = std::strcmp(argv[1], "run") == 0;
    QDBOpenSettings settings;
    settings.rootPath = argv[2];
    settings.downloadStationPolling = 0;
    OpenDatabase(settings);
    if (!IsDatabaseOpen()) return 3;
    bool contiguous = false;
    int32_t next = LoadedCount(contiguous);
    if (!run) {
        std::printf("%d %s\n", next, contiguous ? "ok" : "gap");
        CloseDatabase();
        return 0;
    }
    std::printf("ready %d\n", next);
    std::fflush(stdout);
    for (;; ++next) {
        {
            QDBLock lock(true);
            auto record = std::make_unique<QDBAssetRecord>();
            record->kuid = KUID(900, next);
            record->name = "r" + std::to_string(next);
            GetAssetIndex().AddRecord(std::move(record));
            NoteIndexChanged(kChangedRecords);
        }
        QDBThread_WriteDatabaseLocal();
        if (GetDirtyBits() != 0) return 4;
        std::printf("done %d\n", next);
        std::fflush(stdout);
    }
}
