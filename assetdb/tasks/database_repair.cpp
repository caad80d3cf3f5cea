/*
 * Repairs the asset database in steps that go deeper with the level: caches are emptied, recorded
 * locations checked, folders rescanned, changed records read again, and then the obsolete maps,
 * dependency table and dependency states rebuilt. RepairDatabase runs these in a fixed order,
 * because later steps work from the records that earlier ones corrected. The per-record steps walk
 * a snapshot of KUIDs and take the exclusive lock once per record, so each looks its record up
 * again and returns false if it is gone. An abort skips the remaining steps but still closes the
 * log entry.
 */
#include "assetdb/asset_log_entry.h"
#include "assetdb/tasks/database_repair.h"

#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/asset_database.h"
#include "assetdb/database_log/qdb_log.h"
#include "assetdb/database_state.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/packages/package_kuid_set.h"
#include "assetdb/packages/package_tables.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_from_config.h"
#include "assetdb/records/record_obsoletions.h"
#include "assetdb/records/record_refresh.h"
#include "assetdb/scans/folder_scans.h"
#include "assetdb/tables/dependency_table.h"
#include "assetdb/tasks/qdb_task.h"
#include "core/files/file_helpers.h"
#include "core/log/korval_property.h"
#include "core/text/interface_text_db.h"
#include "net/download/download_cache.h"
#include "net/station/download_station.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"

namespace {

Vex::PString Text(const char* key) { return GetInterfaceText(Vex::PString(key)); }

// The KUIDs of every record, taken under the exclusive lock at the start of a loop.
std::vector<KUID> SnapshotKuids() {
    QDBLock lock(true);
    // KUIDs are kept rather than record pointers, because the lock ends with this function and
    // records may be gone by the time a step runs.
    std::vector<KUID> kuids;
    const int32_t count = RecordCount();
    kuids.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        if (const QDBAssetRecord* record = RecordAt(i)) kuids.push_back(record->kuid);
    }
    return kuids;
}

// Calls step(index, kuid) for every KUID of the snapshot, reporting progress after each; an
// empty index still gives one call at index 0 with the null KUID, so steps that empty a
// table at index 0 do so. False when the abort byte ended the loop.
template <typename Step>
bool ForEachRecord(QDBTask& task, float base, float span, Step&& step) {
    const std::vector<KUID> kuids = SnapshotKuids();
    const size_t count = kuids.empty() ? 1 : kuids.size();
    for (size_t i = 0; i < count; ++i) {
        // Tested between steps only, so a step that has begun is always finished.
        if (task.abort.load()) return false;
        step(static_cast<int32_t>(i), i < kuids.size() ? kuids[i] : KUID());
        // With base 0.1, span 0.25 and four records, the first step ends at 0.1625 and the last at
        // 0.35.
        task.SetProgress(base + span * static_cast<float>(i + 1) / static_cast<float>(count));
    }
    // Tested once more, since an abort raised during the last step would otherwise count as a full
    // pass.
    return !task.abort.load();
}

// A file of that name inside the folder of the root (the plain file system for a null root).
bool FolderHoldsFile(const Vex::PString& root, const Vex::String& folder, const char* name) {
    Vex::FilePath path(folder.c_str());
    path.AddPath(name);
    return path.IsValid() && FileExistsAt(root, path.c_str());
}

void AddAssetEntry(QDBTask& log, int32_t severity, const char* key, const KUID& kuid) {
    ::AddAssetEntry(log, severity, key, kuid, Vex::PString("AssetID"));
}

