#pragma once
// The asset database validates assets through the content library, which sits above it: the
// database calls only the operations below, and the content library installs them at start-up
// (RegisterContentValidation), so the database never links against it. The data-manager calls
// that surround one validation (archive flag, current asset, cache purge) join this set as the
// data manager gains them.
#include "vex/base/pstring.h"

class ResultsLog;

struct ValidationHooks {
    // Runs the content library's checks of one asset: its config against the kind schema
    // and, only when that passed, the files in its folder. Their warnings and errors go into
    // the log. True when both passed. The archive name is the asset's root.
    bool (*validateConfigAndFiles)(const char* configPath, ResultsLog& log, const Vex::PString& archiveName) = nullptr;
};

// Installs the operations (a copy is kept; a later call replaces them). Called at start-up,
// before the database opens and before any other thread exists.
void SetValidationHooks(const ValidationHooks& hooks);
// The installed operations; every slot is null before SetValidationHooks.
const ValidationHooks& GetValidationHooks();
