#pragma once
// Installing assets from package files and from folder trees.
//
// Stand-ins, until the installer arrives: each installs nothing, adds no entry, clears the
// out flag and answers 0.
//   InstallPackageFile
//   InstallFromFolderTree
#include <cstdint>

#include "core/log/results_log.h"

// The number of assets installed from the package file.
int32_t InstallPackageFile(const char* path, ResultsLog& log, uint32_t flags, bool& outFlag);

// The number of folders with a config met below the folder.
int32_t InstallFromFolderTree(const char* folderPath, ResultsLog& log, uint32_t flags, bool& outFlag);
