#pragma once
// The entries a record contributes to the index's obsolete and replacement maps: what its
// config's "obsolete-table" names, and the earlier versions of its own KUID.
class QDBAssetRecord;
class QDBIndexAccess;

// Enters the record's obsoleted KUIDs into the obsolete map (and, for a locally enabled
// record of build 3.1 or below with files, into the replacement map), then raises the index
// generation.
void AddObsoletions(QDBIndexAccess& index, QDBAssetRecord& record);
// Removes every entry whose final replacement is the record's KUID from both maps, then
// enters again the obsoletions of the records so freed, so that chains through the removed
// entries are formed anew; raises the index generation. Without an index: nothing.
void RemoveObsoletions(QDBAssetRecord& record);
