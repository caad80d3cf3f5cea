#pragma once
// Installs the content library's validation into the asset database's hooks; start-up calls
// it once, before the database opens.
#include "vex/base/pstring.h"

class ResultsLog;

void RegisterContentValidation();

// The installed operations, in the order the database calls them for one asset.
void SetValidationAssetInArchive(bool inArchive);
void SetValidationCurrentAsset(const char* folderPath, const Vex::PString& archiveName, const char* configFileName);
// The config, then (when it passed) the asset's files, on one container that is deleted only
// after both have copied their problems into the log.
bool ValidateConfigAndFiles(const char* configPath, ResultsLog& log, const Vex::PString& archiveName);
void FinishValidation();
