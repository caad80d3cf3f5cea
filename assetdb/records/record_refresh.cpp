#include "assetdb/records/record_refresh.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/packages/package_kuid_set.h"
#include "assetdb/packages/package_tables.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_from_config.h"
#include "assetdb/records/record_obsoletions.h"
#include "assetdb/records/validate_asset.h"
#include "assetdb/tables/dependency_table.h"
#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"
#include "vex/base/time.h"

namespace {

constexpr uint8_t kDependencyStatesKnown = kStatusMissingKnown | kStatusFaultyKnown;

QDBAssetRecord* FindIndexRecord(const KUID& kuid) {
    QDBIndexAccess* index = GetIndexAccess();
    return index ? index->FindRecord(kuid) : nullptr;
}

void SetNoDependencies(const KUID& kuid) {
    KUIDList none;
    GetDependencyTable().SetAssetDependencies(kuid, none);
}

// The folder validation looks at: the local folder, else the archive location.
bool ValidationFolder(const QDBAssetRecord& record, Vex::PString& root, Vex::String& path) {
    if (!record.localPath.empty()) {
        record.GetLocalFolder(root, path);
        return true;
    }
    if (!record.archivePath.empty()) {
        record.GetArchiveLocation(root, path);
        return true;
    }
    return false;
}

// `loaded` is the config the caller has just read from the record's folder, or null;
// `signature` the folder signature it took before reading, or 0; `scripts` whether that same
// look at the folder found scripts in it, or null to look now.
void RefreshFully(QDBAssetRecord& record, const ACSChunkRef* loaded, uint32_t signature, const bool* scripts) {
    QDBIndexAccess* index = GetIndexAccess();
    DropCachedRecordConfig(&record);
    // The config read a moment ago serves the obsoletions and dependencies below.
    if (loaded) CacheRecordConfig(&record, *loaded);
    RemoveObsoletions(record);
    if (index) AddObsoletions(*index, record);

    record.modifiedTime = record.localPath.empty() ? 0 : Vex::Time::TimeStamp();
    bool newlyInstalled = false;
    if (!record.statusFlags.Test(kStatusBuiltIn) && record.installedTime == 0) {
        record.installedTime = record.modifiedTime;
        newlyInstalled = true;
    }

    PackageKuidSet requiredSet;
    CollectRequiredKuids(record.kuid, GetCachedRecordConfig(&record), requiredSet);
    KUIDList required;
    requiredSet.AppendTo(required);
    GetDependencyTable().SetAssetDependencies(record.kuid, required);

    if (record.hasScripts) ClearLibraryCache();

    Vex::PString root;
    Vex::String folder;
    RecordFolderFacts facts;
    bool haveFacts = false;
    if (ValidationFolder(record, root, folder)) {
        ResultsLog log;
        const bool passed = ValidateAsset(root, folder.c_str(), log);
        record.statusFlags.Assign(kStatusFaulty, !passed);
        record.statusFlags.Assign(kStatusWarnings, log.GetWarningCount() > 0);
        // Without a signature from the caller, one walk of a local folder gives both the
        // scripts and the signature.
        haveFacts = !scripts && signature == 0 && ReadLocalFolderFacts(record, facts);
        if (haveFacts) scripts = &facts.hasScripts;
        const bool found = scripts ? *scripts : QDBAssetRecord::FolderHasScripts(root, folder.c_str());
        // Compiled script libraries built from the old scripts must not outlive them.
        if (!newlyInstalled && found) ClearLibraryCache();
        record.hasScripts = found ? 1 : 0;
    } else {
        record.hasScripts = 0;
    }

    record.BuildSearchText();
    // The signature taken before the config was read: a change made to the folder while the
    // refresh ran then shows at the next rescan.
    record.folderSignature = signature != 0 ? signature : haveFacts ? facts.signature : RecordFolderSignature(record);
    if (index) index->NoteIndexChanged(kIndexChangedRecords);
}

// Drops the computed dependency states of the record and then, depth first in the table's
// order, of every asset that requires it and still has states of its own. The walk keeps its
// own stack, so long chains of dependents cannot exhaust the thread's.
void DropDependentStates(QDBAssetRecord& start) {
    struct Frame {
        std::vector<KUID> dependents;
        size_t next = 0;
    };
    QDBDependencyTable& table = GetDependencyTable();
    std::unordered_set<const QDBAssetRecord*> visited;
    std::vector<Frame> stack;
    auto enter = [&](QDBAssetRecord& record) {
        visited.insert(&record);
        if (record.statusFlags.Test(kDependencyStatesKnown)) record.DropDependencyStates();
        KUIDList dependents;
        table.CollectDependents(record.kuid, dependents);
        Frame frame;
        for (const KUID& k : dependents) frame.dependents.push_back(k);
        stack.push_back(std::move(frame));
    };
    enter(start);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        QDBAssetRecord* descend = nullptr;
        while (frame.next < frame.dependents.size()) {
            QDBAssetRecord* dependent = FindIndexRecord(frame.dependents[frame.next++]);
            if (dependent && !visited.count(dependent) && dependent->statusFlags.Test(kDependencyStatesKnown)) {
                descend = dependent;
                break;
            }
        }
        if (descend) {
            enter(*descend);
        } else {
            stack.pop_back();
        }
    }
}

