#pragma once
// Folder scans: walking the named roots for asset folders the index does not know yet and
// entering a record for each. A folder that cannot become a record is moved to the root
// "trash" (under its own name when free there), or deleted when it holds no file at all.
// Scans never follow symbolic links and stop as soon as their cancel flag is set.
#include <atomic>
#include <string_view>

#include "assetdb/scans/location_keys.h"
#include "vex/base/pstring.h"

class QDBAssetIndex;

// Folder kinds of a scan.
constexpr int kScanArchiveFolder = 0;   // inside an archive root (base and built-in roots)
constexpr int kScanLocalFolder = 1;     // a loose folder below a "local" hash folder
constexpr int kScanEditingFolder = 2;   // an editing folder

// Under the shared database lock: the keys of every record, from the last to the first.
void CollectKnownLocationKeys(KnownLocationKeys& known);
// Every sub-folder of the folder (a path inside the root; empty for the root's top) whose key
// is not known becomes a record through AddAssetFromFolder, in listing order; one that
// cannot is moved to "trash" when its tree holds a file, else deleted. A folder added is
// known from then on. A root that cannot be opened is skipped.
void ScanFolder(KnownLocationKeys& known, QDBAssetIndex& index, const Vex::PString& rootName,
                const char* folderPath, int kind, const std::atomic<bool>& cancel);
// The 256 folders "hash-00" to "hash-FF" of the root, each that exists scanned with kind 1.
void ScanLocalFolders(KnownLocationKeys& known, const Vex::PString& rootName, const std::atomic<bool>& cancel);
// Every folder at the top of a root opened through the archive cache, scanned with kind 0.
void ScanArchiveRoot(KnownLocationKeys& known, const Vex::PString& rootName, const std::atomic<bool>& cancel);

// A fresh record for the folder (a path inside the root) filled from its config and added to
// the index or merged into the record of its KUID under the exclusive database lock; a
// record whose folder signature then differs is marked for validation, refreshed and the
// repair level raised (50 for a built-in record, 100 otherwise). False when the config does
// not load, has no valid "kuid", or the merge fails (for example a second editing folder of
// an asset), and for an unknown kind.
bool AddAssetFromFolder(const char* folderPath, const Vex::PString& rootName, QDBAssetIndex& index, int kind);
