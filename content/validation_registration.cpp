/*
 * Connects the asset database to the content checks through a table of function pointers. The
 * installed functions share the DataManager singleton, so what one sets there remains until it is
 * set again or cleared.
 */
#include "content/validation_registration.h"

#include "assetdb/validation_hooks.h"
#include "content/asset_validation.h"
#include "content/container.h"
#include "content/data_manager.h"

void RegisterContentValidation() {
    ValidationHooks hooks;
    hooks.setAssetInArchive = &SetValidationAssetInArchive;
    hooks.setCurrentAsset = &SetValidationCurrentAsset;
    hooks.validateConfigAndFiles = &ValidateConfigAndFiles;
    hooks.finishValidation = &FinishValidation;
    SetValidationHooks(hooks);
}

void SetValidationAssetInArchive(bool inArchive) { KexLib::DataManager::Instance()->SetAssetInArchive(inArchive); }

void SetValidationCurrentAsset(const char* folderPath, const Vex::PString& archiveName, const char* configFileName) {
    KexLib::DataManager& manager = *KexLib::DataManager::Instance();
    manager.SetAssetResourceDatabase(folderPath, archiveName.IsEmpty() ? "" : archiveName.c_str());
    manager.SetCurrentFileName(configFileName);
}

bool ValidateConfigAndFiles(const char* configPath, ResultsLog& log, const Vex::PString& archiveName) {
    // The node outlives both copies of the problems: deleting it takes its problems back out.
    KexLib::Container top;
    // The config check receives the container by pointer and the file check then works from it, so
    // the order is fixed and a failed config skips the files.
    if (!KexLib::ValidateAssetConfig(configPath, log, &top, archiveName)) return false;
    return KexLib::ValidateAssetFiles(top, log);
}

void FinishValidation() {
    KexLib::DataManager& manager = *KexLib::DataManager::Instance();
    manager.PurgeCache();
    // The flag lives in the singleton and would otherwise carry over to the next asset.
    manager.SetMeshProblem(false);
}
