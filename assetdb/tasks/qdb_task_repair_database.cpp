/*
 * Runs the repair under one process-wide flag, so a second run started meanwhile only sets a
 * status text on its own task.
 */
#include "assetdb/tasks/qdb_task_repair_database.h"

#include <atomic>

#include "assetdb/tasks/database_repair.h"
#include "core/text/interface_text_db.h"

namespace {

std::atomic<bool> gRepairUnderWay{false};

} // namespace

bool QDBTaskRepairDatabase::RepairUnderWay() { return gRepairUnderWay.load(); }

void QDBTaskRepairDatabase::Run() {
    if (!task) return;
    bool expected = false;
    if (!gRepairUnderWay.compare_exchange_strong(expected, true)) {
        task->SetStatusText(GetInterfaceText(Vex::PString("$qdbtask_repair_err_duplicate")));
        return;
    }
    // The flag is cleared even when the repair ends by an exception.
    struct ClearFlag {
        // Constructed only after the exchange succeeded, so a refused run never clears the flag of
        // the repair under way.
        ~ClearFlag() { gRepairUnderWay.store(false); }
    } clear;
    RepairDatabase(*task, level_, false);
}
