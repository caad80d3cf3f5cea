#pragma once
// Where asset folders live and how new ones are named: loose folders under "local" (spread
// over 256 hash folders "hash-00" to "hash-FF"), editing folders under "editing", both in
// the content root. Plus the small KUID helpers of the asset database. Callers hold the
// database lock exclusively for everything that changes a record or the index.
#include <cstdint>
#include <optional>

#include "core/kuid/kuid.h"
#include "core/soup/kuid_collection.h"
#include "vex/base/path.h"

class QDBAssetRecord;

// The number of the hash folder of a KUID (0 to 255); the version does not enter it.
uint32_t LocalHashNumber(const KUID& kuid);
// The absolute path of "local/hash-%02X" for the KUID, "local" and the hash folder created
// when missing. False when the folder cannot be made or the path does not fit.
bool LocalHashFolder(const KUID& kuid, Vex::FilePath& out);

// For a record without a local folder: a new folder in its hash folder, named "kuid %d %d"
// or "kuid2 %d %d %d" (made safe for a file name), else "content " and random characters
// when that is taken; recorded as the record's local folder (spelled as on disk, so that a
// hash folder of another letter case does not make a second spelling), index change 0x01. False when
// the record has a local folder already or no folder could be made.
bool CreateLocalFolder(QDBAssetRecord& record);
// For a record without an editing folder: a new folder in "editing" named after the display
// name, else "edit " and random characters; recorded as its editing folder (which stamps
// installedTime when still 0), index change 0x01.
bool CreateEditingFolder(QDBAssetRecord& record);

// Removes the entry of the KUID (named by its tag text) from the per-author asset soup's
// container of its decimal user id, and that container when it is then empty; index change
// 0x20.
void RemoveFromAuthorSoup(const KUID& kuid);
// Every KUID of the list becomes what the replacement map resolves it to.
void ResolveReplacements(KUIDList& list);
// The position of the first entry equal in all three words, or none.
std::optional<int64_t> FindKuidInList(const KUIDList& list, const KUID& kuid);
