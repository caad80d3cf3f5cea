/*
 * Validates one asset in two phases that share a container and the global error handler. The
 * config phase makes the asset current, loads its config, settles future, obsolete and old
 * archived ones early and puts the rest through the container's schema check. The file phase works
 * on the config that container then holds, so it has to come second and with the same one.
 * Problems gather in the handler, which is emptied before each phase's checks.
 */
#include "content/asset_validation.h"

#include <string>

#include "content/ansi_text.h"
#include "content/conditions/validation_conditions.h"
#include "content/container.h"
#include "content/data_manager.h"
#include "content/error_handler.h"
#include "content/kex_names.h"
#include "content/texture_descriptions.h"
#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "core/soup/soup_file.h"
#include "core/text/interface_text_db.h"
#include "vex/base/ascii.h"
#include "vex/base/path.h"

namespace KexLib {
namespace {

// The first build whose configs this program cannot read is 3.11.
constexpr int32_t kNewestBuild = 310;
// Archived configs older than 2.90 are taken as they are.
constexpr int32_t kCheckedArchiveBuild = 290;

void AddInterfaceText(ResultsLog& log, int32_t severity, const char* key) {
    log.AddMessage(severity, KorvalPropertyRef(), ToAnsiText(GetInterfaceText(Vex::PString(key)).c_str()));
}

void CopyProblems(ResultsLog& log) {
    const ErrorHandler* handler = ErrorHandler::Instance();
    if (!handler) return;
    for (const ValidationProblem& problem : handler->GetProblems()) {
        if (problem.severity == ErrorHandler::kNote) continue;
        log.AddMessage(problem.severity, KorvalPropertyRef(), problem.text);
    }
}

void ClearProblems() {
    if (ErrorHandler* handler = ErrorHandler::Instance()) handler->Clear();
}

// A null path is treated as the empty one.
std::string FolderOf(const char* path) {
    Vex::FilePath folder(path ? path : "");
    folder.RemoveLastName();
    return folder.Text();
}

// The current asset's folder: data path, resource-database folder, asset folder. An asset
// folder outside the data path is kept as the absolute path it is.
std::string CurrentAssetFolder() {
    const DataManager& manager = *DataManager::Instance();
    const Vex::String& asset = manager.GetAssetFolder();
    if (Vex::FilePath::IsAbsolute(asset)) return asset;
    Vex::FilePath folder(GetDataPath());
    const Vex::PString database = manager.GetDataFolder();
    if (!database.IsEmpty()) folder.AddPath(database.View());
    folder.AddPath(asset);
    return folder.Text();
}

} // namespace

bool ValidateAssetConfig(const char* configPath, ResultsLog& log, Container* container,
                         const Vex::PString& archiveName) {
    DataManager& manager = *DataManager::Instance();
    manager.BuildKindSchema();
    const char* root = archiveName.IsEmpty() ? "" : archiveName.c_str();
    manager.SetAssetResourceDatabase(FolderOf(configPath).c_str(), root);
    ClearProblems();

    // A config that cannot be loaded reads as one without entries: build 1.3 and no kind.
    ACSChunkRef config;
    const bool absolute = configPath && IsAbsolutePath(configPath);
    // An absolute path is loaded with a null root, since it already says where the file is.
    if (!configPath || !LoadSoupFile(config, absolute ? nullptr : root, configPath) || config.IsEmpty())
        config.MakeContainer();

    const float build = config.GetFloat(Names::kKorvalBuild, 1.3f);
    // The 0.1 keeps a product just below a whole number from truncating to the build before: 3.1
    // gives 310 and passes, 3.11 gives 311 and is refused.
    const int32_t b = static_cast<int32_t>(build * 100.0f + 0.1f);
    if (b > kNewestBuild) {
        AddInterfaceText(log, 3, "$kex_future_asset");
        return false;
    }
    const std::string kind = config.GetString(Names::kKind);
    // The early acceptances leave the container untouched, so a new one still has no entries and
    // ValidateAssetFiles passes it at once.
    if (Vex::AsciiEqualsNoCase(kind, "water")) {
        AddInterfaceText(log, 2, "$kex_obsolete_water");
        return true;
    }
    if (Vex::AsciiEqualsNoCase(kind, "colorbarn-skin")) {
        AddInterfaceText(log, 2, "$kex_obsolete_colorbarn");
        return true;
    }
    // A config without a build counts as 130 and is therefore accepted here when archived.
    if (manager.GetAssetInArchive() && b < kCheckedArchiveBuild) return true;

    manager.BuildKindSchema();
    if (container) {
        const bool passed = container->Validate(config);
        CopyProblems(log);
        return passed;
    }
    Container fresh;
    const bool passed = fresh.Validate(config);
    // Copied before the node goes away, since it takes its problems with it.
    CopyProblems(log);
    return passed;
}

bool ValidateAssetFiles(Container& container, ResultsLog& log) {
    if (container.GetConfig().GetChildCount() == 0) return true;
    ClearProblems();
    const std::string folder = CurrentAssetFolder();
    // The result is kept instead of returned, so that a failing export can still add its problems
    // to the same log.
    const bool textures = CheckTextureDescriptions(folder.c_str(), folder.c_str());
    ACSChunkRef exported;
    exported.MakeContainer();
    const bool exportPassed = container.Export(exported);
    // The conditions run only on a container that exported.
    const bool conditions = exportPassed && RunContainerConditions(container);
    // Warnings and errors reported along the way stay out of the log when all three steps passed.
    if (textures && exportPassed && conditions) return true;
    CopyProblems(log);
    return false;
}

} // namespace KexLib
