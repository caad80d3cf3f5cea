#include "app/asset_commands.h"

#include <cstdio>
#include <string>

#include "assetdb/asset_editing.h"
#include "assetdb/asset_queries.h"
#include "core/files/file_helpers.h"
#include "core/log/korval_property.h"
#include "vex/base/file_system.h"

// The stand-ins of the header do no work, add no entry and report failure.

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

bool ValidateAssetCommand(const KUID&, ResultsLog&) { return false; }

bool DlsParse(const char*, ResultsLog&) { return false; }

bool DlsDeleteAll(ResultsLog&) { return false; }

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

int32_t ImportConsistsCommand(const char*, ResultsLog&) { return -1; }

int32_t RepairDatabaseCommand(int32_t, ResultsLog&) { return -1; }

int32_t ListAuthorsCommand(ResultsLog&) { return -1; }

int32_t SearchByCategoryCommand(const char*, bool, ResultsLog&) { return -1; }
