#include "assetdb/package_install.h"

// Stand-ins: see the header.

int32_t InstallPackageFile(const char*, ResultsLog&, uint32_t, bool& outFlag) {
    outFlag = false;
    return 0;
}

int32_t InstallFromFolderTree(const char*, ResultsLog&, uint32_t, bool& outFlag) {
    outFlag = false;
    return 0;
}
