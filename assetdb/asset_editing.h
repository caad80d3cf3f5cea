#pragma once
// Opening assets for reading or editing, committing and reverting edits, deleting assets and
// creating new ones. Each operation takes the database lock for its whole run (exclusive,
// except for opening without edit) and reports through the results log it is given: at most
// one entry, with the asset's KUID as its context and its tag form as "asset_kuid". A failed
// commit, revert or open leaves the asset's folders and record as they were.
#include <cstdint>

#include "assetdb/records/asset_handle.h"
#include "core/kuid/kuid.h"
#include "core/log/results_log.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

// Commit flags.
constexpr uint32_t kCommitArchiveForm = 2;   // record the loose folder in its archive form afterwards
constexpr uint32_t kCommitSkipFileCheck = 4; // do not check the editing folder's file names

// The handle of the asset, for its editing folder when forEdit (a working copy is made when
// there is none yet); empty on failure. An unknown KUID gives an empty handle and no entry.
void OpenAsset(QDBAssetHandle& out, const KUID& kuid, bool forEdit, ResultsLog* log);

// Turns the handle's editing folder into the asset's loose folder. editingCopyLeft tells
// that the working copy could not be deleted afterwards.
bool QDBCommitAssetEdits(const QDBAssetHandle& handle, uint32_t flags, ResultsLog& log, bool& editingCopyLeft);

// Drops the working copy of the handle's asset and releases the handle; an asset that was
// never committed goes with its record.
bool RevertAsset(QDBAssetHandle handle, ResultsLog* log);

// Deletes the asset's folders, and its record with removeRecord unless the asset is built in
// or belongs to the download station. Refused for an asset that lies in an archive.
bool QDBDeleteAsset(const KUID& kuid, bool removeRecord, ResultsLog* log);

// A new record for the KUID (the next one of the user's range for the null KUID) named
// `name`, else "New Asset"; null when the KUID already has a record or none could be had.
// The caller holds the database lock exclusively.
QDBAssetRecord* CreateAssetRecord(const KUID& kuid, const Vex::String& name);

// A new asset open for edit, with a "config.txt" of its KUID and kind "unknown" in the
// editing folder when writeConfig; empty for a KUID that already has a record.
void CreateAsset(QDBAssetHandle& out, const KUID& kuid, bool writeConfig, const Vex::String& name);

// Checks every entry of the folder tree (inside the named root, else an absolute folder):
// each name must be a package file name and each file carry a package extension, unless it
// is one of the ignored files. Every refused entry gets its own entry in the log; true only
// when nothing was logged.
bool CheckFolderFiles(const Vex::PString& rootName, const char* folderPath, ResultsLog& log);
