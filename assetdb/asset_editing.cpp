#include "assetdb/asset_editing.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "assetdb/archives/asset_archive_list.h"
#include "assetdb/asset_database.h"
#include "assetdb/asset_log_entry.h"
#include "assetdb/database_log/qdb_log.h"
#include "assetdb/folders/asset_folders.h"
#include "assetdb/folders/folder_transform.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/kuid_generator.h"
#include "assetdb/packages/package_names.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_refresh.h"
#include "core/files/file_helpers.h"
#include "core/kuid/kuid.h"
#include "core/log/korval_property.h"
#include "core/soup/soup_file.h"
#include "core/text/interface_text_db.h"
#include "core/text/text_helpers.h"
#include "vex/base/file_system.h"

namespace {

// The transform of opening: config as "config.txt", compiled textures left out.
constexpr uint32_t kOpenTransformFlags = 0;
// The transform of committing: config as "config.chump", textures converted. The commit's
// own flags are never handed on (its 4 is not the transform's 4).
constexpr uint32_t kCommitTransformFlags = 3;

// Folder trees deeper than this are refused by the file check.
constexpr int kMaxCheckDepth = 256;

void LogAsset(ResultsLog* log, int32_t severity, const char* key, const KUID& kuid) {
    if (log) AddAssetEntry(*log, severity, key, kuid);
}

void LogName(ResultsLog& log, const char* key, const char* parameter, const std::string& value) {
    ACSChunkRef parameters;
    parameters.SetString(Vex::PString(parameter), value.c_str());
    log.AddMessage(3, KorvalPropertyRef(), GetInterfaceText(Vex::PString(key)), &parameters);
}

// Deletes a folder tree; one that is already gone counts as deleted.
bool RemoveTree(const Vex::PString& root, const char* path) {
    if (!path || !*path) return true;
    if (!FileExistsAt(root, path)) return true;
    return DeleteFileOrFolder(root, path);
}

bool RemoveEditingFolder(const QDBAssetRecord& record) {
    Vex::PString root;
    Vex::String path;
    record.GetEditingFolder(root, path);
    return RemoveTree(root, path.c_str());
}

bool CheckFolderTree(const Vex::PString& rootName, const std::string& folder, ResultsLog& log, int depth) {
    std::vector<Vex::FindEntry> entries;
    const std::string pattern = folder + "/*";
    const bool listed = rootName.IsEmpty() ? Vex::FileOps::Find(pattern, entries)
                                           : Vex::FileOps::Find(rootName.View(), pattern, entries);
    if (!listed || depth > kMaxCheckDepth) {
        LogName(log, "$qdb_package_folder_err", "folder_path", folder);
        return false;
    }
    bool ok = true;
    for (const Vex::FindEntry& entry : entries) {
        if (entry.name == "." || entry.name == "..") continue;
        // A badly named file is judged on its extension as well: both entries are made.
        if (!IsValidPackageFileName(entry.name)) {
            LogName(log, "$qdb_package_file_bad_name", "file_name", entry.name);
            ok = false;
        }
        // Links are not followed, so a link to a folder is judged as a file.
        if (entry.isFolder && !entry.isLink) {
            if (!CheckFolderTree(rootName, folder + "/" + entry.name, log, depth + 1)) ok = false;
            continue;
        }
        if (!IsIgnoredPackageFile(entry.name) && !IsPackageFileExtension(entry.name)) {
            LogName(log, "$qdb_package_file_bad_ext", "file_name", entry.name);
            ok = false;
        }
    }
    return ok;
}

} // namespace

void OpenAsset(QDBAssetHandle& out, const KUID& kuid, bool forEdit, ResultsLog* log) {
    out = QDBAssetHandle();
    QDBLock lock(forEdit);
    QDBAssetRecord* record = FindRecord(kuid);
    if (!record) return;

    if (!forEdit) {
        if (record->localPath.empty() && record->archivePath.empty()) {
            LogAsset(log, 3, "$qdb_not_committed", kuid);
            return;
        }
        out = QDBAssetHandle(record, false);
        return;
    }
    if (!(record->privilegeFlags.Load() & kPrivPermitEdit)) {
        LogAsset(log, 3, "$qdb_edit_perm", kuid);
        return;
    }
    if (!record->editingPath.empty()) {
        out = QDBAssetHandle(record, true);
        return;
    }

    Vex::PString sourceRoot;
    Vex::String source;
    if (!record->localPath.empty()) record->GetLocalFolder(sourceRoot, source);
    else if (!record->archiveName.IsNull()) record->GetArchiveLocation(sourceRoot, source);

    if (!CreateEditingFolder(*record)) {
        LogAsset(log, 3, "$qdb_open_file_error", kuid);
        return;
    }
    if (!source.empty()) {
        Vex::PString editRoot;
        Vex::String editing;
        record->GetEditingFolder(editRoot, editing);
        ResultsLog transformLog;
        if (!TransformAssetFolder(sourceRoot, source.c_str(), editRoot, editing.c_str(),
                                  log ? *log : transformLog, kOpenTransformFlags)) {
            // The transform left the new folder empty; it goes with the record's note of it.
            RemoveTree(editRoot, editing.c_str());
            record->ClearEditingFolder();
            RefreshAssetRecord(*record);
            LogAsset(log, 3, "$qdb_copy_file_error", kuid);
            return;
        }
    }
    LogAsset(log, 4, "$qdb_log_openforedit_success", kuid);
    out = QDBAssetHandle(record, true);
}

