/*
 * Runs the installed validation hooks over one asset folder and judges the result by the growth of
 * the log's error count. Under the shared lock, the hooks first learn whether the root is an
 * archive; then the root is opened, the first config found is checked, and the root is released
 * before the verdict.
 */
#include "assetdb/records/validate_asset.h"

#include "assetdb/archive_cache.h"
#include "assetdb/qdb_lock.h"
#include "assetdb/validation_hooks.h"
#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "core/text/interface_text_db.h"
#include "core/threads/thread_role.h"
#include "vex/base/path.h"

namespace {

void NoteCrash(ResultsLog& log, const char* configPath) {
    // Severity 3 raises the error count, which is how a crash makes ValidateAsset return false.
    log.AddMessage(3, KorvalPropertyRef(), GetInterfaceText(Vex::PString("$qdb_validating_crash")),
                   NamedParameters{{"file_path", configPath}});
}

// The content library's checks of one config file; nothing they throw gets past here.
void RunGuardedValidation(const ValidationHooks& hooks, const char* configPath, const Vex::PString& rootName,
                          ResultsLog& log) {
    try {
        // The hook's return value is dropped: a check that returns false without logging an error
        // still passes.
        if (hooks.validateConfigAndFiles) hooks.validateConfigAndFiles(configPath, log, rootName);
    } catch (...) {
        NoteCrash(log, configPath);
    }
    // A separate try lets the finishing hook run after validation threw; if both throw, two crash
    // errors are logged.
    try {
        if (hooks.finishValidation) hooks.finishValidation();
    } catch (...) {
        NoteCrash(log, configPath);
    }
}

} // namespace

bool ValidateAsset(const Vex::PString& rootName, const char* folderPath, ResultsLog& log) {
    if (!folderPath) return false;
    // Interned texts left over from earlier validations go before the next one starts.
    if (ThreadRole::OnMainThread()) Vex::PStringCache::CollectGarbage();

    QDBLock lock(false);
    const ValidationHooks& hooks = GetValidationHooks();
    const bool inArchive = !rootName.IsEmpty() && ArchiveExistsInDataFolder(rootName.c_str());
    if (hooks.setAssetInArchive) hooks.setAssetInArchive(inArchive);

    OpenedResourceDatabase root;
    OpenResourceDatabase(rootName.c_str(), root);
    // Baseline for a log that already holds errors: 1 before and 1 after passes, 1 before and 2
    // after fails.
    const int32_t errorsBefore = log.GetErrorCount();
    bool found = false;
    for (const char* name : {"config.chump", "config.txt"}) {
        Vex::FilePath configPath(folderPath);
        configPath.AddPath(name);
        if (!configPath.IsValid() || !FileExistsAt(rootName, configPath.c_str())) continue;
        if (hooks.setCurrentAsset) hooks.setCurrentAsset(folderPath, rootName, name);
        RunGuardedValidation(hooks, configPath.c_str(), rootName, log);
        found = true;
        break;
    }
    ReleaseResourceDatabase(root.database);
    return found && log.GetErrorCount() == errorsBefore;
}
