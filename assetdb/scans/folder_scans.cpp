#include "assetdb/scans/folder_scans.h"

#include <optional>
#include <string>
#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/asset_database.h"
#include "assetdb/folders/asset_paths.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_from_config.h"
#include "assetdb/records/record_refresh.h"
#include "core/files/file_helpers.h"
#include "vex/base/ascii.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"
#include "vex/base/string.h"

namespace {

// A root opened through the archive cache while a scan uses it.
Vex::String JoinFolder(const Vex::String& folder, std::string_view name) {
    Vex::String out(folder);
    if (!out.empty()) out += '\\';
    out += name;
    return out;
}

// Out of the scan's way: to "trash" under the folder's own name when that is free, else
// under "unknown" and random characters. A folder that cannot be moved (a read-only root,
// an archive) stays where it is.
void MoveToTrash(const Vex::PString& rootName, const Vex::String& folder) {
    static const Vex::PString kTrash("trash");
    const std::string name = Vex::FilePath(folder).GetFileName();
    Vex::FilePath target;
    if (!CreateTemporaryFilePath(kTrash, "", "unknown", nullptr, name.c_str(), target)) return;
    // The free name is held by an empty folder, which must go before the move can take it.
    DeleteFileOrFolder(kTrash, target.c_str());
    RenameFileAcross(rootName, folder.c_str(), kTrash, target.c_str());
}

void SetAside(const Vex::PString& rootName, const std::string& rootFolder, const Vex::String& folder) {
    Vex::FilePath full(rootFolder);
    full.AddPath(folder);
    if (!full.IsValid()) return;
    if (FolderTreeHasFiles(nullptr, full.c_str())) {
        MoveToTrash(rootName, folder);
    } else {
        DeleteFileOrFolder(rootName, folder.c_str());
    }
}

// Stored paths may come from an older index in another spelling (the other separator,
// another letter case). When the record of the KUID already holds this very folder, the
// incoming record takes its spelling, so the merge sees one location instead of two
// conflicting ones and the asset is not set aside as unknown.
void AdoptStoredSpelling(const QDBAssetRecord& existing, QDBAssetRecord& incoming) {
    const char* dataPath = GetDataPath();
    auto same = [&](const Vex::String& stored, const Vex::String& scanned) {
        return !stored.empty() && !scanned.empty() && stored != scanned &&
               CanonicalRelativePath(stored, dataPath) == scanned;
    };
    if (same(existing.localPath, incoming.localPath)) incoming.localPath = existing.localPath;
    if (same(existing.editingPath, incoming.editingPath)) incoming.editingPath = existing.editingPath;
    if (!existing.archivePath.empty() && !incoming.archivePath.empty() &&
        Vex::AsciiEqualsNoCase(existing.archiveName.View(), incoming.archiveName.View())) {
        const std::optional<std::string> rootFolder =
            Vex::FileOps::ResolveRooted(incoming.archiveName.View(), "", false);
        if (rootFolder && existing.archivePath != incoming.archivePath &&
            CanonicalRelativePath(existing.archivePath, *rootFolder) == incoming.archivePath) {
            incoming.archiveName = existing.archiveName;
            incoming.archivePath = existing.archivePath;
        }
    }
}

} // namespace

void CollectKnownLocationKeys(KnownLocationKeys& known) {
    QDBLock lock(false);
    QDBAssetIndex& index = GetAssetIndex();
    for (int32_t i = index.RecordCount() - 1; i >= 0; --i) {
        if (const QDBAssetRecord* record = index.RecordAt(i)) AddRecordLocationKeys(*record, known);
    }
}

