#include "app/asset_commands.h"

#include "assetdb/asset_editing.h"
#include "assetdb/records/validate_asset.h"
#include "core/log/korval_property.h"

// Stand-ins apart from ValidateAssetCommand: see the header. Each does no work, adds no
// entry and reports failure.

bool PrintAssetStatus(const KUID&, ResultsLog&) { return false; }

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

bool DlsDeleteAll(ResultsLog&) { return false; }

int32_t EditAssetCommand(const KUID&, ResultsLog&) { return -1; }

int32_t ImportConsistsCommand(const char*, ResultsLog&) { return -1; }

int32_t RepairDatabaseCommand(int32_t, ResultsLog&) { return -1; }

int32_t ListAuthorsCommand(ResultsLog&) { return -1; }

int32_t SearchByCategoryCommand(const char*, bool, ResultsLog&) { return -1; }
