#pragma once
// The per-record conditions that the asset snapshot and both kinds of search share. The
// caller holds the database lock; the in-archive test caches its answer in the record.
#include "assetdb/records/asset_record.h"

// An archive path, an editing folder or a local folder.
bool RecordIsPresent(const QDBAssetRecord& record);
// An archive path or a local folder.
bool RecordIsLocallyAvailable(const QDBAssetRecord& record);
// Marked faulty and locally available.
bool RecordIsFaulty(const QDBAssetRecord& record);
// Marked with warnings and locally available.
bool RecordHasWarnings(const QDBAssetRecord& record);
// Known only from the download station: its bit set and not present.
bool RecordIsDownloadStationOnly(const QDBAssetRecord& record);
// Whether the archive list holds the KUID, asked once: the answer is kept in the in-archive
// bit and the known bit set, which later calls read.
bool RecordIsInArchive(QDBAssetRecord& record);
// The replacement map sends the KUID elsewhere; the cached bit is used while it was computed
// at the index's current generation, else it is computed again and cached.
bool RecordIsReplaced(QDBAssetRecord& record);
