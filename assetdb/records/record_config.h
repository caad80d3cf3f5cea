#pragma once
// Reading an asset's config from its folder, the one-entry cache of the last config read for
// a record, and the folder signature that tells whether the asset's files changed.
#include <cstdint>

#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"

class QDBAssetRecord;

// Opens the root through the archive cache (false when it cannot be opened; a null or empty
// root is the plain file system) and loads "config.chump" from the folder, else "config.txt".
// False when neither loads.
bool LoadConfigFromFolder(const char* folderPath, const Vex::PString& rootName, ACSChunkRef& config);

// The config from the local folder when the record has one, else from its archive location,
// else from its editing folder; false without any or when it does not load.
bool LoadRecordConfig(const QDBAssetRecord& record, ACSChunkRef& config);

// The record's config, from the cache when it holds this record, else loaded and cached in
// place of the previous pair. Null for a null record and when the config does not load. The
// cache has its own lock, so holders of the shared database lock may call this at once.
ACSChunkRef GetCachedRecordConfig(const QDBAssetRecord* record);
// Makes the pair (record, config) the cached one, for a caller that has just loaded it.
void CacheRecordConfig(const QDBAssetRecord* record, const ACSChunkRef& config);
// Forgets the cached config when it belongs to the record.
void DropCachedRecordConfig(const QDBAssetRecord* record);
// Forgets whatever the cache holds.
void ClearRecordConfigCache();

// The folder tree signature of the local folder, else of the archive location inside its
// root (1 when that root cannot be opened); 0 for a record with neither.
uint32_t RecordFolderSignature(const QDBAssetRecord& record);

// What one walk of a local folder tells a refresh: the folder tree signature, the stored size
// of its files and whether it holds scripts, each the same as RecordFolderSignature,
// MeasureSize and FolderHasScripts give for the folder. False (nothing filled) for a record
// without a local folder.
struct RecordFolderFacts {
    uint32_t signature = 0;
    int32_t size = -1;
    bool hasScripts = false;
};
bool ReadLocalFolderFacts(const QDBAssetRecord& record, RecordFolderFacts& facts);
