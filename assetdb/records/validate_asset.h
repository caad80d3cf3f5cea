#pragma once
// The asset database's entry into validation: the content library's checks of one asset
// folder, reached through the validation hooks. Takes the shared database lock itself and may
// run on any thread.
#include "vex/base/pstring.h"

class ResultsLog;

// Validates "config.chump" in the folder, else "config.txt"; false when the folder has
// neither. Whatever the checks throw becomes a "$qdb_validating_crash" error. True when the
// log's error count did not grow.
bool ValidateAsset(const Vex::PString& rootName, const char* folderPath, ResultsLog& log);