void ScanFolder(KnownLocationKeys& known, QDBAssetIndex& index, const Vex::PString& rootName,
                const char* folderPath, int kind, const std::atomic<bool>& cancel) {
    if (cancel.load()) return;
    const OpenedRoot root(rootName);
    if (!root.Ok() || !root.Database()) return;
    const std::optional<std::string> rootFolder = Vex::FileOps::ResolveRooted(rootName.View(), "", false);
    if (!rootFolder) return;
    // The folder as spelled on disk, so that the keys and the paths stored below match the
    // ones a record of the same folder holds.
    const Vex::String folder = CanonicalRelativePath(folderPath ? folderPath : "", *rootFolder);
    Vex::FilePath pattern(folder);
    pattern.AddPath("*");
    std::vector<Vex::FindEntry> entries;
    if (!pattern.IsValid() || !Vex::FileOps::Find(rootName.View(), pattern.View(), entries)) return;

    std::vector<Vex::String> unknown;
    for (const Vex::FindEntry& e : entries) {
        if (cancel.load()) return;
        if (!e.isFolder || e.isLink || IsDotEntry(e.name.c_str())) continue;
        Vex::String path = JoinFolder(folder, e.name);
        if (known.count(MakeLocationKey(rootName, path)) == 0) unknown.push_back(std::move(path));
    }
    for (const Vex::String& path : unknown) {
        if (cancel.load()) return;
        if (AddAssetFromFolder(path.c_str(), rootName, index, kind)) {
            known.insert(MakeLocationKey(rootName, path));
        } else {
            SetAside(rootName, *rootFolder, path);
        }
    }
}

void ScanLocalFolders(KnownLocationKeys& known, const Vex::PString& rootName, const std::atomic<bool>& cancel) {
    const OpenedRoot root(rootName);
    if (!root.Ok() || !root.Database()) return;
    QDBAssetIndex& index = GetAssetIndex();
    for (int i = 0; i < 256 && !cancel.load(); ++i) {
        const Vex::String hash = Vex::String::Format("hash-%02X", i);
        if (Vex::FileOps::GetEntryType(Vex::FileOps::ResolveRooted(rootName.View(), hash, false).value_or(""), false) !=
            Vex::FileOps::EntryType::Folder) {
            continue;
        }
        ScanFolder(known, index, rootName, hash.c_str(), kScanLocalFolder, cancel);
    }
}

void ScanArchiveRoot(KnownLocationKeys& known, const Vex::PString& rootName, const std::atomic<bool>& cancel) {
    const OpenedRoot root(rootName);
    if (!root.Ok() || !root.Database()) return;
    ScanFolder(known, GetAssetIndex(), rootName, "", kScanArchiveFolder, cancel);
}

bool AddAssetFromFolder(const char* folderPath, const Vex::PString& rootName, QDBAssetIndex& index, int kind) {
    if (!folderPath || !*folderPath) return false;
    QDBAssetRecord record;
    const Vex::String folder = CanonicalRelativePath(folderPath);
    switch (kind) {
    case kScanArchiveFolder:
        record.archivePath = folder;
        record.archiveName = rootName;
        record.locationFlags.Set(kLocArchiveRoot);
        record.statusFlags.Set(kStatusBuiltIn);
        break;
    case kScanLocalFolder:
        record.localPath = CanonicalRelativePath(JoinFolder(Vex::String(rootName.View()), folder), GetDataPath());
        break;
    case kScanEditingFolder:
        record.editingPath = CanonicalRelativePath(JoinFolder(Vex::String(rootName.View()), folder), GetDataPath());
        break;
    default:
        return false;
    }
    // A local folder is listed once up front: the listing gives the size the fill would
    // measure, and answers the look-up of a missing "config.chump" without another read.
    RecordFolderFacts facts;
    if (kind == kScanLocalFolder && ReadLocalFolderFacts(record, facts)) record.sizeOnDisk = facts.size;
    ACSChunkRef config;
    if (!LoadRecordConfig(record, config) || !FillRecordFromConfig(config, record, true)) return false;

    QDBLock lock(true);
    const QDBAssetRecord* existing = index.FindRecord(record.kuid);
    if (existing) AdoptStoredSpelling(*existing, record);
    if (!AddOrMergeRecord(index, record)) return false;
    QDBAssetRecord* stored = index.FindRecord(record.kuid);
    if (!stored) return false;
    // A new record was refreshed fully just now, its signature taken from the folder; only a
    // merged one can hold a signature of an older state of its folder.
    if (existing && RecordFolderSignature(*stored) != stored->folderSignature) {
        stored->statusFlags.Set(kStatusFaulty);
        RefreshRecord(*stored, false);
        RaiseRepairLevel(stored->statusFlags.Test(kStatusBuiltIn) ? 50 : 100);
    }
    return true;
}
