#pragma once
// The task thread of the "repairdatabase" command: runs the repair at its level, unless a
// repair is already under way in this process.
#include <cstdint>

#include "assetdb/tasks/qdb_task.h"

class QDBTaskRepairDatabase : public QDBTaskThread {
public:
    explicit QDBTaskRepairDatabase(int32_t level) : level_(level) {}
    void Run() override;

    // Set while a repair runs in this process.
    static bool RepairUnderWay();

private:
    int32_t level_;
};
