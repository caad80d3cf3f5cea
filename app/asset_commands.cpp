#include "app/asset_commands.h"

#include <cstdio>

#include "assetdb/tasks/database_repair.h"
#include "assetdb/tasks/qdb_task_repair_database.h"

// Stand-ins, except the repair: see the header. Each does no work, adds no entry and reports
// failure.

bool PrintAssetStatus(const KUID&, ResultsLog&) { return false; }

bool ValidateAssetCommand(const KUID&, ResultsLog&) { return false; }

bool DlsParse(const char*, ResultsLog&) { return false; }

bool DlsDeleteAll(ResultsLog&) { return false; }

int32_t EditAssetCommand(const KUID&, ResultsLog&) { return -1; }

int32_t PrintConfigCommand(const KUID&, ResultsLog&) { return -1; }

int32_t ImportConsistsCommand(const char*, ResultsLog&) { return -1; }

int32_t RepairDatabaseCommand(int32_t level, ResultsLog& log) {
    if (level >= kRepairNormal) {
        std::fputs("Repairing asset database (this may take some time)\n", stdout);
        std::fflush(stdout);
    }
    QDBTask task;
    QDBTaskRepairDatabase repair(level);
    RunTaskInline(repair, task);
    log.Assign(task);
    return task.GetErrorCount() > 0 ? 255 : 0;
}

int32_t ListAuthorsCommand(ResultsLog&) { return -1; }

int32_t SearchByCategoryCommand(const char*, bool, ResultsLog&) { return -1; }
