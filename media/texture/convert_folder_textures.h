#pragma once
// Folder conversion of texture descriptions (files whose names end in ".texture.txt").
#include <cstdint>

#include "core/log/results_log.h"
#include "vex/base/pstring.h"

// Converts every description of a folder tree, inside the named root when one is given,
// else on disk, through one conversion job each (at most 8 of a folder in flight). Symbolic
// links are not followed. 2: every job and every sub-folder succeeded; 0: something failed
// (reported in the log) or the folder cannot be listed; 1: a job's step ended by an
// exception, the walk stopped (every started job has finished before the return).
// Runs on the main thread.
int32_t ConvertFolderTextures(const Vex::PString& archiveName, const char* folderPath, ResultsLog& log);

// Deletes the compiled texture of every description of the tree; true when every deletion
// succeeded and every folder could be listed.
bool DeleteCompiledTextures(const Vex::PString& archiveName, const char* folderPath);
