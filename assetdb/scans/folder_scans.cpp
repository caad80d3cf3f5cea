#include "assetdb/scans/folder_scans.h"

// Stand-ins: see the header.
void CollectKnownLocationKeys(KnownLocationKeys&) {}

void ScanFolder(KnownLocationKeys&, QDBAssetIndex&, const Vex::PString&, const char*, int, const std::atomic<bool>&) {}

void ScanLocalFolders(KnownLocationKeys&, const Vex::PString&, const std::atomic<bool>&) {}

void ScanArchiveRoot(KnownLocationKeys&, const Vex::PString&, const std::atomic<bool>&) {}
