#pragma once
// The database repair: rebuilds the index from the asset folders at one of three levels and
// logs its run into the task and the database log.
//   50  (patcher)  built-in records only: drops vanished locations, rescans the archive
//                  roots and refreshes changed built-in assets;
//   100 (normal)   every record, also the "local" and "editing" folders, then recomputes
//                  the dependency states;
//   150 (extended) as 100, and rebuilds the obsolete and replacement maps and the dependency
//                  table from the configs and resets the download-station client.
// Each per-record loop walks the KUIDs the index held at its start, taking the exclusive
// database lock for one record at a time and skipping records gone since. Setting the task's
// abort byte ends the repair early; the repair level is then left as it was.
#include <cstdint>

class QDBTask;

constexpr int32_t kRepairExtended = 150;
constexpr int32_t kRepairNormal = 100;
constexpr int32_t kRepairPatcher = 50;

// With the summary flag, changed assets are counted into one summary entry instead of one
// entry each, and the index's repair level is not cleared.
void RepairDatabase(QDBTask& task, int32_t level, bool summary);

// The per-record steps, for the repair and its tests. Each takes the exclusive database lock
// and returns false when no record has the KUID.
class KUID;
bool RepairCheckLocations(const KUID& kuid, bool quick);
bool RepairCheckRecord(int32_t* changeCounter, const KUID& kuid, QDBTask& log, bool quick);
// At index 0 the obsolete and replacement maps are emptied first.
bool RepairRebuildObsolete(int32_t index, const KUID& kuid);
// At index 0 the dependency table is emptied first.
bool RepairRebuildDependencies(int32_t index, const KUID& kuid);
bool RepairRecomputeDependencyStates(const KUID& kuid);
void RepairResetDownloadStation();