// An archive root cannot be looked into here, so nothing inside it can be seen to exist;
// its locations are kept rather than dropped.
bool ArchiveLocationGone(const QDBAssetRecord& record) {
    if (record.archivePath.empty()) return false;
    OpenedResourceDatabase opened;
    OpenResourceDatabase(record.archiveName.c_str(), opened);
    bool gone = false;
    if (opened.ok && !(!record.archiveName.IsEmpty() && Vex::FileOps::IsArchiveRoot(record.archiveName.View()))) {
        gone = !FileExistsAt(record.archiveName, record.archivePath.c_str());
    }
    ReleaseResourceDatabase(opened.database);
    return gone;
}

bool FolderGone(const Vex::String& relative, void (QDBAssetRecord::*get)(Vex::PString&, Vex::String&) const,
                const QDBAssetRecord& record) {
    if (relative.empty()) return false;
    Vex::PString root;
    Vex::String path;
    (record.*get)(root, path);
    return !FileExistsAt(root, path.c_str());
}

} // namespace

void ClearLibraryCache() {
    const char* dataPath = GetDataPath();
    if (!dataPath || !*dataPath) return;
    Vex::FilePath path(dataPath);
    path.AddPath("cache").AddPath("libraries");
    if (!path.IsValid()) return;
    DeleteFileOrFolder(Vex::PString(), path.c_str());
    MakeFolder(Vex::PString(), path.c_str());
}

void RefreshRecord(QDBAssetRecord& record, bool full) {
    if (full) RefreshFully(record, nullptr, 0, nullptr);
    DropDependentStates(record);
}

bool RefreshAssetRecord(QDBAssetRecord& record) {
    if (ArchiveLocationGone(record)) record.ClearArchiveLocation();
    if (FolderGone(record.localPath, &QDBAssetRecord::GetLocalFolder, record)) record.ClearLocalFolder();
    if (FolderGone(record.editingPath, &QDBAssetRecord::GetEditingFolder, record)) record.ClearEditingFolder();

    const uint32_t oldSignature = record.folderSignature;
    // A local folder is listed once for its signature, size and scripts.
    RecordFolderFacts facts;
    const bool haveFacts = ReadLocalFolderFacts(record, facts);
    const uint32_t signature = haveFacts ? facts.signature : RecordFolderSignature(record);
    if (signature != 0 && signature == record.folderSignature) return true;
    if (signature != 0) record.folderSignature = signature;

    if (QDBIndexAccess* index = GetIndexAccess()) index->RaiseGeneration();
    record.sizeOnDisk = -1;

    if (!record.HasAnyLocation()) {
        SetNoDependencies(record.kuid);
        return true;
    }
    const bool mixed = !record.editingPath.empty() && (!record.localPath.empty() || record.HasArchiveLocation());
    ACSChunkRef config;
    if (mixed || !LoadRecordConfig(record, config)) {
        // The old signature stays, so the next rescan tries this asset again.
        record.folderSignature = oldSignature;
        return false;
    }
    // The fill measures the folder only while the size is unknown.
    if (haveFacts) record.sizeOnDisk = facts.size;
    if (!FillRecordFromConfig(config, record, false)) {
        record.sizeOnDisk = -1;
        record.folderSignature = oldSignature;
        return false;
    }
    RefreshFully(record, &config, signature, haveFacts ? &facts.hasScripts : nullptr);
    DropDependentStates(record);
    return true;
}

bool AddOrMergeRecord(QDBAssetIndex& index, const QDBAssetRecord& incoming) {
    if (incoming.kuid.IsNull()) return false;
    if (QDBAssetRecord* existing = index.FindRecord(incoming.kuid)) {
        bool locationChanged = false;
        if (!QDBAssetRecord::MergeInto(incoming, *existing, locationChanged)) return false;
        if (locationChanged) RefreshAssetRecord(*existing);
        return true;
    }
    auto copy = std::make_unique<QDBAssetRecord>(incoming);
    QDBAssetRecord* added = copy.get();
    if (!index.AddRecord(std::move(copy))) return false;
    added->BuildSearchText();
    RefreshRecord(*added, true);
    return true;
}

void RemoveRecord(QDBAssetIndex& index, const KUID& kuid) {
    QDBAssetRecord* record = index.FindRecord(kuid);
    if (!record) return;
    try {
        RemoveObsoletions(*record);
    } catch (...) {
        // The record goes whatever its map entries did.
    }
    SetNoDependencies(kuid);
    DropCachedRecordConfig(record);
    index.EraseRecord(kuid);
}