void RescanFolders(QDBTask& task, bool quick) {
    static const char* const kArchiveRoots[] = {
        "base", "builtin\\1", "builtin\\2", "builtin\\3", "builtin\\4", "builtin\\rmx",
        "builtin\\port_ardin", "builtin\\fellgate", "builtin\\copsewood"};
    // Collected once and handed to every scan below, after the location check has already dropped
    // the folders that no longer exist.
    KnownLocationKeys known;
    CollectKnownLocationKeys(known);
    for (const char* root : kArchiveRoots) {
        if (task.abort.load()) return;
        ScanArchiveRoot(known, Vex::PString(root), task.abort);
    }
    // A quick repair ends after the archive roots; the local and editing folders are scanned only
    // in a full one.
    if (quick || task.abort.load()) return;
    ScanLocalFolders(known, Vex::PString("local"), task.abort);
    if (task.abort.load()) return;
    ScanFolder(known, GetAssetIndex(), Vex::PString("editing"), "", kScanEditingFolder, task.abort);
}

// The first occurrence of the placeholder replaced by the number.
void ReplaceFirst(Vex::String& text, std::string_view placeholder, int32_t value) {
    // A text without the placeholder is left as it is.
    const size_t at = text.find(placeholder);
    if (at != Vex::String::npos) text.replace(at, placeholder.size(), std::to_string(value));
}

} // namespace

bool RepairCheckLocations(const KUID& kuid, bool quick) {
    QDBLock lock(true);
    QDBAssetRecord* record = FindRecord(kuid);
    if (!record) return false;
    // A quick repair looks only at built-in assets; skipping the others still counts as success,
    // as false means that the record does not exist.
    if (quick && !record->statusFlags.Test(kStatusBuiltIn)) return true;
    Vex::PString root;
    Vex::String path;
    if (!record->archivePath.empty()) {
        record->GetArchiveLocation(root, path);
        // Stays open until the end of the block, so both file checks below run against the opened
        // root.
        OpenedRoot opened(root);
        // A root that cannot be opened (for example a full archive cache) says nothing about
        // the asset, so its location is kept.
        if (opened.Ok() && !FolderHoldsFile(root, path, "config.chump") && !FolderHoldsFile(root, path, "config.txt"))
            record->ClearArchiveLocation();
    }
    if (!record->localPath.empty()) {
        record->GetLocalFolder(root, path);
        // Unlike an archive, a local folder needs config.chump; config.txt alone does not keep the
        // location.
        if (!FolderHoldsFile(root, path, "config.chump")) record->ClearLocalFolder();
    }
    if (!record->editingPath.empty()) {
        // Checked by path on the plain file system, without the root. A folder tree without files
        // counts as gone, but no particular file is required.
        record->GetEditingFolder(root, path);
        if (!Vex::FileOps::Exists(path.c_str()) || !FolderTreeHasFiles(nullptr, path.c_str()))
            record->ClearEditingFolder();
    }
    return true;
}

bool RepairCheckRecord(int32_t* changeCounter, const KUID& kuid, QDBTask& log, bool quick) {
    QDBLock lock(true);
    QDBAssetRecord* record = FindRecord(kuid);
    if (!record) return false;
    // A quick repair also leaves out built-in assets that have a local folder.
    if (quick && (!record->statusFlags.Test(kStatusBuiltIn) || !record->localPath.empty())) return true;

    // Read before the signature is overwritten below, because the severity of the message depends
    // on the old value.
    const bool hadSignature = record->folderSignature != 0;
    // An equal non-zero signature means that nothing changed and ends the check. Zero gives
    // nothing to compare, so the stored signature is kept and the record is always read again.
    const uint32_t signature = RecordFolderSignature(*record);
    if (signature != 0) {
        if (signature == record->folderSignature) return true;
        record->folderSignature = signature;
        NoteIndexChanged(kChangedRecords);
    }
    // Cleared up front and set again only if reading fails, so a repaired asset loses the mark.
    record->statusFlags.Clear(kStatusFaulty);
    GetAssetIndex().RaiseGeneration();
    record->sizeOnDisk = -1;
    // Without a location there is no config to load, and that is not reported as damage.
    if (!record->HasAnyLocation()) return true;

    ACSChunkRef config;
    const bool loaded = LoadRecordConfig(*record, config);
    // A config that cannot be loaded and one that cannot be applied to the record both end in the
    // damaged branch.
    if (loaded && FillRecordFromConfig(config, *record, false)) {
        CacheRecordConfig(record, config);
        RefreshRecord(*record, true);
        // With a counter, changes are only counted and the caller reports the sum; without one,
        // each asset gets its own message.
        if (changeCounter) {
            ++*changeCounter;
        } else {
            // An asset met for the first time is news; one that changed behind the index's
            // back is an error the user must hear of.
            AddAssetEntry(log, hadSignature ? 3 : 1, "$qdbtask_repair_changed", kuid);
        }
    } else {
        // Reported with or without a counter, and not included in the count.
        record->statusFlags.Set(kStatusFaulty);
        AddAssetEntry(log, 3, "$qdbtask_repair_damaged", kuid);
    }
    return true;
}

