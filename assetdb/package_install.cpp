/*
 * Turns package files and folder trees into installed assets. A package's entries go to
 * InstallAsset one by one, while a folder is first made into an entry of the same form, so both
 * sources share one path from there. InstallAsset opens or creates the asset for editing, and
 * WriteAndCommit then writes the files and the config, commits if asked and stamps the record. An
 * asset that is already installed is not committed but left open for edit with the new content.
 * Failures come back as a null KUID or a zero count, mostly with a log entry, so that the
 * remaining entries or folders still get their turn.
 */
#include "assetdb/asset_log_entry.h"
#include "assetdb/package_install.h"

#include <exception>
#include <string>

#include "assetdb/asset_editing.h"
#include "assetdb/asset_queries.h"
#include "assetdb/packages/content_checksum.h"
#include "assetdb/packages/files_tree.h"
#include "assetdb/packages/package_kuid_set.h"
#include "assetdb/packages/package_tables.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/records/asset_handle.h"
#include "assetdb/records/asset_info.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/index_access.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_from_config.h"
#include "assetdb/records/record_refresh.h"
#include "core/files/file_helpers.h"
#include "core/log/korval_property.h"
#include "core/soup/kuid_collection.h"
#include "core/soup/soup_file.h"
#include "core/text/interface_text_db.h"
#include "vex/base/ascii.h"
#include "vex/base/file_system.h"
#include "vex/base/path.h"
#include "vex/base/time.h"

// The extern declarations in the header give these constants external linkage; without them, const
// would keep them local to this file.
const char kCdpNotValid[] = "Content could not be read, as the file is not a valid CDP";
const char kCdpDamaged[] = "Content could not be read, as the CDP file is damaged";
const char kCdpNewerVersion[] = "This content requires a newer Korval version";