bool QDBCommitAssetEdits(const QDBAssetHandle& handle, uint32_t flags, ResultsLog& log, bool& editingCopyLeft) {
    editingCopyLeft = false;
    if (!handle.IsValid() || !handle.IsEditing()) return false;
    QDBLock lock(true);
    QDBAssetRecord& record = *handle.GetRecord();
    const KUID kuid = record.kuid;
    if (!(record.privilegeFlags.Load() & kPrivPermitCommit)) {
        LogAsset(&log, 3, "$qdb_commit_perm", kuid);
        return false;
    }
    if (record.editingPath.empty()) {
        LogAsset(&log, 3, "$qdb_commit_open_for_edit", kuid);
        return false;
    }
    if (!record.archivePath.empty()) flags &= ~kCommitArchiveForm;

    // The config, KUID and file checks come before the loose folder is made, so a refused
    // commit leaves no empty folder behind.
    Vex::PString editRoot;
    Vex::String editing;
    record.GetEditingFolder(editRoot, editing);
    ACSChunkRef config;
    if (!LoadConfigFromFolder(editing.c_str(), editRoot, config)) {
        LogAsset(&log, 3, "$qdb_commit_missing_config", kuid);
        return false;
    }
    static const Vex::PString kuidTag("kuid");
    if (config.GetKUID(kuidTag, KUID::Null) != kuid) {
        LogAsset(&log, 3, "$qdb_commit_wrong_kuid", kuid);
        return false;
    }
    if (!(flags & kCommitSkipFileCheck) && !CheckFolderFiles(editRoot, editing.c_str(), log)) {
        LogAsset(&log, 3, "$qdb_commit_invalid_files", kuid);
        return false;
    }

    const bool madeLocalFolder = record.localPath.empty();
    if (madeLocalFolder && !CreateLocalFolder(record)) {
        LogAsset(&log, 3, "$qdb_commit_database_error", kuid);
        return false;
    }
    Vex::PString localRoot;
    Vex::String local;
    record.GetLocalFolder(localRoot, local);
    if (!TransformAssetFolder(editRoot, editing.c_str(), localRoot, local.c_str(), log, kCommitTransformFlags)) {
        if (madeLocalFolder) {
            // The folder made for this commit is still empty: it goes, and so does its note.
            RemoveTree(localRoot, local.c_str());
            record.ClearLocalFolder();
            NoteIndexChanged(kIndexChangedRecords);
        }
        LogAsset(&log, 3, "$qdb_commit_file_error", kuid);
        return false;
    }

    if (!RemoveTree(editRoot, editing.c_str())) editingCopyLeft = true;
    record.ClearEditingFolder();
    if (flags & kCommitArchiveForm) record.MoveLocalPathToArchiveForm();

    NoteIndexChanged(kIndexChangedRecords);
    if (!RefreshAssetRecord(record)) std::fputs("QDBCommitAssetEdits> unable to update asset info\n", stderr);
    RemoveFromAuthorSoup(kuid);
    SortRecords();
    // The spec registry holds no specs in this program, so there is none to drop.

    LogAsset(&log, 4, "$qdb_log_commit_success", kuid);
    // The handle now stands for the committed folder.
    const_cast<QDBAssetHandle&>(handle) = QDBAssetHandle(&record, false);
    return true;
}

bool RevertAsset(QDBAssetHandle handle, ResultsLog* log) {
    if (!handle.IsValid()) return false;
    QDBLock lock(true);
    QDBAssetRecord& record = *handle.GetRecord();
    if (record.editingPath.empty()) return false;
    const KUID kuid = record.kuid;

    // A working copy that cannot be deleted stays recorded, so it is not lost track of.
    if (!RemoveEditingFolder(record)) return false;
    record.ClearEditingFolder();
    NoteIndexChanged(kIndexChangedRecords);
    handle.Release();
    if (record.localPath.empty() && record.archivePath.empty()) QDBDeleteAsset(kuid, true, nullptr);

    LogAsset(log, 4, "$qdb_log_revert_success", kuid);
    return true;
}

