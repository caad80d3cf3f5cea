#pragma once
// Folder scans: finding asset folders under the named roots and entering their records into
// the index.
//
// Stand-ins, until the scans arrive with the records built from configs: each keeps its name
// and arguments and finds nothing.
//   CollectKnownLocationKeys  leaves the set as it is
//   ScanFolder                scans nothing
//   ScanLocalFolders          scans nothing
//   ScanArchiveRoot           scans nothing
#include <atomic>
#include <set>

#include "vex/base/pstring.h"
#include "vex/base/string.h"

class QDBAssetIndex;

// The location keys of the records already in the index (folders a scan need not add).
using KnownLocationKeys = std::set<Vex::String>;

// Under the shared database lock: the keys of every record.
void CollectKnownLocationKeys(KnownLocationKeys& known);
// Scans the folder of the root (kind 0 archive entry, 1 local folder, 2 editing folder).
void ScanFolder(KnownLocationKeys& known, QDBAssetIndex& index, const Vex::PString& rootName,
                const char* folderPath, int kind, const std::atomic<bool>& cancel);
// The 256 folders "hash-%02X" of the root, each with kind 1.
void ScanLocalFolders(KnownLocationKeys& known, const Vex::PString& rootName, const std::atomic<bool>& cancel);
// Every entry of an archive root opened through the archive cache, each with kind 0.
void ScanArchiveRoot(KnownLocationKeys& known, const Vex::PString& rootName, const std::atomic<bool>& cancel);
