#include "assetdb/asset_database.h"

#include <mutex>

#include "assetdb/app_state_hooks.h"
#include "assetdb/archive_cache.h"
#include "assetdb/archives/asset_archive_list.h"
#include "assetdb/database_lock_state.h"
#include "assetdb/database_log/qdb_log.h"
#include "assetdb/database_ownership.h"
#include "assetdb/database_state.h"
#include "assetdb/database_sync.h"
#include "assetdb/download_station_index.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/index/index_file.h"
#include "assetdb/index_reload.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/scans/folder_scans.h"
#include "assetdb/spec_registry.h"
#include "assetdb/tables/author_table.h"
#include "assetdb/tables/dependency_table.h"
#include "core/files/file_helpers.h"
#include "core/log/korval_log.h"
#include "core/soup/acs_chunk_ref.h"
#include "core/threads/thread_role.h"
#include "net/station/download_station.h"
#include "net/station/web_lookups.h"
#include "vex/base/file_system.h"
#include "vex/sys/thread_messages.h"

namespace {

constexpr const char* kRootIndex = "assets.tdx";
constexpr const char* kCacheIndex = "cache\\assets.tdx";
constexpr const char* kBackupIndex = "cache\\assets.bku";
constexpr const char* kBadIndex = "cache\\assets.bad";
constexpr uint64_t kLoginDateStep = 86400;

// How deep this thread is inside a load of the index, which runs under a database lock that
// an index write there must not give away.
thread_local int t_loadDepth = 0;

struct LoadScope {
    LoadScope() { ++t_loadDepth; }
    ~LoadScope() { --t_loadDepth; }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
};

void SyncFolders() {
    Vex::FileOps::SyncFolder(IndexFilePath("cache"));
    Vex::FileOps::SyncFolder(IndexFilePath(""));
}

bool Exists(const Vex::String& path) { return Vex::FileOps::Exists(path); }
void Unlink(const Vex::String& path) {
    if (Exists(path)) Vex::FileOps::Unlink(path);
}

// Applies an offered patch list as the index reader does: taken only at version 0 (or none),
// kept at version 0.
void ApplyPatchList(QDBAssetIndex& index, const ACSChunkRef& list) {
    if (list.GetInt("version", 0) == 0) {
        ACSChunkRef copy;
        copy.AssignCopyOf(list);
        index.patchList = copy;
    }
    index.patchList.SetInt("version", 0);
}

bool PatchListsDiffer(const ACSChunkRef& stored, const ACSChunkRef& offered) {
    auto count = [](const ACSChunkRef& list) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < list.GetChildCount(); ++i) n += list.GetContainerAt(i) ? 1 : 0;
        return n;
    };
    // An offered list with other entries than the stored one differs too, so that a first
    // list is taken at all.
    if (count(stored) != count(offered)) return true;
    for (uint32_t i = 0; i < stored.GetChildCount(); ++i) {
        const ACSChunkRef entry = stored.GetContainerAt(i);
        if (!entry) continue;
        const int32_t from = entry.GetInt("patch-from", -1);
        bool found = false;
        for (uint32_t j = 0; j < offered.GetChildCount() && !found; ++j) {
            const ACSChunkRef other = offered.GetContainerAt(j);
            if (!other || other.GetInt("patch-from", -2) != from) continue;
            if (other.GetInt("patch-to", -1) != entry.GetInt("patch-to", -1)) return true;
            found = true;
        }
        if (!found) return true;
    }
    return false;
}

void OnLoginDate(uint32_t low, uint32_t high) { SetServerTime(low | static_cast<uint64_t>(high) << 32); }

void InstallCallbacks(bool on) {
    const QDBAppStateHooks& hooks = GetAppStateHooks();
    if (hooks.setLoginDateHandler) hooks.setLoginDateHandler(on ? &OnLoginDate : nullptr);
    if (hooks.setPatchListHandler) hooks.setPatchListHandler(on ? &SetPatchList : nullptr);
    if (hooks.setProductRefreshHandler) hooks.setProductRefreshHandler(on ? &RequestProductRefresh : nullptr);
}

} // namespace

Vex::String IndexFilePath(const char* relative) {
    Vex::String path = GetDataPath();
    if (relative && *relative) {
        path += "\\";
        path += relative;
    }
    return path;
}

