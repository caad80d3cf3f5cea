/*
 * Gives fixed answers that fit the failure test of each caller: false, a count of 0, a null KUID,
 * or -1 that a handler returns directly as its exit code. Output parameters are still written, so
 * a caller does not read an old value.
 */
#include "app/command_placeholders.h"

#include "vex/sys/process.h"

// See the header: every operation here does no work, adds no entry and reports failure.

bool TrySetDatabaseSetting(const char*, const char*, const char*, uint32_t) { return false; }

int32_t InstallPackageFile(const char*, ResultsLog&, uint32_t, bool& outFlag) {
    // Set even though nothing is installed; the count of 0 is what makes the caller return -1,
    // since it asks for more than 0.
    outFlag = false;
    return 0;
}

int32_t InstallFromFolderTree(const char*, ResultsLog&, uint32_t, bool& outFlag) {
    outFlag = false;
    return 0;
}

bool QDBDeleteAsset(const KUID&, bool, ResultsLog*) { return false; }

KUID GenerateKuid() { return KUID::Null; }

// The caller appends a line end, so its file then holds just that.
void ListProductBuilds(Vex::String& out) { out.clear(); }

bool BackupKeywords(const char*, const char*, const char*) { return false; }

bool ImportKeywords(const char*, const char*, const char*) { return false; }

bool PrintAssetStatus(const KUID&, ResultsLog&) { return false; }

bool ValidateAssetCommand(const KUID&, ResultsLog&) { return false; }

bool DlsParse(const char*, ResultsLog&) { return false; }

bool DlsDeleteAll(ResultsLog&) { return false; }

int32_t EditAssetCommand(const KUID&, ResultsLog&) { return -1; }

int32_t PrintConfigCommand(const KUID&, ResultsLog&) { return -1; }

int32_t CommitAssetCommand(const KUID&, ResultsLog&) { return -1; }

int32_t RevertAssetCommand(const KUID&, ResultsLog&) { return -1; }

int32_t ImportConsistsCommand(const char*, ResultsLog&) { return -1; }

int32_t RepairDatabaseCommand(int32_t, ResultsLog&) { return -1; }

int32_t ListAuthorsCommand(ResultsLog&) { return -1; }

int32_t SearchByCategoryCommand(const char*, bool, ResultsLog&) { return -1; }

// Completes the type the header only declares, which new and delete below need.
struct CdpExportPackage {};

CdpExportPackage* CreateCdpExportPackage() { return new CdpExportPackage; }

void DestroyCdpExportPackage(CdpExportPackage* package) { delete package; }

bool AddAssetToCdpExport(CdpExportPackage&, const KUID&, ResultsLog&) { return false; }

bool SaveCdpExportPackage(CdpExportPackage&, const char*, Vex::String& error) {
    // An empty text keeps "createcdp" from printing an error line.
    error.clear();
    return false;
}
