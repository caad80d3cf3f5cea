#pragma once
// The work of the commands that stands on asset records, configs, searches, packages and the
// repair task: the asset status line, validation of one asset, the package preparation for
// the download station, the removal of all local assets, and the inline work of "edit",
// "importconsists", "repairdatabase", "authors" and "searchbycategory".
//
// Stand-ins, until the records, queries, searches, packages and tasks they call arrive: each
// does no work, adds no entry and reports failure, so the command ends with -1 after its
// argument checks. Each names the entries the real work adds.
//   ValidateAssetCommand      false
//   DlsParse                  false
//   DlsDeleteAll              false
//   ImportConsistsCommand     -1
//   RepairDatabaseCommand     -1
//   ListAuthorsCommand        -1
//   SearchByCategoryCommand   -1
#include <cstdint>

#include "core/kuid/kuid.h"
#include "core/log/results_log.h"
#include "vex/base/string.h"

// "status": prints "+ <tag> : <letters> : <kind tags> : <display name>", the seven letters
// EIADLMF upper case where they hold; "Unknown AssetID." with context when the asset has no
// record.
bool PrintAssetStatus(const KUID& kuid, ResultsLog& log);

// "validate": validates the asset into the log; false when it cannot be opened.
bool ValidateAssetCommand(const KUID& kuid, ResultsLog& log);

// "dlsparse": true when the package was processed.
bool DlsParse(const char* packagePath, ResultsLog& log);

// "dlsdeleteall": deletes every local and editing asset.
bool DlsDeleteAll(ResultsLog& log);

// Each of these returns the command's exit code and adds its own entries (the texts named).

// OpenAsset for edit; no handle: "Unknown AssetID." with context, -1; else prints
// "+ <tag> : <absolute folder>" (content root, root and path joined with "/") and 0.
int32_t EditAssetCommand(const KUID& kuid, ResultsLog& log);
// Loads the old consist list ("Invalid input path." when it is no soup) and imports it.
int32_t ImportConsistsCommand(const char* path, ResultsLog& log);
// Level 150 extended, 100 normal, 50 patcher; 255 when the repair logged an error.
int32_t RepairDatabaseCommand(int32_t level, ResultsLog& log);
int32_t ListAuthorsCommand(ResultsLog& log);
// The category list is upper case already; the download station is searched too when asked.
int32_t SearchByCategoryCommand(const char* categoryList, bool includeDownloadStation, ResultsLog& log);
