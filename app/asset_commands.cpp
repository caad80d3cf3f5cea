/*
 * Carries out the asset commands by combining the database calls, printing results to standard
 * output and putting errors into the caller's log. Commands that change an asset open or create it
 * through a handle, work on its folder or config and then commit. The package preparation is the
 * longest path: it installs the whole package, reverts everything if an error was logged, and
 * otherwise commits, reports and exports asset by asset with the single-asset helpers. The search
 * commands collect a KUID list first and then walk it.
 */
#include "app/asset_commands.h"

#include <cstdio>
#include <string>

#include "assetdb/asset_editing.h"
#include "assetdb/asset_queries.h"
#include "assetdb/package_install.h"
#include "assetdb/packages/cdp_package.h"
#include "assetdb/packages/content_checksum.h"
#include "assetdb/packages/asset_packing.h"
#include "assetdb/packages/files_tree.h"
#include "assetdb/packages/package_tables.h"
#include "assetdb/qdb_lock.h"
#include "core/containers/block_list.h"
#include "core/text/interface_text_db.h"
#include "vex/base/path.h"
#include "assetdb/records/validate_asset.h"
#include "assetdb/tasks/database_repair.h"
#include "assetdb/tasks/qdb_task_repair_database.h"
#include "core/files/file_helpers.h"
#include "assetdb/queries/filter_element.h"
#include "assetdb/queries/search_criteria.h"
#include "assetdb/tables/author_table.h"
#include "core/log/korval_property.h"
#include "core/soup/kuid_collection.h"
#include "core/soup/soup_file.h"
#include "vex/base/file_system.h"

#include <memory>
#include <set>
#include <unordered_set>

bool PrintAssetStatus(const KUID& kuid, ResultsLog& log) {
    QDBAssetInfo info;
    if (!GetAssetInfo(kuid, info, kInfoAll)) {
        KorvalPropertyRef context;
        context.Adopt(new KorvalPropertyAssetID(Vex::PString("AssetID"), kuid));
        log.AddMessage(3, context, Vex::PString("Unknown AssetID."));
        return false;
    }
    // Each letter is upper case when its test holds: open for Edit, Installed, Archived,
    // on the Download station, Locally modified, Missing dependencies, Faulty.
    const bool tests[] = {(info.statusBits & kInfoStatusOpenForEdit) != 0,
                          (info.locationBits & kInfoLocInstalled) != 0,
                          (info.locationBits & kInfoLocInArchive) != 0,
                          (info.locationBits & kInfoLocDownloadStation) != 0,
                          (info.locationBits & kInfoLocHasLocalFolder) != 0,
                          AssetHasMissingDependencies(kuid, false),
                          IsAssetFaulty(kuid)};
    // The letters stand in the same order as the tests, so both arrays must change together.
    // Adding 32 turns an ASCII capital into its small letter, 'E' 69 into 'e' 101; an asset for
    // which only the second and fifth tests hold prints "eIadLmf".
    const char upper[] = "EIADLMF";
    std::string letters;
    for (size_t i = 0; i < sizeof(tests); ++i) letters.push_back(tests[i] ? upper[i] : static_cast<char>(upper[i] + 32));
    std::printf("+ %s : %s : %s : %s\n", kuid.ToTagText().c_str(), letters.c_str(), info.kindTags.c_str(),
                info.displayName.c_str());
    std::fflush(stdout);
    return true;
}

bool ValidateAssetCommand(const KUID& kuid, ResultsLog& log) {
    QDBAssetHandle handle;
    OpenAsset(handle, kuid, false, &log);
    if (!handle.IsValid()) return false;
    Vex::PString root;
    Vex::String folder;
    if (!handle.GetPath(root, folder)) return false;
    // Every entry the checks add carries the asset.
    KorvalPropertyRef context;
    context.Adopt(new KorvalPropertyAssetID(Vex::PString("AssetID"), kuid));
    log.PushContext(context);
    ValidateAsset(root, folder.c_str(), log);
    // Must match the push above, or later entries in the caller's log would carry this asset too.
    log.PopContext();
    return true;
}

