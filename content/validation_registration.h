#pragma once
// Installs the content library's validation into the asset database's hooks; start-up calls
// it once, before the database opens.
#include "vex/base/pstring.h"

class ResultsLog;

void RegisterContentValidation();

// The installed check of one asset: the config, then (when it passed) the asset's files, with
// one container between the two. For now there is no kind schema: nothing is checked, nothing
// is added to the log and the asset is accepted.
bool ValidateConfigAndFiles(const char* configPath, ResultsLog& log, const Vex::PString& archiveName);
