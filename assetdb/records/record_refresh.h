#pragma once
// Keeping records in step with their assets' folders: the full and the partial refresh, the
// refresh of an asset whose folder may have changed, and adding, merging and removing records
// of the index. The caller holds the database lock (exclusively for every change).
#include "core/kuid/kuid.h"

class QDBAssetIndex;
class QDBAssetRecord;

// Full: obsoletions, times, dependencies, validation, search text and folder signature are
// made again from the config and the folder. Always: the record's computed dependency states
// are dropped, and so are those of the assets that require it, transitively.
void RefreshRecord(QDBAssetRecord& record, bool full);
// Drops locations that no longer exist, returns true at once when the folder signature is
// unchanged, else reloads the config, fills the record and refreshes it fully. False when the
// record has an editing folder beside a local or archive one, or its config does not load or
// fill; the record then keeps its fields.
bool RefreshAssetRecord(QDBAssetRecord& record);
// False for a null KUID and for a failed merge. A known KUID merges into the existing record
// (refreshed when a location changed); a new one is copied into the index and refreshed fully.
bool AddOrMergeRecord(QDBAssetIndex& index, const QDBAssetRecord& incoming);
// Takes the record of that KUID out of the maps, the dependency table and the index; an
// unknown KUID changes nothing.
void RemoveRecord(QDBAssetIndex& index, const KUID& kuid);
// Empties "cache/libraries" under the content root (deleting it and making it again).
void ClearLibraryCache();