bool QDBDeleteAsset(const KUID& kuid, bool removeRecord, ResultsLog* log) {
    QDBLock lock(true);
    QDBAssetRecord* record = FindRecord(kuid);
    if (!record) return false;

    uint8_t location = record->locationFlags.Load();
    if (!(location & kLocInArchiveKnown)) {
        location = static_cast<uint8_t>((location & ~kLocInArchive) | kLocInArchiveKnown |
                                        (IsKuidInArchive(kuid) ? kLocInArchive : 0));
        record->locationFlags.Store(location);
    }
    if (location & kLocInArchive) {
        LogAsset(log, 3, "$qdb_log_delete_err_archive", kuid);
        return false;
    }
    // The spec registry holds no specs in this program, so there is none to delete.

    // A folder that cannot be deleted stays recorded and the delete fails, so the record
    // never loses track of files still on disk.
    if (!record->editingPath.empty()) {
        if (!RemoveEditingFolder(*record)) return false;
        record->ClearEditingFolder();
        NoteIndexChanged(kIndexChangedRecords);
    }
    if (!record->localPath.empty()) {
        Vex::PString root;
        Vex::String path;
        record->GetLocalFolder(root, path);
        if (!RemoveTree(root, path.c_str())) return false;
        record->ClearLocalFolder();
        NoteIndexChanged(kIndexChangedRecords);
    }
    const bool builtIn = (record->statusFlags.Load() & kStatusBuiltIn) != 0;
    if (!record->archivePath.empty() && !builtIn) {
        if (!RemoveTree(record->archiveName, record->archivePath.c_str())) return false;
        record->ClearArchiveLocation();
        NoteIndexChanged(kIndexChangedRecords);
    }

    if (!removeRecord || builtIn || (record->locationFlags.Load() & kLocDownloadStation)) {
        if (!RefreshAssetRecord(*record)) std::fputs("QDBDeleteAsset> warning: unable to update asset info\n", stderr);
    } else {
        RemoveRecord(GetAssetIndex(), kuid);
        NoteIndexChanged(kIndexChangedRecords);
    }
    RemoveFromAuthorSoup(kuid);
    LogAsset(log, 4, "$qdb_log_delete_success", kuid);
    return true;
}

QDBAssetRecord* CreateAssetRecord(const KUID& requested, const Vex::String& name) {
    const KUID kuid = requested.IsNull() ? GenerateKuid() : requested;
    if (kuid.IsNull() || FindRecord(kuid)) return nullptr;

    auto record = std::make_unique<QDBAssetRecord>();
    record->kuid = kuid;
    record->kindTags = "?";
    record->name = name.empty() ? Vex::String("New Asset") : name;
    record->BuildSearchText();
    QDBAssetRecord* made = record.get();
    if (!GetAssetIndex().AddRecord(std::move(record))) return nullptr;
    // Flagged only now, so a refused create leaves the index file alone.
    NoteIndexChanged(kIndexChangedRecords);
    return made;
}

void CreateAsset(QDBAssetHandle& out, const KUID& requested, bool writeConfig, const Vex::String& name) {
    out = QDBAssetHandle();
    QDBLock lock(true);
    QDBAssetRecord* record = CreateAssetRecord(requested, name);
    if (!record) return;
    const KUID kuid = record->kuid;

    OpenAsset(out, kuid, true, nullptr);
    if (writeConfig && out.IsValid()) {
        static const Vex::PString kuidTag("kuid"), kind("kind");
        ACSChunkRef config;
        config.SetKUID(kuidTag, kuid);
        config.SetString(kind, "unknown");
        Vex::PString root;
        Vex::String folder;
        record->GetEditingFolder(root, folder);
        const Vex::String path = folder + "/config.txt";
        SaveSoupFile(config, root.IsNull() ? nullptr : root.c_str(), path.c_str());
    }

    Vex::PString text = GetInterfaceText(Vex::PString("$qdb_log_asset_created"));
    ReplaceFirstInPString("$(ASSET_KUID)", text, kuid.ToTagText().c_str());
    QDBLog::Instance().AddLine(&kuid, nullptr, text.c_str(), 0);
}

bool CheckFolderFiles(const Vex::PString& rootName, const char* folderPath, ResultsLog& log) {
    return CheckFolderTree(rootName, folderPath ? folderPath : "", log, 0);
}
