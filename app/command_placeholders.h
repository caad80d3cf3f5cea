#pragma once
// Stand-ins for the operations of subsystems that are not part of the program yet: the asset
// database, the content packages, the file helpers and the command handlers that stand on
// them. Each keeps the name and arguments the commands call it with. Until the real one
// arrives it does no work and adds no entry of its own, so the command ends with -1 after
// its argument checks. Each later subsystem deletes its own block here when it brings the
// real operation.
#include <cstdint>

#include "core/kuid/kuid.h"
#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

// ---- Asset database -------------------------------------------------------------------

// Takes the exclusive database lock with the flags (1 try, 2 wait at most 3000 ms, 4 do not
// register as requester) and stores the value; false when the lock was not obtained.
bool TrySetDatabaseSetting(const char* section, const char* key, const char* value, uint32_t lockFlags);

// The number of assets installed from the package file.
int32_t InstallPackageFile(const char* path, ResultsLog& log, uint32_t flags, bool& outFlag);

// The number of folders with a config met below the folder.
int32_t InstallFromFolderTree(const char* folderPath, ResultsLog& log, uint32_t flags, bool& outFlag);

bool QDBDeleteAsset(const KUID& kuid, bool removeRecord, ResultsLog* log);

// The next KUID of the local user's range; the null KUID when there is none.
KUID GenerateKuid();

// The installed product builds as "%d," texts; empty here until the settings exist.
void ListProductBuilds(Vex::String& out);

bool BackupKeywords(const char* folder, const char* fileName, const char* form);
bool ImportKeywords(const char* folder, const char* fileName, const char* form);

// ---- Start-up ------------------------------------------------------------------------

// ---- Command handlers -----------------------------------------------------------------

// "status": prints the asset's status line; "Unknown AssetID." with context when the asset
// has no record.
bool PrintAssetStatus(const KUID& kuid, ResultsLog& log);

// "validate": validates the asset into the log; false when it cannot be opened.
bool ValidateAssetCommand(const KUID& kuid, ResultsLog& log);

// "dlsparse": true when the package was processed.
bool DlsParse(const char* packagePath, ResultsLog& log);

// "dlsdeleteall": deletes every local and editing asset. Returns false when any delete
// failed, so that the command does not report success for a partial clean-up.
bool DlsDeleteAll(ResultsLog& log);

// The work of the commands that stand on asset handles, configs, searches and the repair
// task. Each returns the command's exit code and adds its own entries (the texts named here).

// OpenAsset for edit; no handle: "Unknown AssetID." with context, -1; else prints
// "+ <tag> : <absolute folder>" (content root, root and path joined with "/") and 0.
int32_t EditAssetCommand(const KUID& kuid, ResultsLog& log);
// GetAssetConfig; empty: "Asset is not local." with context, -1; else prints the dump, 0.
int32_t PrintConfigCommand(const KUID& kuid, ResultsLog& log);
// OpenAsset for edit without log, then QDBCommitAssetEdits(handle, 0, log, flag).
int32_t CommitAssetCommand(const KUID& kuid, ResultsLog& log);
// OpenAsset not for edit without log, then RevertAsset(handle, no log).
int32_t RevertAssetCommand(const KUID& kuid, ResultsLog& log);
// Loads the old consist list ("Invalid input path." when it is no soup) and imports it.
int32_t ImportConsistsCommand(const char* path, ResultsLog& log);
// Level 150 extended, 100 normal, 50 patcher; 255 when the repair logged an error.
int32_t RepairDatabaseCommand(int32_t level, ResultsLog& log);
int32_t ListAuthorsCommand(ResultsLog& log);
// The category list is upper case already; the download station is searched too when asked.
int32_t SearchByCategoryCommand(const char* categoryList, bool includeDownloadStation, ResultsLog& log);

// "createcdp": the package being built, one asset at a time.
struct CdpExportPackage;
CdpExportPackage* CreateCdpExportPackage();
void DestroyCdpExportPackage(CdpExportPackage* package);
// Adds an installed asset: "Asset is not local." with context when it does not exist or is
// not installed; an error from adding its entry becomes a severity-3 entry with the asset's
// context. False on either, and the command then saves nothing.
bool AddAssetToCdpExport(CdpExportPackage& package, const KUID& kuid, ResultsLog& log);
// Saves the package; on failure the error text (possibly empty) is given back.
bool SaveCdpExportPackage(CdpExportPackage& package, const char* path, Vex::String& error);