bool RepairRebuildObsolete(int32_t index, const KUID& kuid) {
    QDBLock lock(true);
    QDBAssetIndex& assets = GetAssetIndex();
    // The pass must start at index 0 and use it once, or old entries would stay or new ones be
    // lost. Clearing comes before the lookup, so it happens even for the null KUID of an empty
    // index or a first record that is gone.
    if (index == 0) {
        assets.Replacements().Clear();
        assets.ObsoleteKuids().Clear();
        assets.RaiseGeneration();
        NoteIndexChanged(kChangedRecords);
    }
    QDBAssetRecord* record = FindRecord(kuid);
    if (!record) return false;
    AddObsoletions(assets, *record);
    return true;
}

bool RepairRebuildDependencies(int32_t index, const KUID& kuid) {
    QDBLock lock(true);
    QDBDependencyTable& table = GetDependencyTable();
    if (index == 0) {
        // Emptied before the first record is looked up, as in the obsolete pass; the following
        // calls only add to the table.
        table.DeleteAll();
        NoteIndexChanged(kChangedRecords | kChangedDependencyStates);
    }
    QDBAssetRecord* record = FindRecord(kuid);
    if (!record) return false;
    // Cleared for every record, including those without a location, which get no entry in the
    // rebuilt table.
    record->statusFlags.Clear(kStatusMissingDeps | kStatusMissingKnown | kStatusFaultyDeps | kStatusFaultyKnown);
    if (record->HasAnyLocation()) {
        PackageKuidSet requiredSet;
        CollectRequiredKuids(record->kuid, GetCachedRecordConfig(record), requiredSet);
        KUIDList required;
        requiredSet.AppendTo(required);
        table.SetAssetDependencies(record->kuid, required);
    }
    return true;
}

bool RepairRecomputeDependencyStates(const KUID& kuid) {
    QDBLock lock(true);
    QDBAssetRecord* record = FindRecord(kuid);
    if (!record) return false;
    record->DropDependencyStates();
    // The results are not used; both calls are made to work the states out again after the drop.
    record->HasMissingDependencies();
    record->HasFaultyDependencies();
    NoteIndexChanged(kChangedDependencyStates);
    return true;
}

void RepairResetDownloadStation() {
    QDBLock lock(true);
    const int32_t count = RecordCount();
    for (int32_t i = 0; i < count; ++i) {
        // One lock covers the whole loop, so no snapshot is needed here. The flags are cleared
        // before Init, so that clearing cannot undo any it sets.
        if (QDBAssetRecord* record = RecordAt(i)) record->locationFlags.Clear(kLocDownloadStation);
    }
    NoteIndexChanged(kChangedRecords);
    QDBDownloadStation::Init(GetDatabaseState().settings.downloadStationPolling != 0);
}

