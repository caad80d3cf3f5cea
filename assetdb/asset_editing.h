#pragma once
// Opening assets for reading or editing, committing and reverting edits, and deleting assets.
//
// Stand-ins, until the index's operations on records arrive: each does no work and adds no
// entry.
//   OpenAsset             an empty handle
//   QDBCommitAssetEdits   false, the out flag cleared
//   RevertAsset           false
//   QDBDeleteAsset        false
#include <cstdint>

#include "assetdb/records/asset_handle.h"
#include "core/kuid/kuid.h"
#include "core/log/results_log.h"

// The handle of the asset, for its editing folder when forEdit; empty on failure.
void OpenAsset(QDBAssetHandle& out, const KUID& kuid, bool forEdit, ResultsLog* log);

// Commits the edits of the handle's editing folder; editingCopyLeft tells whether the working
// copy stays.
bool QDBCommitAssetEdits(const QDBAssetHandle& handle, uint32_t flags, ResultsLog& log, bool& editingCopyLeft);

// Discards the edits of the handle's asset and releases the handle.
bool RevertAsset(QDBAssetHandle handle, ResultsLog* log);

// Deletes the asset's files, and its record with removeRecord.
bool QDBDeleteAsset(const KUID& kuid, bool removeRecord, ResultsLog* log);
