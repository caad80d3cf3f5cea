#pragma once
// Turning one asset folder into another: the move that opening an asset for edit (editing
// folder from the installed one) and committing it (installed folder from the editing one)
// are made of. The new folder is built beside the destination under a temporary name and
// swapped in by two renames, so a failure at any step leaves the destination as it was.
#include <cstdint>

#include "core/log/results_log.h"
#include "vex/base/pstring.h"

// Transform flags.
constexpr uint32_t kTransformBinaryConfig = 2;        // "config.chump", textures compiled
constexpr uint32_t kTransformKeepSourceTextures = 4;  // with 2: textures stay in source form

// Builds the destination folder from the source folder's files and config (saved as
// "config.chump" with flag 2, else "config.txt"), converting textures and dropping the
// encrypted twins of scripts with flag 2 unless flag 4 is set. A folder with an empty root
// name is an absolute path; otherwise it lies inside that named root. The destination must
// exist and its config (when it has one) must be writable. False on any failure, with the
// destination unchanged and the temporary folders removed.
bool TransformAssetFolder(const Vex::PString& sourceRoot, const char* sourceFolder, const Vex::PString& destRoot,
                          const char* destFolder, ResultsLog& log, uint32_t flags);

// For every ".gs" file of the folder tree whose ".gse" twin lies beside it, deletes the twin.
// Links are not followed. True when every deletion succeeded and every folder was listed.
bool DeleteEncryptedScriptTwins(const Vex::PString& root, const char* folder);
