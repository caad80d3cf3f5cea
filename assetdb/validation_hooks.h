#pragma once
// The asset database validates assets through the content library, which sits above it: the
// database calls only the operations below, and the content library installs them at start-up
// (RegisterContentValidation), so the database never links against it. ValidateAsset calls
// them in this order for one asset: setAssetInArchive, setCurrentAsset, validateConfigAndFiles,
// finishValidation.
#include "vex/base/pstring.h"

class ResultsLog;

struct ValidationHooks {
    // Tells the data manager whether the asset being validated lies in a ".ja" archive.
    void (*setAssetInArchive)(bool inArchive) = nullptr;
    // Makes the asset folder (inside the named root) the data manager's current asset, with the
    // config file name ("config.chump" or "config.txt") as its current file.
    void (*setCurrentAsset)(const char* folderPath, const Vex::PString& archiveName, const char* configFileName) = nullptr;
    // Runs the content library's checks of one asset: its config against the kind schema and,
    // only when that passed, the files in its folder, both on one container that this call
    // creates and deletes after both have copied their problems. Their warnings and errors go
    // into the log. True when both passed. May throw; the caller turns that into a log entry.
    bool (*validateConfigAndFiles)(const char* configPath, ResultsLog& log, const Vex::PString& archiveName) = nullptr;
    // After every validation, whether it threw or not: purges the data manager's cache and
    // clears its mesh-problem flag.
    void (*finishValidation)() = nullptr;
};

// Installs the operations (a copy is kept; a later call replaces them). Called at start-up,
// before the database opens and before any other thread exists.
void SetValidationHooks(const ValidationHooks& hooks);
// The installed operations; every slot is null before SetValidationHooks.
const ValidationHooks& GetValidationHooks();