QDBAssetIndex& GetAssetIndex() {
    QDBDatabaseState& s = GetDatabaseState();
    std::lock_guard<std::mutex> guard(s.indexLock);
    if (!s.index) s.index = std::make_unique<QDBAssetIndex>();
    return *s.index;
}

void OpenDatabase(const QDBOpenSettings& settings) {
    QDBDatabaseState& s = GetDatabaseState();
    if (s.open.load()) return;
    Vex::String root = settings.rootPath;
    while (root.size() > 1 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
    // The content root is the data path every root-relative path is built from.
    SetDataPath(root.c_str());
    if (!OpenDatabaseOwnership(IndexFilePath(kRootIndex), false)) {
        SetDataPath("");
        return;
    }
    InstallCallbacks(true);
    QDBLog::Instance().Restart();
    s.settings = settings;
    s.settings.rootPath = root;
    SetDatabaseChangeCallback(settings.changeCallback);
    SetIndexReloadHook(&ReloadIndex);
    QDBAssetIndex::SetChangeHook(&NoteIndexChanged);
    GetAssetIndex();
    SetDatabaseClosing(false);
    s.open.store(true);
    CreateSpecRegistry();
    StartSyncThread();
    SetDownloadStationIndex(&DatabaseDownloadStationIndex());
    QDBDownloadStation::Init(settings.downloadStationPolling != 0);
    // A refresh asked for before the database opened.
    if (GetAppStateHooks().isProductRefreshRequested && GetAppStateHooks().isProductRefreshRequested())
        RequestProductRefresh();
}

void CloseDatabase() {
    QDBDatabaseState& s = GetDatabaseState();
    if (!s.open.load()) return;
    // Waits for other processes give up now, so the threads waiting there can be joined.
    SetDatabaseClosing(true);
    StopDatabaseThreads();
    SetDatabaseClosing(false);
    InstallCallbacks(false);
    QDBLog::Instance().Shutdown();
    if (GetAssetIndex().dirtyBits.load() != 0) QDBThread_WriteDatabaseLocal();
    QDBDownloadStation::Shutdown();
    SetDownloadStationIndex(nullptr);
    DestroySpecRegistry();
    s.open.store(false);
    ClearIndex();
    GetAssetIndex().loadedHere.store(0);
    SetDatabaseChangeCallback(nullptr);
    // Changes to an index made after the close are no longer the open database's changes.
    QDBAssetIndex::SetChangeHook(nullptr);
    s.settings = QDBOpenSettings();
    SetDataPath("");
    ArchiveCache::CloseAll();
    // Last: the ownership channel is left, and the last process out of the content root
    // removes its shared objects.
    CloseDatabaseOwnership();
}

bool IsDatabaseOpen() { return GetDatabaseState().open.load(); }

void LoadIndex() {
    LoadScope scope;
    QDBLock lock(true);
    QDBDatabaseState& s = GetDatabaseState();
    QDBAssetIndex& index = GetAssetIndex();
    const Vex::String root = IndexFilePath(kRootIndex);
    if (!ReadIndexFile(index, root.c_str())) {
        if (Exists(root)) {
            // The unreadable file is kept aside; the backup must survive it.
            Vex::FileOps::Md(IndexFilePath("cache"));
            const Vex::String bad = IndexFilePath(kBadIndex);
            Unlink(bad);
            if (!Vex::FileOps::Rename(root, bad)) Unlink(root);
            SyncFolders();
        }
        RaiseRepairLevel(100);
        if (s.settings.rebuildAllowed) {
            if (!MigrateIndex()) RebuildIndex();
        } else {
            // Without a rebuild the index stays empty, but readers of the settings go on.
            SetIndexLoaded();
        }
    }
    if (index.productCheckTime == QDBAssetIndex::kProductRefreshPending) NotifyChange(kChangedProductRefresh);
}

void ReloadIndex() {
    // A close that gave up waiting for another process's ownership loads nothing: the index
    // is not this process's to read or write now.
    if (IsDatabaseClosing() && IsDatabaseOwnershipAttached() && !OwnsDatabase()) return;
    LoadScope scope;
    QDBLock lock(true);
    ClearIndex();
    LoadIndex();
}

void ClearIndex() {
    QDBAssetIndex& index = GetAssetIndex();
    index.Clear();
    GetDependencyTable().DeleteAll();
    GetAuthorTable().Clear();
    AssetArchiveList::ClearAll();
    QDBLog::Instance().ClearHistory();
    ResetThumbnailFetch();
}

void SetIndexLoaded() {
    ClearIndex();
    QDBAssetIndex& index = GetAssetIndex();
    index.loadedHere.store(1);
    index.ReleaseSettings();
    if (auto signal = GetAppStateHooks().signalIndexLoaded) signal();
}

bool MigrateIndex() {
    LoadScope scope;
    QDBAssetIndex& index = GetAssetIndex();
    const Vex::String cache = IndexFilePath(kCacheIndex);
    const Vex::String backup = IndexFilePath(kBackupIndex);
    if (ReadIndexFile(index, cache.c_str())) {
        RaiseRepairLevel(100);
        Unlink(backup);
        Vex::FileOps::Rename(cache, backup);
        SyncFolders();
    } else if (ReadIndexFile(index, backup.c_str())) {
        RaiseRepairLevel(100);
    } else {
        RaiseRepairLevel(100);
        return false;
    }
    // Editing folders made since the copy was written join it.
    KnownLocationKeys known;
    CollectKnownLocationKeys(known);
    const std::atomic<bool> cancel{false};
    ScanFolder(known, index, Vex::PString("editing"), "", 2, cancel);
    index.SortRecords();
    NoteIndexChanged(kChangedRecords);
    QDBThread_WriteDatabaseLocal();
    return true;
}

void RebuildIndex() {
    SetIndexLoaded();
    QDBAssetIndex& index = GetAssetIndex();
    KnownLocationKeys known;
    const std::atomic<bool> cancel{false};
    ScanArchiveRoot(known, Vex::PString("base"), cancel);
    for (const char* root : {"builtin\\1", "builtin\\2", "builtin\\3", "builtin\\4", "builtin\\rmx",
                             "builtin\\port_ardin", "builtin\\fellgate", "builtin\\copsewood"})
        ScanArchiveRoot(known, Vex::PString(root), cancel);
    ScanLocalFolders(known, Vex::PString("local"), cancel);
    ScanFolder(known, index, Vex::PString("editing"), "", 2, cancel);
    index.SortRecords();
    RaiseRepairLevel(100);
    NoteIndexChanged(kChangedRecords);
}

void QDBThread_WriteDatabaseLocal() {
    // Inside a load this thread's outer guard goes on using the index: it must stay owned.
    const bool yielding = t_loadDepth == 0 && OwnerHasRequester();
    QDBLock lock(yielding, kQDBLockWriter);
    QDBAssetIndex& index = GetAssetIndex();
    index.dirtyBits.store(0);
    const Vex::String root = IndexFilePath(kRootIndex);
    const Vex::String temp = IndexFilePath(kCacheIndex);
    Vex::FileOps::Md(IndexFilePath("cache"));
    Unlink(temp);
    if (WriteIndexFile(index, temp.c_str())) {
        // POSIX replaces the target in one step; the delete-then-rename is the fallback.
        bool renamed = Vex::FileOps::Replace(temp, root);
        if (!renamed) {
            if (Exists(root) && !Vex::FileOps::Unlink(root))
                LogMessage("QDBThread_WriteDatabaseLocal> Unlink(\"%s\") failed", root.c_str());
            renamed = Vex::FileOps::Rename(temp, root);
        }
        if (renamed) {
            // An empty index is a 0-byte file that the next start refuses: without the backup
            // it then rebuilds instead of restoring records deleted since.
            if (index.RecordCount() == 0) Unlink(IndexFilePath(kBackupIndex));
            SyncFolders();
            BumpChangeCounter();
            if (yielding) YieldOwnership();
            return;
        }
        LogMessage("QDBThread_WriteDatabaseLocal> Rename(\"%s\", \"%s\") failed", temp.c_str(), root.c_str());
    } else {
        LogMessage("QDBThread_WriteDatabaseLocal> gQdbAssetIndex.WriteDatabase(\"%s\" failed", temp.c_str());
        Unlink(temp);
        if (!HasFreeSpace(temp.c_str())) Vex::PostThreadMessage(ThreadRole::MainThreadId(), kMessageDiskFull, 0, 0);
    }
    NoteIndexChanged(kChangedRecords);
}

void InvalidateIndexFile() {
    const Vex::String root = IndexFilePath(kRootIndex);
    if (!Exists(root)) return;
    Unlink(IndexFilePath(kCacheIndex));
    const Vex::String backup = IndexFilePath(kBackupIndex);
    Unlink(backup);
    Vex::FileOps::Md(IndexFilePath("cache"));
    Vex::FileOps::Rename(root, backup);
    SyncFolders();
}

void NoteIndexChanged(uint32_t bits) {
    QDBAssetIndex& index = GetAssetIndex();
    const uint8_t mine = static_cast<uint8_t>(bits);
    if ((index.dirtyBits.load() & mine) != mine) {
        index.dirtyBits.fetch_or(mine);
        if (bits & kChangedRecords) InvalidateIndexFile();
    }
    RaiseChangeBits(bits);
}

uint8_t GetDirtyBits() { return GetAssetIndex().dirtyBits.load(); }

void RaiseRepairLevel(uint32_t level) {
    QDBLock lock(true);
    QDBAssetIndex& index = GetAssetIndex();
    if (index.repairLevel < level) {
        index.repairLevel = level;
        NoteIndexChanged(kChangedRepairLevel);
    }
}

void ClearRepairLevel(uint32_t level) {
    QDBLock lock(true);
    QDBAssetIndex& index = GetAssetIndex();
    if (level >= index.repairLevel) {
        index.repairLevel = 0;
        NoteIndexChanged(kChangedRepairLevel);
    }
}

void SetServerTime(uint64_t date) {
    QDBLock lock(true);
    QDBAssetIndex& index = GetAssetIndex();
    const uint64_t stored = index.loginDate;
    index.loginDate = date;
    if (date > stored && date - stored > kLoginDateStep) NoteIndexChanged(kChangedRecords);
    lock.Release();
    if (auto keep = GetAppStateHooks().keepLoginDate) keep(date);
}

void SetPatchList(const ACSChunkRef& list) {
    QDBLock lock(true);
    QDBAssetIndex& index = GetAssetIndex();
    if (!PatchListsDiffer(index.patchList, list)) return;
    ApplyPatchList(index, list);
    NoteIndexChanged(kChangedPatchList);
    ACSChunkRef copy = index.patchList;
    lock.Release();
    if (auto keep = GetAppStateHooks().keepPatchListCopy) keep(copy, false);
}

void RequestProductRefresh() {
    QDBLock lock(true);
    QDBAssetIndex& index = GetAssetIndex();
    if (index.productCheckTime == QDBAssetIndex::kProductRefreshPending) return;
    if (index.productCheckTime < 0) index.productCheckTime = QDBAssetIndex::kProductRefreshPending;
    NoteIndexChanged(kChangedRecords | kChangedProductRefresh);
}

// Stand-in: the platform layer has no free-space query yet, so every disk counts as having
// room and the full-disk message is never posted.
bool HasFreeSpace(const char* path) {
    constexpr uint64_t kNeeded = 50ull * 1024 * 1024;
    uint64_t free = 0;
    // A disk that cannot be asked is not reported as full.
    return !Vex::FileOps::GetFreeDiskBytes(path, free) || free >= kNeeded;
}

void NotifyChange(uint32_t bits) {
    if (DatabaseChangeCallback callback = GetDatabaseChangeCallback()) callback(bits);
}

void YieldOwnership() {
    GetAssetIndex().loadedHere.store(0);
    if (OwnsDatabase()) ReleaseDatabase();
}

uint8_t GetFlagB() { return GetAssetIndex().flagB; }

int32_t RecordCount() { return GetAssetIndex().RecordCount(); }
QDBAssetRecord* RecordAt(int32_t index) { return GetAssetIndex().RecordAt(index); }
QDBAssetRecord* FindRecord(const KUID& kuid) { return GetAssetIndex().FindRecord(kuid); }
void SortRecords() { GetAssetIndex().SortRecords(); }
