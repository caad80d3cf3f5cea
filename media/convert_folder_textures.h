#pragma once
// Converts every ".texture.txt" file of a folder tree (inside the named root when one is
// given, else on disk). 2: everything converted; 0: a conversion failed or a folder could
// not be listed; 1: a conversion job failed with an exception.
#include <cstdint>

#include "core/log/results_log.h"
#include "vex/base/pstring.h"

int32_t ConvertFolderTextures(const Vex::PString& rootName, const char* folderPath, ResultsLog& log);
