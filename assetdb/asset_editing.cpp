#include "assetdb/asset_editing.h"

// Stand-ins: see the header.

void OpenAsset(QDBAssetHandle& out, const KUID&, bool, ResultsLog*) { out = QDBAssetHandle(); }

bool QDBCommitAssetEdits(const QDBAssetHandle&, uint32_t, ResultsLog&, bool& editingCopyLeft) {
    editingCopyLeft = false;
    return false;
}

bool RevertAsset(QDBAssetHandle, ResultsLog*) { return false; }

bool QDBDeleteAsset(const KUID&, bool, ResultsLog*) { return false; }
