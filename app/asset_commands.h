#pragma once
// The work of the commands that stands on asset records, configs, searches, packages and the
// repair task: the asset status line, validation of one asset, the package preparation for
// the download station, the removal of all local assets, and the inline work of "edit",
// "importconsists", "repairdatabase", "authors" and "searchbycategory".
#include <cstdint>

#include "core/kuid/kuid.h"
#include "core/log/results_log.h"
#include "core/soup/acs_chunk_ref.h"
#include "core/soup/kuid_collection.h"
#include "vex/base/string.h"

// "status": prints "+ <tag> : <letters> : <kind tags> : <display name>", the seven letters
// EIADLMF upper case where they hold; "Unknown AssetID." with context when the asset has no
// record.
bool PrintAssetStatus(const KUID& kuid, ResultsLog& log);

// "validate": opens the asset for reading and validates its folder into the log with the
// asset as the entries' context; false when it cannot be opened or has no path, else true
// whatever the checks found.
bool ValidateAssetCommand(const KUID& kuid, ResultsLog& log);

// "dlsparse": installs every asset of the package; when that logged no error, commits,
// prints, validates and reports each one, and writes "<keyword form>.cdp" and ".jpg" beside
// the package. An install error reverts every installed asset ("Aborted processing").
// False when the package cannot be read, the install failed or an export failed (the other
// assets are still finished).
bool DlsParse(const char* packagePath, ResultsLog& log);

// Each CR or LF becomes backslash n (a CR LF or LF CR pair is one break), each backslash two.
Vex::String EscapeText(const Vex::String& text);
// The tag forms of the KUIDs in order, separated by ", ".
Vex::PString JoinKuidList(const KUIDList& list);
// A package of just this asset saved at the path; "Unable to write asset to CDP: %s" and
// false when the save fails.
bool ExportOneAssetCdp(const KUID& kuid, const char* path, ResultsLog& log);
// False at once when the error text is set; else writes the chunk's bytes as they are.
bool SaveThumbnailChunk(const ACSChunkRef& thumbnail, Vex::String& error, const char* path);

// "dlsdeleteall": deletes, in index order, every asset with an archive, editing or loose
// folder, with its record; refused deletes are not reported. Always true; the log is unused.
bool DlsDeleteAll(ResultsLog& log);

// The author display name of the asset's author id (0, giving "-", for an unknown asset).
Vex::PString GetAssetAuthorName(const KUID& kuid);
// The name becomes the author table's display name of the id; true when it is not empty.
bool GetAuthorName(int32_t userId, Vex::PString& name);

// Each of these returns the command's exit code and adds its own entries (the texts named).

// OpenAsset for edit; no handle: "Unknown AssetID." with context, -1; else prints
// "+ <tag> : <absolute folder>" (content root, root and path joined with "/") and 0.
int32_t EditAssetCommand(const KUID& kuid, ResultsLog& log);
// Loads the old consist list ("Invalid input path." and -1 when it is no soup) and makes one
// committed consist asset for each train "train-0", "train-1", ... up to the first missing
// number, skipping trains without "name" or "list" and those whose name an installed consist
// already shows. 0 once the list loaded, whatever the trains' commits did.
int32_t ImportConsistsCommand(const char* path, ResultsLog& log);
// Runs the repair task inline at the level (150 extended, 100 normal, 50 patcher; the first
// two announce it on standard output) and copies its entries into the log; 255 when the
// repair logged an error, else 0.
int32_t RepairDatabaseCommand(int32_t level, ResultsLog& log);
// Prints the author of every present, locally available and enabled asset, each name once,
// in the index order of its first asset; 0.
int32_t ListAuthorsCommand(ResultsLog& log);
// The category list is upper case already; the download station is searched too when asked.
// Prints "+ <n> : assets matching the specified criteria" and "+ #<i> : <tag>" per match;
// -1 without output when nothing matches.
int32_t SearchByCategoryCommand(const char* categoryList, bool includeDownloadStation, ResultsLog& log);
