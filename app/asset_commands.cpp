#include "app/asset_commands.h"

#include <cstdio>
#include <string>

#include "assetdb/asset_editing.h"
#include "assetdb/asset_queries.h"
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

// DlsParse is the header's one stand-in: it does no work, adds no entry and reports failure.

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
    log.PopContext();
    return true;
}

bool DlsParse(const char*, ResultsLog&) { return false; }

bool DlsDeleteAll(ResultsLog&) {
    // Every asset with an archive, editing or loose folder, deleted in index order; a refused
    // delete (an asset inside an archive) does not stop the others.
    KUIDList local;
    CollectMatchingAssets(QDBFilterElementBool(QDBFilterElementBool::kLocal), local);
    for (const KUID& kuid : local) QDBDeleteAsset(kuid, true, nullptr);
    return true;
}

int32_t EditAssetCommand(const KUID& kuid, ResultsLog& log) {
    QDBAssetHandle handle;
    OpenAsset(handle, kuid, true, &log);
    Vex::PString root;
    Vex::String path;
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
    const std::string folder = native.empty() ? std::string(joined) : native;
    std::printf("+ %s : %s\n", kuid.ToTagText().c_str(), folder.c_str());
    std::fflush(stdout);
    return 0;
}

namespace {

Vex::PString IndexedName(const char* format, int n) { return Vex::PString(Vex::String::Format(format, n).c_str()); }

// True when an installed, usable consist already carries the train's name.
bool ConsistNamed(const Vex::String& name) {
    QDBFilterElementGroup filter;
    filter.SetMode(QDBFilterElementGroup::kAllOf);
    filter.AddChild(std::make_unique<QDBFilterElementString>(QDBFilterElementString::kCategoryList, Vex::PString("CN")));
    filter.AddChild(std::make_unique<QDBFilterElementBool>(QDBFilterElementBool::kLocal));
    filter.AddChild(std::make_unique<QDBFilterElementBool>(QDBFilterElementBool::kLocallyAvailable));
    filter.AddChild(std::make_unique<QDBFilterElementBool>(QDBFilterElementBool::kListingPrivilege));
    auto notObsolete =
        std::make_unique<QDBFilterElementGroup>(std::make_unique<QDBFilterElementBool>(QDBFilterElementBool::kObsolete));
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
    const char* rootName = root.IsNull() ? nullptr : root.c_str();
    ACSChunkRef config;
    if (!LoadSoupFile(config, rootName, path.c_str(), "txt")) return;

    config.SetString(Vex::PString("kind"), "consist");
    config.SetString(Vex::PString("username"), std::string_view(name.c_str(), name.size()));
    config.SetFloat(Vex::PString("korval-build"), 3.1f);

    ACSChunkRef consistList;
    consistList.MakeContainer();
    std::set<KUID> distinct;  // ordered by user id, content id, version, each unsigned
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
        if (!train.HasChild(Vex::PString("name")) || !train.HasChild(Vex::PString("list"))) continue;
        const Vex::String name = train.GetString(Vex::PString("name"));
        if (ConsistNamed(name)) continue;
        ImportTrain(name, train.GetContainer(Vex::PString("list")), log);
    }
    // Skipped trains and failed commits still end with success.
    return 0;
}

int32_t RepairDatabaseCommand(int32_t level, ResultsLog& log) {
    if (level >= kRepairNormal) {
        std::fputs("Repairing asset database (this may take some time)\n", stdout);
        std::fflush(stdout);
    }
    QDBTask task;
    QDBTaskRepairDatabase repair(level);
    RunTaskInline(repair, task);
    log.Assign(task);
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
        if (!taken.insert(text).second) continue;
        std::printf("%s\n", text.c_str());
    }
    std::fflush(stdout);
    return 0;
}

int32_t SearchByCategoryCommand(const char* categoryList, bool includeDownloadStation, ResultsLog&) {
    QDBSearchCriteria criteria;
    criteria.present = includeDownloadStation ? kTriEither : kTriHolds;
    criteria.categoryExpression = categoryList;
    KUIDList found;
    SearchAssetsByCriteria(criteria, found);
    if (found.Size() == 0) return -1;
    std::printf("+ %d : assets matching the specified criteria\n", found.Size());
    int i = 0;
    for (const KUID& kuid : found) std::printf("+ #%d : %s\n", i++, kuid.ToTagText().c_str());
    std::fflush(stdout);
    return 0;
}
