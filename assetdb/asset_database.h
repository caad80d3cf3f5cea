#pragma once
// Opening and closing the asset database, and the life of its index: loading on the first
// lock that may wait (from "assets.tdx", else "cache/assets.tdx" or "cache/assets.bku", else
// by scanning), writing it back when it changed, and keeping the backup.
//
// Files, with R = "assets.tdx", T = "cache/assets.tdx", B = "cache/assets.bku": the first
// change after a write moves R to B; a write streams the index into T, syncs it, renames it
// over R and raises the shared change counter; loading falls back R, T (moved to B once
// read), B, then a scan. An unreadable R is kept as "cache/assets.bad".
#include <cstdint>

#include "vex/base/string.h"

class QDBAssetIndex;
class KUID;
class QDBAssetRecord;
class ACSChunkRef;

struct QDBOpenSettings {
    Vex::String rootPath;
    void (*changeCallback)(uint32_t bits) = nullptr;
    uint8_t rebuildAllowed = 1;
    uint8_t downloadStationPolling = 1;
};

// Dirty and change bits.
constexpr uint32_t kChangedRecords = 0x01;
constexpr uint32_t kChangedDependencyStates = 0x02;
constexpr uint32_t kChangedProductRefresh = 0x08;
constexpr uint32_t kChangedRepairLevel = 0x10;
constexpr uint32_t kChangedAuthorAssets = 0x20;
constexpr uint32_t kChangedSettings = 0x40;
constexpr uint32_t kChangedPatchList = 0x80;

// Thread message posted to the main thread when a write failed on a nearly full disk.
constexpr uint32_t kMessageDiskFull = 3532;

void OpenDatabase(const QDBOpenSettings& settings);
// Stops the threads, writes a changed index, empties it, forgets the settings and leaves the
// ownership channel.
void CloseDatabase();
bool IsDatabaseOpen();

// The index of the current database state (made on first use).
QDBAssetIndex& GetAssetIndex();

// Under the exclusive lock: reads R, else restores from the cache folder or rebuilds.
void LoadIndex();
// Empties the index and loads it again; the database lock runs it when another process wrote
// the index since this one last read it.
void ReloadIndex();
// Empties the index and the tables stored beside it.
void ClearIndex();
// ClearIndex, then counts the index as loaded here (an empty one).
void SetIndexLoaded();
bool MigrateIndex();
void RebuildIndex();
// Writes the index (see the file comment); a failure keeps it dirty.
void QDBThread_WriteDatabaseLocal();
// Moves R to B when R exists.
void InvalidateIndexFile();
void NoteIndexChanged(uint32_t bits);
uint8_t GetDirtyBits();
void RaiseRepairLevel(uint32_t level);
void ClearRepairLevel(uint32_t level);
// Callbacks of the community login and the patch list.
void SetServerTime(uint64_t date);
void SetPatchList(const ACSChunkRef& list);
void RequestProductRefresh();
// At least 50 MB free on the disk of the path.
bool HasFreeSpace(const char* path);
void NotifyChange(uint32_t bits);
void YieldOwnership();
uint8_t GetFlagB();

// Index queries (under the caller's lock).
int32_t RecordCount();
QDBAssetRecord* RecordAt(int32_t index);
QDBAssetRecord* FindRecord(const KUID& kuid);
void SortRecords();

// The index file paths of the open database, in the program's spelling.
Vex::String IndexFilePath(const char* relative);
