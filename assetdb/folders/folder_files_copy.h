#pragma once
// The file step of the folder transform: every file of the source folder tree written into
// the target folder, sub-folders included. Stand-in for reading the folder into a files tree
// and writing that tree out again (the package layer's folder reader and tree writer), until
// those are in: it copies the files directly, without their name and extension rules.
#include "core/log/results_log.h"
#include "vex/base/pstring.h"

// Source inside the named root (an absolute folder with an empty root name), target an
// absolute folder that exists. Links are not followed; nesting deeper than 256 folders is
// refused. Every file goes through a whole-file write. False when a folder cannot be listed
// or a file cannot be copied (reported in the log); the target may then hold a part.
bool CopyFolderFiles(const Vex::PString& sourceRoot, const char* sourceFolder, const char* targetFolder,
                     ResultsLog& log);
