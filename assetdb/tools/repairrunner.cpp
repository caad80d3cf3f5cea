// repairrunner: repairs the asset database of a content root again and again, so tests can
// kill it at any point of a repair or of the index write that follows. Usage:
//   repairrunner run <root>    prints "ready", then repairs (normal level), writes the index
//                              and prints "done" in a loop that never ends by itself
//   repairrunner check <root>  repairs once, writes the index and prints "<count> ok" when
//                              the records are exactly <kuid:900:0> to <kuid:900:count-1>,
//                              each with its editing folder and not faulty, the repair level
//                              is cleared and nothing is left to write; else "<count> bad"
#include <cstdio>
#include <cstring>

#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/tasks/database_repair.h"
#include "assetdb/tasks/qdb_task.h"

namespace {

void RepairAndWrite() {
    QDBTask task;
    RepairDatabase(task, kRepairNormal, false);
    QDBThread_WriteDatabaseLocal();
}

bool Consistent(int32_t& count) {
    QDBLock lock(false);
    count = RecordCount();
    bool ok = GetAssetIndex().repairLevel == 0 && GetDirtyBits() == 0;
    for (int32_t i = 0; i < count && ok; ++i) {
        const QDBAssetRecord* record = FindRecord(KUID(900, i));
        ok = record && !record->editingPath.empty() && !record->statusFlags.Test(kStatusFaulty);
    }
    return ok;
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
    if (!run) {
        RepairAndWrite();
        int32_t count = 0;
        const bool ok = Consistent(count);
        std::printf("%d %s\n", count, ok ? "ok" : "bad");
        CloseDatabase();
        return 0;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        RepairAndWrite();
        std::printf("done\n");
        std::fflush(stdout);
    }
}