namespace {

// Folder trees deeper than this are not walked.
constexpr int kMaxTreeDepth = 256;

struct Names {
    Vex::PString assets{"assets"};
    Vex::PString contentsTable{"contents-table"};
    Vex::PString kind{"kind"};
    Vex::PString packageVersion{"package-version"};
    Vex::PString files{"files"};
    Vex::PString dsid{"dsid"};
    Vex::PString compression{"compression"};
    Vex::PString folderIcon{"folder-icon"};
    Vex::PString cache{".cache"};
    Vex::PString kuid{"kuid"};
    Vex::PString kuidTable{"kuid-table"};
    Vex::PString build{"korval-build"};
    Vex::PString assetFilename{"asset-filename"};
    Vex::PString filePath{"file_path"};
};

// Built on the first call and shared from then on, so the key strings are not made anew for each
// lookup.
const Names& N() {
    static const Names names;
    return names;
}

void LogPath(ResultsLog& log, int32_t severity, const char* key, const char* path) {
    ACSChunkRef parameters;
    parameters.SetString(N().filePath, path);
    log.AddMessage(severity, KorvalPropertyRef(), GetInterfaceText(Vex::PString(key)), &parameters);
}

// "korval-build" counts in hundredths, 2.5 being 250.
bool BuiltBefore250(const ACSChunkRef& config) {
    // The added 0.005 rounds to the nearest hundredth before the cut to an integer: 2.3 is stored
    // slightly below its value and would otherwise become 229 instead of 230. A config without the
    // value reads as 0 and counts as an old build.
    const float value = config.GetFloat(N().build, 0.0f);
    return static_cast<int32_t>((value + 0.005f) * 100.0f) < 250;
}

// A table child's number as "%d" reads it: leading blanks, a sign, digits; -1 without any.
int64_t NumberOfName(const char* name) {
    const char* p = name;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    // Either sign is stepped over, but only "-" sets the flag.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!Vex::AsciiIsDigit(*p)) return -1;
    int64_t value = 0;
    // Reading stops at the first non-digit, so "12abc" gives 12. The clamp inside the loop also
    // keeps a long run of digits from overflowing the 64-bit value.
    for (; Vex::AsciiIsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;   // clamped as a 32-bit read
    }
    return negative ? -value : value;
}

std::string Joined(const std::string& folder, const char* name) {
    // An empty folder yields the bare name, not a path from the root, and an existing separator is
    // not doubled.
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

// Lower-cased with "/" separators and no trailing separator.
std::string Comparable(std::string path) {
    // "C:\Data\" becomes "c:/data", so that spelling differences do not hide a match. A lone "/"
    // is kept.
    for (char& c : path) c = c == '\\' ? '/' : Vex::AsciiToLower(c);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Both arguments must come from Comparable. The test for "/" after the prefix keeps
// "/data/editing2" from counting as inside "/data/editing".
bool IsSameOrInside(const std::string& path, const std::string& folder) {
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// The part of InstallAsset from the handle on; the handle is valid and stands for the
// editing folder.
KUID WriteAndCommit(QDBAssetHandle& handle, const KUID& kuid, const ACSChunkRef& entry, ACSChunkRef& files,
                    bool wasInstalled, ResultsLog& log, uint32_t flags, bool& editingCopyLeft) {
    Vex::PString root;
    Vex::String folder;
    handle.GetPath(root, folder);

    if (wasInstalled) {
        // The working copy, uncommitted edits included, gives way to the package's content.
        if ((FileExistsAt(root, folder.c_str()) && !DeleteFileOrFolder(root, folder.c_str())) ||
            !MakeFolder(root, folder.c_str())) {
            AddAssetEntry(log, 3, "$qdb_overwrite_error", kuid);
            return KUID();
        }
    }

    // A config shipped among the files would stand in for the one written below.
    RemoveConfigFiles(files);
    // An empty result means that the whole tree was written; other text counts as a failure below.
    const Vex::String written = WriteFilesTree(files, folder.c_str(), entry.GetString(N().compression).c_str());
    ACSChunkRef config;
    ExtractAssetConfig(entry, config);
    const bool commit = (flags & kInstallCommit) != 0;
    const std::string configPath = Joined(folder.c_str(), commit ? "config.chump" : "config.txt");
    if (!written.empty() || !SaveSoupFile(config, root.c_str(), configPath.c_str())) {
        AddAssetEntry(log, 3, "$qdb_failed_install", kuid);
        // No half-written working copy stays; a never-committed asset goes with its record.
        RevertAsset(handle, nullptr);
        return KUID();
    }

    if (commit) {
        // The flag is InstallAsset's own verdict on this entry, not the caller's, so an entry
        // whose "dsid" did not hold is committed without these two options.
        const uint32_t commitFlags = (flags & kInstallDsidMatched) ? (kCommitArchiveForm | kCommitSkipFileCheck) : 0;
        // The commit is handed the log, so a failure adds no further entry here.
        if (!QDBCommitAssetEdits(handle, commitFlags, log, editingCopyLeft)) return KUID();
    }

    // The record is looked up only now, under the lock, and its pointer is not used after the
    // release. If there is no record, the stamps are skipped and the install still counts as done.
    QDBLock lock(true);
    QDBIndexAccess* index = GetIndexAccess();
    QDBAssetRecord* record = index ? index->FindRecord(kuid) : nullptr;
    if (record) {
        if (!commit) RefreshAssetRecord(*record);
        // One reading serves both fields, so a fresh install has equal installed and modified
        // times.
        const uint64_t now = Vex::Time::TimeStamp();
        record->installedTime = now;
        record->modifiedTime = now;
        index->NoteIndexChanged(kIndexChangedRecords);
    }
    lock.Release();
    AddAssetEntry(log, 4, "$qdb_installed", kuid);
    return kuid;
}

// Returns 1 for a folder with a config, even if its install failed, and otherwise the sum over its
// sub-folders. A config ends the descent, so an asset's own sub-folders are not taken for assets.
int32_t WalkTree(const std::string& folder, ResultsLog& log, uint32_t flags, bool& outFlag, int depth) {
    // An empty folder would make the joined names relative to the current directory.
    if (folder.empty()) return 0;
    const Vex::PString plain;
    if (FileExistsAt(plain, Joined(folder, "config.txt").c_str()) ||
        FileExistsAt(plain, Joined(folder, "config.chump").c_str())) {
        // InstallFromFolder clears its output on entry, so each result is gathered in a local and
        // merged; passing outFlag straight on would lose an earlier true.
        bool left = false;
        InstallFromFolder(folder.c_str(), log, flags, left);
        outFlag = outFlag || left;
        return 1;
    }
    // The start folder has depth 0. The limit comes after the config check, so a folder at depth
    // 256 can still be installed but is not searched further.
    if (depth >= kMaxTreeDepth) return 0;
    std::vector<Vex::FindEntry> entries;
    if (!Vex::FileOps::Find(Joined(folder, "*"), entries)) return 0;
    int32_t count = 0;
    for (const Vex::FindEntry& e : entries) {
        // Following "." or a link back to a parent would walk the same folders again until the
        // depth limit.
        if (e.name == "." || e.name == ".." || e.isLink || !e.isFolder) continue;
        count += WalkTree(Joined(folder, e.name.c_str()), log, flags, outFlag, depth + 1);
    }
    return count;
}

} // namespace

// The first failing test decides the text: a package with 3 table rows and 2 assets is called
// damaged whatever its version. Only version 1 passes, and a missing version reads as 0 and is
// refused with the newer-version text. The soup is loaded into a local and handed over only when
// no test failed.
void CheckPackageHeader(Vex::String& error, ACSChunkRef& package, const char* rootName, const char* path) {
    error = Vex::String();
    package.Reset();
    ACSChunkRef loaded;
    if (!path || !LoadSoupFile(loaded, rootName, path) ||
        !Vex::AsciiEqualsNoCase(loaded.GetString(N().kind).c_str(), "archive")) {
        error = kCdpNotValid;
    } else if (loaded.GetContainer(N().contentsTable).GetChildCount() !=
               loaded.GetContainer(N().assets).GetChildCount()) {
        error = kCdpDamaged;
    } else if (loaded.GetInt(N().packageVersion, 0) != 1) {
        error = kCdpNewerVersion;
    }
    if (error.empty()) package = loaded;
}

void MergeKuidTable(ACSChunkRef& config, const std::vector<KUID>& kuids) {
    ACSChunkRef table = config.GetContainer(N().kuidTable);
    if (!table.IsEmpty() && table.GetChildCount() > 0) {
        // Starting at -1 makes the first added number 0 when no child has a usable number. With
        // children "0" and "5", the next KUID is stored as "6". The 64-bit type leaves room to
        // count on from a clamped 2147483647.
        int64_t highest = -1;
        for (uint32_t i = 0; i < table.GetChildCount(); ++i) {
            const int64_t n = NumberOfName(table.GetChildName(i).c_str());
            if (n > highest) highest = n;
        }
        KUIDList present;
        ReadKUIDListSoup(table, present);
        PackageKuidSet held;
        for (const KUID& k : present) held.Add(k);
        for (const KUID& k : kuids) {
            // Add answers false for a KUID already held, which drops both those in the table and
            // repeats within the list.
            if (k.IsNull() || !held.Add(k)) continue;
            table.SetKUID(Vex::PString(std::to_string(++highest).c_str()), k);
        }
    } else {
        KUIDList list;
        PackageKuidSet held;
        for (const KUID& k : kuids)
            if (held.Add(k)) list.PushBack(k);
        table.Reset();
        MakeKUIDListSoup(table, list);
    }
    // Removing the old table first lets the new one go in at the end.
    config.RemoveChild(N().kuidTable);
    config.SetChild(N().kuidTable, table);
}

void ExtractAssetConfig(const ACSChunkRef& entry, ACSChunkRef& config) {
    config.Reset();
    config.AssignCopyOf(entry);
    // These children describe the package entry or are left out of an installed config; they are
    // removed from the copy, so the entry keeps them for the other steps.
    for (const Vex::PString* name : {&N().files, &N().dsid, &N().compression, &N().folderIcon, &N().cache})
        config.RemoveChild(*name);
    const Vex::String kind = entry.GetString(N().kind);
    const std::string lowered = Vex::AsciiLowered(kind.c_str());
    if (lowered != kind.c_str()) config.SetString(N().kind, lowered);

    const KUID kuid = entry.GetKUID(N().kuid, KUID());
    PackageKuidSet required;
    // Requirements are gathered from the whole entry, not from the reduced config.
    CollectRequiredKuids(kuid, entry, required);
    MergeKuidTable(config, required.Items());
}

KUID InstallAsset(const ACSChunkRef& entry, ResultsLog& log, uint32_t flags, bool& editingCopyLeft) {
    editingCopyLeft = false;
    const KUID kuid = entry.GetKUID(N().kuid, KUID());
    const ACSChunkRef shipped = entry.GetContainer(N().files);
    if (entry.IsEmpty() || shipped.IsEmpty()) {
        AddAssetEntry(log, 3, "$qdb_failed_install", kuid);
        return KUID();
    }
    // The bit is set or cleared for each entry, so a value passed in by the caller has no effect.
    if (CheckAssetDsid(entry)) flags |= kInstallDsidMatched;
    else flags &= ~kInstallDsidMatched;

    // A new record needs the entry's own KUID: none would take one of the user's range.
    if (kuid.IsNull()) {
        AddAssetEntry(log, 3, "$qdb_write_error", kuid);
        return KUID();
    }

    QDBAssetInfo info;
    GetAssetInfo(kuid, info, kInfoAll);
    // A record can exist without being installed. Such an asset is opened like an installed one,
    // but it keeps the commit flag and its folder is not emptied first.
    const bool installed = info.exists && (info.locationBits & kInfoLocInstalled);
    // An installed asset gets the new content as its working copy, without asking, and stays
    // open for edit.
    if (installed) flags &= ~kInstallCommit;

    QDBAssetHandle handle;
    if (info.exists) {
        OpenAsset(handle, kuid, true, nullptr);
    } else {
        ACSChunkRef config;
        // This config only supplies the new asset's name; WriteAndCommit extracts it again for
        // saving.
        ExtractAssetConfig(entry, config);
        CreateAsset(handle, kuid, false, AssetNameFromConfig(config));
    }
    // Opening and creating report failure through the handle. WriteAndCommit relies on this test,
    // as it writes to the handle's path unchecked.
    if (!handle.IsValid() || !handle.IsEditing()) {
        AddAssetEntry(log, 3, "$qdb_write_error", kuid);
        return KUID();
    }

    // The writers drop names from the tree; the entry itself stays as it came.
    ACSChunkRef files;
    files.AssignCopyOf(shipped);
    return WriteAndCommit(handle, kuid, entry, files, installed, log, flags, editingCopyLeft);
}

int32_t InstallPackageFile(const char* path, ResultsLog& log, uint32_t flags, bool& outFlag) {
    outFlag = false;
    // Taken before the file is read and held until return, so the entries go in as one unit as far
    // as other lock holders are concerned.
    QDBLock lock(true);
    Vex::String error;
    ACSChunkRef package;
    CheckPackageHeader(error, package, "", path);
    if (!error.empty()) {
        LogPath(log, 3, "$qdb_unreadable_cdp", path ? path : "");
        return 0;
    }
    const ACSChunkRef assets = package.GetContainer(N().assets);
    int32_t count = 0;
    for (uint32_t i = 0; i < assets.GetChildCount(); ++i) {
        const ACSChunkRef entry = assets.GetContainerAt(i);
        try {
            bool left = false;
            // Only successes count here, unlike in the folder walk: three entries with one failure
            // give 2.
            if (!InstallAsset(entry, log, flags, left).IsNull()) ++count;
            outFlag = outFlag || left;
        } catch (const std::exception&) {
            // A failure inside one entry never stops the package.
            AddAssetEntry(log, 3, "$qdb_failed_install", entry.GetKUID(N().kuid, KUID()));
        }
    }
    return count;
}

KUID InstallFromFolder(const char* folderPath, ResultsLog& log, uint32_t flags, bool& outFlag) {
    outFlag = false;
    ACSChunkRef config;
    if (!folderPath || !LoadConfigFromFolder(folderPath, Vex::PString(), config)) {
        LogPath(log, 2, "$qdb_unable_read_config_at", folderPath ? folderPath : "");
        return KUID();
    }
    ACSChunkRef files;
    if (!ReadFolderFiles(files, Vex::PString(), folderPath, "", log, true)) {
        LogPath(log, 2, "$qdb_skipping_asset_at", folderPath);
        return KUID();
    }
    // The config's children already form the entry, so its file must not travel among the content
    // files as well.
    RemoveConfigFiles(files);

    ACSChunkRef entry;
    entry.AssignCopyOf(config);
    // For an old build without this name, the folder's own name stands in.
    if (BuiltBefore250(config) && !config.HasChild(N().assetFilename))
        entry.SetString(N().assetFilename, Vex::FilePath(folderPath).GetFileName());
    // The files were read from a plain folder, so a compression value carried in the config must
    // not reach WriteFilesTree.
    entry.SetString(N().compression, "");
    entry.SetChild(N().files, files);
    return InstallAsset(entry, log, flags, outFlag);
}

int32_t InstallFromFolderTree(const char* folderPath, ResultsLog& log, uint32_t flags, bool& outFlag) {
    outFlag = false;
    if (!folderPath) return 0;
    return WalkTree(folderPath, log, flags, outFlag, 0);
}

bool IsInsideWorkingFolders(const char* path) {
    const char* data = GetDataPath();
    if (!path || !data || !*data) return false;
    // With a data path of "C:\Data\", "c:/data/Editing/x" is inside and "c:/data/cache" is not.
    // Without a data path the answer is false.
    const std::string target = Comparable(path);
    const std::string root = Comparable(data);
    return IsSameOrInside(target, root + "/editing") || IsSameOrInside(target, root + "/local");
}