void RepairDatabase(QDBTask& task, int32_t level, bool summary) {
    // Quick mode narrows the location, folder and record checks; the deeper steps below depend on
    // the level alone.
    const bool quick = level <= kRepairPatcher;
    task.SetTitle(Text("$qdbtask_repair_title"));
    QDBLog& databaseLog = QDBLog::Instance();
    QDBLogEntry* entry = databaseLog.BeginTaskEntry(Text("$qdb_log_repair_start").c_str(), &task);

    // Each step runs only while the abort byte is clear; an abort goes straight to the end.
    auto go = [&task] { return !task.abort.load(); };
    if (go()) {
        task.SetStatusText(Text("$qdbtask_repair_erasing"));
        ClearLibraryCache();
        if (HasDownloadManager()) ClearDownloadCache();
        {
            // The inner block limits the lock to the author reset, so it is not held while the
            // caches are cleared or the later steps run.
            QDBLock lock(true);
            QDBAssetIndex& assets = GetAssetIndex();
            assets.authorAssets.Reset();
            assets.RaiseGeneration();
            NoteIndexChanged(kChangedAuthorAssets);
        }
        task.SetProgress(0.1f);
    }
    bool ok = go();
    if (ok && level >= kRepairPatcher) {
        task.SetStatusText(Text("$qdbtask_repair_deletes"));
        // Stale locations go before the rescan, so the scan starts from locations that were just
        // checked.
        ok = ForEachRecord(task, 0.1f, 0.25f, [quick](int32_t, const KUID& k) { RepairCheckLocations(k, quick); });
        if (ok) {
            task.SetStatusText(Text("$qdbtask_repair_adds"));
            RescanFolders(task, quick);
            task.SetProgress(0.5f);
            ok = go();
        }
        int32_t changed = 0;
        if (ok) {
            task.SetStatusText(Text("$qdbtask_repair_changes"));
            // A summary run counts changes for one closing message; otherwise the null counter
            // makes each change a message of its own.
            int32_t* counter = summary ? &changed : nullptr;
            ok = ForEachRecord(task, 0.5f, 0.35f, [&](int32_t, const KUID& k) { RepairCheckRecord(counter, k, task, quick); });
        }
        if (ok && summary) {
            task.AddMessage(1, KorvalPropertyRef(), Text("$qdbtask_repair_patch_summary"),
                            NamedParameters{{"count", Vex::String(std::to_string(changed))}});
        }
    }
    if (ok && level >= kRepairExtended) {
        task.SetStatusText(Text("$qdbtask_repair_obsolete"));
        // Each pass empties its table at the first record, so an abort can leave it partly filled.
        // The repair level is then not cleared.
        ok = ForEachRecord(task, 0.85f, 0.1f, [](int32_t i, const KUID& k) { RepairRebuildObsolete(i, k); });
        if (ok) {
            task.SetStatusText(Text("$qdbtask_repair_depend"));
            ok = ForEachRecord(task, 0.95f, 0.05f, [](int32_t i, const KUID& k) { RepairRebuildDependencies(i, k); });
        }
    }
    if (ok && level >= kRepairNormal) {
        task.SetStatusText(Text("$qdbtask_repair_depend"));
        // A separate pass after the dependency rebuild, so no state is worked out from a table
        // that is still being filled.
        ok = ForEachRecord(task, 0.95f, 0.05f, [](int32_t, const KUID& k) { RepairRecomputeDependencyStates(k); });
    }
    if (ok && level >= kRepairExtended) RepairResetDownloadStation();
    // Reached with ok set only when no step was aborted. A summary run leaves the level as it was.
    if (ok && !summary) ClearRepairLevel(static_cast<uint32_t>(level));

    // Also runs after an abort, so an entry that was opened is closed with the warnings and errors
    // counted so far.
    if (entry) {
        Vex::String text(Text("$qdb_log_repair_end").View());
        ReplaceFirst(text, "$(WARN_COUNT)", task.GetWarningCount());
        ReplaceFirst(text, "$(ERROR_COUNT)", task.GetErrorCount());
        databaseLog.UpdateEntry(entry, text.c_str(), QDBLog::kKeepSeverity);
        databaseLog.CloseEntry(entry);
    }
}
