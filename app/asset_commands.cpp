#include "app/asset_commands.h"

// Stand-ins: see the header. Every one does no work, adds no entry and reports failure.

bool PrintAssetStatus(const KUID&, ResultsLog&) { return false; }

bool ValidateAssetCommand(const KUID&, ResultsLog&) { return false; }

bool DlsParse(const char*, ResultsLog&) { return false; }

bool DlsDeleteAll(ResultsLog&) { return false; }

int32_t EditAssetCommand(const KUID&, ResultsLog&) { return -1; }

int32_t ImportConsistsCommand(const char*, ResultsLog&) { return -1; }

int32_t RepairDatabaseCommand(int32_t, ResultsLog&) { return -1; }

int32_t ListAuthorsCommand(ResultsLog&) { return -1; }

int32_t SearchByCategoryCommand(const char*, bool, ResultsLog&) { return -1; }
