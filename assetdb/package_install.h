#pragma once
// Installing assets from package files and from folder trees. One entry (a package entry:
// the asset's config children, "compression", "files" and an optional "dsid") is installed by
// writing its files and config into the asset's editing folder and, with kInstallCommit,
// committing it into its loose folder. Results go to the given log; a failed entry never
// stops a package or a tree.
#include <cstdint>
#include <vector>

#include "core/kuid/kuid.h"
#include "core/log/results_log.h"
#include "core/soup/acs_chunk_ref.h"
#include "vex/base/pstring.h"
#include "vex/base/string.h"

// Install flags.
constexpr uint32_t kInstallCommit = 2;       // commit the asset after writing it
constexpr uint32_t kInstallDsidMatched = 4;  // set by InstallAsset when the entry's "dsid" holds

// Header check texts.
extern const char kCdpNotValid[];      // "Content could not be read, as the file is not a valid CDP"
extern const char kCdpDamaged[];       // "Content could not be read, as the CDP file is damaged"
extern const char kCdpNewerVersion[];  // "This content requires a newer Korval version"

// Loads the file as a soup by its extension (inside the named root, "" = the file system) and
// checks it is a usable package; `error` is empty when it is, else the English reason, and
// `package` is then released.
void CheckPackageHeader(Vex::String& error, ACSChunkRef& package, const char* rootName, const char* path);

// The config an entry installs: a copy without "files", "dsid", "compression",
// "folder-icon" and ".cache", "kind" lower-cased, and "kuid-table" extended by what the entry
// requires.
void ExtractAssetConfig(const ACSChunkRef& entry, ACSChunkRef& config);
// Appends each listed KUID the config's "kuid-table" lacks, numbered on from its highest
// number, or makes the table the numbered list; the table ends up as the last child.
void MergeKuidTable(ACSChunkRef& config, const std::vector<KUID>& kuids);

// Installs one entry; the installed asset's KUID, or the null KUID. editingCopyLeft tells
// that a commit could not delete the working copy.
KUID InstallAsset(const ACSChunkRef& entry, ResultsLog& log, uint32_t flags, bool& editingCopyLeft);

// The number of assets installed from the package file. Holds the database lock exclusively
// for the whole package.
int32_t InstallPackageFile(const char* path, ResultsLog& log, uint32_t flags, bool& outFlag);

// Builds an entry from the folder (its config and files) and installs it.
KUID InstallFromFolder(const char* folderPath, ResultsLog& log, uint32_t flags, bool& outFlag);

// Installs every folder of the tree that holds a config (its sub-folders are not visited);
// the number of such folders met, whether or not their install succeeded. Links are not
// followed, and nesting deeper than 256 folders is not walked.
int32_t InstallFromFolderTree(const char* folderPath, ResultsLog& log, uint32_t flags, bool& outFlag);

// True when the path lies inside the content root's "editing" or "local" folder, where an
// install would delete its own source.
bool IsInsideWorkingFolders(const char* path);