// Keeps a text on one line of the report. CR LF LF gives two breaks: the CR takes the first LF
// with it, and the second LF stands alone. Doubling backslashes keeps a backslash followed by n in
// the source distinct from a real break.
Vex::String EscapeText(const Vex::String& text) {
    Vex::String out;
    const std::string_view view(text.c_str(), text.size());
    for (size_t i = 0; i < view.size(); ++i) {
        const char c = view[i];
        if (c == '\r' || c == '\n') {
            out += "\\n";
            // CR LF and LF CR are one break; two equal breaks in a row are two.
            if (i + 1 < view.size() && (view[i + 1] == '\r' || view[i + 1] == '\n') && view[i + 1] != c) ++i;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// An empty list gives an empty text, and a single KUID gets no separator.
Vex::PString JoinKuidList(const KUIDList& list) {
    Vex::String joined;
    bool first = true;
    for (const KUID& kuid : list) {
        if (!first) joined += ", ";
        joined += kuid.ToTagText().c_str();
        first = false;
    }
    return Vex::PString(joined.c_str());
}

// Packs the asset into a fresh entry, gives the entry its dsid, puts it into a new package and
// writes that to the path. The returned value depends on the save alone; the packing step reports
// through the log.
bool ExportOneAssetCdp(const KUID& kuid, const char* path, ResultsLog& log) {
    ACSChunkRef entry;
    PackAsset(entry, kuid, log, 3);
    SetAssetEntryDsid(entry);
    CdpPackage package;
    Vex::String ignored;
    AddAssetToPackage(ignored, package, entry);
    const Vex::String error = SavePackage(package, path);
    if (error.empty()) return true;
    log.AddMessage(3, KorvalPropertyRef(),
                   Vex::PString(Vex::String::Format("Unable to write asset to CDP: %s", error.c_str()).c_str()));
    return false;
}

bool SaveThumbnailChunk(const ACSChunkRef& thumbnail, Vex::String& error, const char* path) {
    // An error left by an earlier step is kept and blocks the write, so callers can run several
    // steps on one error text.
    if (!error.empty()) return false;
    error = WritePackageFile(thumbnail, path, "");
    return error.empty();
}

namespace {

void AddDetail(ResultsLog& log, const KorvalPropertyRef& context, const Vex::String& text) {
    log.AddMessage(1, context, Vex::PString(text.c_str()));
}

// The package path up to and including its last separator; "" for a bare file name.
std::string OutputFolder(const char* path) {
    const std::string text(path ? path : "");
    // Either kind of slash counts, and the last one is kept so that a file name can be appended
    // directly: "in/pack.cdp" gives "in/", "pack.cdp" gives "".
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

} // namespace

bool DlsParse(const char* packagePath, ResultsLog& log) {
    // The log may already hold errors from earlier work, so the install is judged by the increase
    // and not by the total.
    const int32_t errorsBefore = log.GetErrorCount();
    // Lives until the function returns, so the installs, the commits and the exports all run under
    // it.
    QDBLock lock(true);
    Vex::String error;
    ACSChunkRef package;
    CheckPackageHeader(error, package, "", packagePath);
    if (!error.empty()) {
        log.AddMessage(3, KorvalPropertyRef(), GetInterfaceText(Vex::PString("$qdb_unreadable_cdp")),
                       {{Vex::String("file_path"), Vex::String(packagePath ? packagePath : "")}});
        return false;
    }
    const ACSChunkRef thumbnail = ChunkOrNull(package->GetChild(Vex::PString("thumbnail")));

    BlockList<KUID, 128> installed;
    const ACSChunkRef assets = package.GetContainer(Vex::PString("assets"));
    for (uint32_t i = 0; i < assets.GetChildCount(); ++i) {
        bool left = false;
        const KUID kuid = InstallAsset(assets.GetContainerAt(i), log, 0, left);
        // A null KUID means there is no asset to commit or revert for this entry; the error count
        // decides whether the command goes on.
        if (kuid.IsNull()) continue;
        bool seen = false;
        // A package may hold the same asset twice. The linear search keeps one entry for each KUID
        // and leaves the order of first installation, which the report below follows.
        for (const KUID& other : installed) seen = seen || other == kuid;
        if (!seen) installed.PushBack(kuid);
    }

    // Checked after the whole loop and before the first commit: every entry gets its chance to log
    // its errors, and no asset of the package has been committed when the others are reverted.
    if (log.GetErrorCount() > errorsBefore) {
        for (const KUID& kuid : installed) {
            QDBAssetHandle handle;
            OpenAsset(handle, kuid, true, nullptr);
            RevertAsset(handle, nullptr);
        }
        log.AddMessage(3, KorvalPropertyRef(), Vex::PString("Aborted processing"));
        return false;
    }

    const std::string folder = OutputFolder(packagePath);
    bool exported = true;
    for (const KUID& kuid : installed) {
        KorvalPropertyRef context;
        context.Adopt(new KorvalPropertyAssetID(Vex::PString("AssetID"), kuid));
        // The pop at the end of the loop body pairs with this push, so a new early exit from the
        // body must pop as well.
        log.PushContext(context);

        QDBAssetHandle handle;
        OpenAsset(handle, kuid, true, nullptr);
        bool left = false;
        // The commit comes before the status, the report and the export, so these describe the
        // asset as it stands afterwards.
        QDBCommitAssetEdits(handle, 0, log, left);
        PrintAssetStatus(kuid, log);
        ValidateAssetCommand(kuid, log);

        QDBAssetInfo info;
        GetAssetInfo(kuid, info, kInfoAll);
        Vex::String description;
        GetAssetDescription(description, kuid);
        KUIDList dependencies;
        ListDependencies(kuid, dependencies);
        KUIDList obsoletes;
        ListObsoleteEntries(kuid, obsoletes);
        AddDetail(log, context, Vex::String::Format("Name: %s", EscapeText(info.displayName).c_str()));
        AddDetail(log, context, Vex::String::Format("Description: %s", EscapeText(description).c_str()));
        AddDetail(log, context, Vex::String::Format("Korval-build: %.1f", static_cast<double>(info.build)));
        AddDetail(log, context, Vex::String::Format("Dependencies: %s", JoinKuidList(dependencies).c_str()));
        AddDetail(log, context, Vex::String::Format("Obsoletes: %s", JoinKuidList(obsoletes).c_str()));

        // Both output files share this base, the package's folder followed by the keyword form,
        // and differ only in their extension.
        const std::string base = folder + kuid.ToKuidText().c_str();
        // A failed export does not stop the other assets, but the command then fails.
        if (!ExportOneAssetCdp(kuid, (base + ".cdp").c_str(), log)) exported = false;

        // Only the path the look-up formed decides: a ".jpg" candidate, found or not, keeps
        // the package's thumbnail from being written.
        Vex::PString foundRoot;
        Vex::FilePath foundPath;
        FindAssetThumbnail(kuid, 240, foundRoot, foundPath);
        const std::string jpg = base + ".jpg";
        if (foundPath.IsExt("jpg")) {
            CopyFileStream(foundRoot, foundPath.c_str(), jpg.c_str());
        } else if (thumbnail && thumbnail->GetSize() > 0) {
            // A fresh text for each asset, since a leftover error would make SaveThumbnailChunk
            // skip the write. Unlike a failed export, a failed thumbnail does not change the
            // command's result.
            Vex::String thumbnailError;
            SaveThumbnailChunk(thumbnail, thumbnailError, jpg.c_str());
        }

        ACSChunkRef config;
        // The kind, alias and class lines come from the asset's config, while region and era come
        // from the record fetched above. A config without an alias prints the tag form of a
        // default KUID.
        GetAssetConfig(config, kuid);
        AddDetail(log, context, Vex::String::Format("kind: %s", config.GetString(Vex::PString("kind")).c_str()));
        AddDetail(log, context, Vex::String::Format("alias-kuid: %s",
                                                    config.GetKUID(Vex::PString("alias"), KUID()).ToTagText().c_str()));
        AddDetail(log, context, Vex::String::Format("category-region: %s", EscapeText(info.regionList).c_str()));
        AddDetail(log, context, Vex::String::Format("category-era: %s", EscapeText(info.eraList).c_str()));
        AddDetail(log, context, Vex::String::Format("category-class: %s",
                                                    EscapeText(config.GetString(Vex::PString("category-class"))).c_str()));
        log.PopContext();
    }
    return exported;
}

bool DlsDeleteAll(ResultsLog&) {
    // Every asset with an archive, editing or loose folder, deleted in index order; a refused
    // delete (an asset inside an archive) does not stop the others.
    KUIDList local;
    // The list is complete before the first delete, so the deletions do not disturb the search.
    CollectMatchingAssets(QDBFilterElementBool(QDBFilterElementBool::kLocal), local);
    for (const KUID& kuid : local) QDBDeleteAsset(kuid, true, nullptr);
    return true;
}

int32_t EditAssetCommand(const KUID& kuid, ResultsLog& log) {
    QDBAssetHandle handle;
    OpenAsset(handle, kuid, true, &log);
    Vex::PString root;
    Vex::String path;
    // The order matters: the path is asked for only when the handle is valid.
    if (!handle.IsValid() || !handle.GetPath(root, path)) {
        KorvalPropertyRef context;
        context.Adopt(new KorvalPropertyAssetID(Vex::PString("AssetID"), kuid));
        log.AddMessage(3, context, Vex::PString("Unknown AssetID."));
        return -1;
    }
    // A folder inside a named root is shown under the content root; the stored "\"
    // separators become the system's own.
    const Vex::String joined = root.IsEmpty() ? path : Vex::String(GetDataPath()) + "/" + root.c_str() + "/" + path;
    const std::string native = Vex::FileOps::ResolveNativePath(joined);
    // When no native path comes back, the joined text is printed as it was formed.
    const std::string folder = native.empty() ? std::string(joined) : native;
    std::printf("+ %s : %s\n", kuid.ToTagText().c_str(), folder.c_str());
    std::fflush(stdout);
    return 0;
}

namespace {

// Builds the numbered keys of the old list and of the new config: "car-%d" with 2 gives "car-2".
Vex::PString IndexedName(const char* format, int n) { return Vex::PString(Vex::String::Format(format, n).c_str()); }

// True when an installed, usable consist already carries the train's name.
bool ConsistNamed(const Vex::String& name) {
    // The filter narrows the search to records that pass all five tests, and the name is then
    // compared on each record found. The comparison is for the whole display name, so a longer
    // name that merely contains it does not count.
    QDBFilterElementGroup filter;
    filter.SetMode(QDBFilterElementGroup::kAllOf);
    filter.AddChild(std::make_unique<QDBFilterElementString>(QDBFilterElementString::kCategoryList, Vex::PString("CN")));
    filter.AddChild(std::make_unique<QDBFilterElementBool>(QDBFilterElementBool::kLocal));
    filter.AddChild(std::make_unique<QDBFilterElementBool>(QDBFilterElementBool::kLocallyAvailable));
    filter.AddChild(std::make_unique<QDBFilterElementBool>(QDBFilterElementBool::kListingPrivilege));
    auto notObsolete =
        std::make_unique<QDBFilterElementGroup>(std::make_unique<QDBFilterElementBool>(QDBFilterElementBool::kObsolete));
    // Negating the group around the single obsolete test turns it into "not obsolete".
    notObsolete->SetNegate(true);
    filter.AddChild(std::move(notObsolete));

    KUIDList found;
    CollectMatchingAssets(filter, found);
    for (const KUID& kuid : found) {
        QDBAssetInfo info;
        if (GetAssetInfo(kuid, info, kInfoDisplayName) && info.displayName == name) return true;
    }
    return false;
}

// Creates one consist asset from a train of the old list and commits it.
void ImportTrain(const Vex::String& name, const ACSChunkRef& cars, ResultsLog& log) {
    QDBAssetHandle handle;
    CreateAsset(handle, KUID::Null, true, Vex::String());
    Vex::PString root;
    Vex::String folder;
    if (!handle.IsValid() || !handle.GetPath(root, folder)) return;
    const Vex::String path = folder + "/config.txt";
    // A null root is handed on as a null pointer, the same form ImportConsistsCommand uses for a
    // plain path.
    const char* rootName = root.IsNull() ? nullptr : root.c_str();
    ACSChunkRef config;
    // The new asset's config is loaded and then changed, so tags already in it that are not set
    // below are kept.
    if (!LoadSoupFile(config, rootName, path.c_str(), "txt")) return;

    config.SetString(Vex::PString("kind"), "consist");
    config.SetString(Vex::PString("username"), std::string_view(name.c_str(), name.size()));
    config.SetFloat(Vex::PString("korval-build"), 3.1f);

    ACSChunkRef consistList;
    consistList.MakeContainer();
    // The consist list keeps every car, while this set keeps each KUID once for the table. Cars B,
    // A, B give three list entries and, if A sorts before B, a table with A under "0" and B under
    // "1".
    std::set<KUID> distinct;  // ordered by user id, content id, version, each unsigned
    // Stops at the first gap: with car-0, car-1 and car-3 present, two cars are taken.
    for (int n = 0; cars.HasChild(IndexedName("car-%d", n)); ++n) {
        const KUID car = cars.GetKUID(IndexedName("car-%d", n), KUID::Null);
        ACSChunkRef entry;
        entry.MakeContainer();
        entry.SetKUID(Vex::PString("car-kuid"), car);
        entry.SetInt(Vex::PString("car-num"), cars.GetInt(IndexedName("num-%d", n), 0));
        entry.SetInt(Vex::PString("car-dir"), cars.GetBool(IndexedName("dir-%d", n), false) ? 1 : 0);
        consistList.SetChild(IndexedName("car-%d", n), entry);
        distinct.insert(car);
    }
    config.SetChild(Vex::PString("consist-list"), consistList);

    ACSChunkRef kuidTable;
    kuidTable.MakeContainer();
    int i = 0;
    for (const KUID& car : distinct) kuidTable.SetKUID(IndexedName("%d", i++), car);
    config.SetChild(Vex::PString("kuid-table"), kuidTable);

    // The config has to be written before the commit, and a failed save skips the commit.
    if (!SaveSoupFile(config, rootName, path.c_str(), "txt")) return;
    bool editingCopyLeft = false;
    QDBCommitAssetEdits(handle, 0, log, editingCopyLeft);
}

} // namespace

int32_t ImportConsistsCommand(const char* path, ResultsLog& log) {
    ACSChunkRef list;
    if (!LoadSoupFile(list, nullptr, path)) {
        log.AddMessage(3, KorvalPropertyRef(), Vex::PString("Invalid input path."));
        return -1;
    }
    for (int n = 0;; ++n) {
        const Vex::PString trainName = IndexedName("train-%d", n);
        if (!list.HasChild(trainName)) break;
        const ACSChunkRef train = list.GetContainer(trainName);
        // An incomplete train is passed over but its number still counts, so the loop goes on with
        // the next; only a missing number ends it.
        if (!train.HasChild(Vex::PString("name")) || !train.HasChild(Vex::PString("list"))) continue;
        const Vex::String name = train.GetString(Vex::PString("name"));
        // Asked anew for each train, after the earlier ones were committed, so a name repeated in
        // the list can be found among the assets just made.
        if (ConsistNamed(name)) continue;
        ImportTrain(name, train.GetContainer(Vex::PString("list")), log);
    }
    // Skipped trains and failed commits still end with success.
    return 0;
}

int32_t RepairDatabaseCommand(int32_t level, ResultsLog& log) {
    if (level >= kRepairNormal) {
        std::fputs("Repairing asset database (this may take some time)\n", stdout);
        // Flushed before the repair starts, since buffered text might otherwise appear only after
        // the long run.
        std::fflush(stdout);
    }
    QDBTask task;
    QDBTaskRepairDatabase repair(level);
    RunTaskInline(repair, task);
    log.Assign(task);
    // Judged by the task's own count, so errors the caller's log held before do not make the
    // repair fail.
    return task.GetErrorCount() > 0 ? 255 : 0;
}

Vex::PString GetAssetAuthorName(const KUID& kuid) {
    // An unknown asset leaves the author id at 0.
    QDBAssetInfo info;
    GetAssetInfo(kuid, info, kInfoAll);
    Vex::PString name;
    GetAuthorName(info.authorId, name);
    return name;
}

bool GetAuthorName(int32_t userId, Vex::PString& name) {
    name = GetAuthorDisplayName(userId);
    return !name.IsEmpty();
}

int32_t ListAuthorsCommand(ResultsLog&) {
    QDBSearchCriteria criteria;
    criteria.present = kTriHolds;
    criteria.locallyAvailable = kTriHolds;
    criteria.locallyEnabled = kTriHolds;
    KUIDList found;
    SearchAssetsByCriteria(criteria, found);
    // Names are interned: one text is one name.
    std::unordered_set<std::string> taken;
    for (const KUID& kuid : found) {
        const Vex::PString name = GetAssetAuthorName(kuid);
        const std::string text = name.IsNull() ? std::string() : std::string(name.c_str());
        // insert reports false in second for a name already taken. Printing happens in the loop
        // and not from the set, whose order is unspecified, so names appear in the order of their
        // first asset.
        if (!taken.insert(text).second) continue;
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
    return 0;
}

int32_t SearchByCategoryCommand(const char* categoryList, bool includeDownloadStation, ResultsLog&) {
    QDBSearchCriteria criteria;
    // Either drops the test for presence, so assets that are not present locally can match as
    // well.
    criteria.present = includeDownloadStation ? kTriEither : kTriHolds;
    criteria.categoryExpression = categoryList;
    KUIDList found;
    SearchAssetsByCriteria(criteria, found);
    if (found.Size() == 0) return -1;
    std::printf("+ %d : assets matching the specified criteria\n", found.Size());
    int i = 0;
    // The numbers start at 0, so three matches are listed as #0 to #2.
    for (const KUID& kuid : found) std::printf("+ #%d : %s\n", i++, kuid.ToTagText().c_str());
    std::fflush(stdout);
    return 0;
}
