/*
 * Brings the engine, the content library, the standard folders and the asset database up in
 * dependency order, and takes them down again. InitApplication derives the folders from the
 * program's path, creates the engine objects in the AppContext, then prepares the content root
 * before it opens the database there. The folders and the opened archives are kept in one
 * process-wide state, which the getters and ReleaseDataFolders read later. ShutdownApplication
 * belongs after a successful start only; a failed start returns true and undoes nothing.
 */
#include "app/startup.h"

#include <cstdio>
#include <vector>

#include "app/app_state.h"
#include "app/database_hooks.h"
#include "assetdb/archive_cache.h"
#include "assetdb/archives/texture_archive_registration.h"
#include "assetdb/asset_database.h"
#include "assetdb/kuid_generator.h"
#include "content/data_manager.h"
#include "content/error_handler.h"
#include "content/validation_registration.h"
#include "media/plugins/engine_plugins.h"
#include "vex/assets/resource_system.h"
#include "vex/base/ascii.h"
#include "vex/base/file_system.h"
#include "vex/base/log.h"
#include "vex/base/options.h"
#include "vex/base/path.h"
#include "vex/base/rand.h"
#include "vex/core/os.h"
#include "vex/core/plugin.h"
#include "vex/scene/render_kernel.h"
#include "vex/sys/process.h"

namespace {

// The folder texts stay empty until InitApplication fills them, the content root last. archives
// holds one cache reference per element, to be given back by ReleaseDataFolders.
struct StartupState {
    Vex::String startupFolder;
    Vex::String programFolder;
    Vex::String contentRoot;
    std::vector<KorvalResourceDatabase*> archives;
    Vex::PluginBase* imagePlugin = nullptr;
};

// Allocated once and never deleted, so the references the folder getters return stay valid until
// the process ends.
StartupState& State() {
    static StartupState* state = new StartupState;
    return *state;
}

// Paths under the content root. A parent stands before its children, "cache" before
// "cache\\water", so it has been handled by the time they are created.
const char* const kStandardFolders[] = {
    "cache", "trash", "cache\\bookmarks", "cache\\libraries", "cache\\syslibs", "cache\\sessions",
    "cache\\water", "local", "editing", "settings",
};
const char* const kArchiveDatabases[] = {"data", "video", "local", "trash", "editing", "cache", "settings"};

// Accepts the whole word in any letter case. The loop stops at the first difference or at the end
// of the shorter text, and both must have ended: "NoRender" passes, while "noren" and "norenders"
// fail.
bool IsNoRender(const char* word) {
    static const char kWord[] = "norender";
    if (!word) return false;
    size_t i = 0;
    for (; word[i] && kWord[i]; ++i) {
        if (Vex::AsciiToLower(word[i]) != kWord[i]) return false;
    }
    return word[i] == '\0' && kWord[i] == '\0';
}

// The engine's image plug-in type, kept for the run.
Vex::PluginBase* LookupImagePluginType(const Vex::UId& identifier, const char* name) {
    return Vex::PluginSystem::Find(identifier, name);
}

} // namespace

const Vex::String& GetStartupFolder() { return State().startupFolder; }
const Vex::String& GetProgramFolder() { return State().programFolder; }
const Vex::String& GetContentRoot() { return State().contentRoot; }

bool InitApplication(AppContext& app, const char* programPath, int argc, char** argv) {
    StartupState& s = State();
    KexLib::ErrorHandler::Create();
    RegisterContentValidation();
    RegisterArchiveCacheForTextures();

    // The program's folder, in the program's spelling.
    std::optional<std::string> module = Vex::GetModuleFileName();
    Vex::FilePath folder(module ? *module : std::string(programPath ? programPath : ""));
    folder.ReplaceForwardSlashes();
    folder.RemoveLastName();
    // Later paths are built on this folder, so an unusable one stops the start before any engine
    // object exists.
    if (!folder.IsValid() || folder.IsEmpty()) {
        std::fputs("- KexLib initialisation failed.\n", stderr);
        return true;
    }
    s.programFolder = folder.Text();

    // Must be read before the current folder changes two lines below, or relative paths given by
    // the user would be taken from the program's folder.
    std::optional<std::string> current = Vex::GetCurrentFolder();
    s.startupFolder = current ? *current : std::string();
    // The stored spelling uses "\" separators, so it is resolved to a native path for the system
    // call.
    Vex::SetCurrentFolder(Vex::FileOps::ResolveNativePath(s.programFolder));

    Vex::FilePath dataFolder(s.programFolder);
    dataFolder.AddPath("KexData\\");
    dataFolder.ReplaceForwardSlashes();
    if (!dataFolder.IsValid() || !KexLib::DataManager::CreateInstance(dataFolder.c_str(), "")) {
        std::fputs("- KexLib initialisation failed.\n", stderr);
        return true;
    }

    bool noRender = false;
    // Every word counts, wherever it stands, and the word is left in argv for the command to see.
    for (int i = 0; i < argc; ++i) noRender = noRender || IsNoRender(argv[i]);
    // The render choice is fixed here, because the option text goes in with the OS object and the
    // render kernel is later initialised from that object.
    app.os = new Vex::OS("Korval Util", noRender ? "-NullRender -LogFile=/dev/null"
                                                 : "-render=OpenGL -hidewindow -LogFile=/dev/null");
    app.resourceSystem = new Vex::ResourceSystem;
    app.renderKernel = new Vex::RenderKernel(nullptr, 8.0f);

    // The program's plug-ins are gathered from its own export before the engine looks.
    Vex::PluginSystem::Gather(&VexGetPlugins);
    if (!app.os->Init()) {
        std::fputs("- Vex OS initialisation failed.\n", stderr);
        return true;
    }
    Vex::Options::Global().Init("KorvalUtil", "");
    Vex::Log::Init(app.os->GetOptionText());
    app.resourceSystem->Init(Vex::Options::Global());
    Vex::Rand::SeedDefault();

    if (!app.renderKernel->Init(app.os)) {
        std::fputs("- Unable to initialize render system\n\n", stderr);
        return true;
    }
    KexLib::DataManager::Instance()->AttachApplication(app);
    KexLib::DataManager::Instance()->RegisterKorvalBumpVertexType();

    // The content root: the data folder stepped up twice.
    Vex::FilePath root(dataFolder);
    root.RemoveLastName();
    root.RemoveLastName();
    s.contentRoot = root.Text();
    SetUpDataFolders(s.contentRoot);

    QDBOpenSettings settings;
    settings.rootPath = s.contentRoot;
    // The hooks are kept in a plain global without a lock, so they have to be in place before the
    // database opens and its threads may read them.
    InstallDatabaseAppStateHooks();
    InstallLoginStateHooks();
    OpenDatabase(settings);
    InitKuidGenerator(s.contentRoot);
    SetMainThread();
    s.imagePlugin = LookupImagePluginType(Vex::ImagePluginKind(), "bmp");
    return false;
}

// Needs the content root to be known. Folders are created before the archives are opened, and each
// call adds references that ReleaseDataFolders must return.
void SetUpDataFolders(const Vex::String& contentRoot) {
    StartupState& s = State();
    SetKuidUserFolder(contentRoot);
    LoadBaseKuid();
    for (const char* name : kStandardFolders) {
        Vex::FilePath path(contentRoot);
        path.AddPath(name);
        Vex::FileOps::Md(path.View());
    }
    for (const char* name : kArchiveDatabases) {
        // Open answers null when the cache has no free slot; such an archive is left out, so only
        // references really taken are released later.
        if (KorvalResourceDatabase* db = ArchiveCache::Open(name, contentRoot)) s.archives.push_back(db);
    }
    Vex::FilePath scripts(contentRoot), libraries(contentRoot);
    scripts.AddPath("scripts/");
    libraries.AddPath("libraries/");
    Vex::FileOps::Subst("scripts", scripts.View(), true);
    Vex::FileOps::Subst("libraries", libraries.View(), true);
}

// Gives back one reference per recorded archive and drops the two names set up by
// SetUpDataFolders. The databases themselves stay in the cache, since Release only lowers a count.
void ReleaseDataFolders() {
    StartupState& s = State();
    for (KorvalResourceDatabase* db : s.archives) ArchiveCache::Release(db);
    s.archives.clear();
    Vex::FileOps::Subst("scripts");
    Vex::FileOps::Subst("libraries");
}

// The database closes first, while the data manager and the archives it may use still exist. The
// engine objects then go in the reverse order of their creation, and the error handler, created
// before everything else, goes last.
void ShutdownApplication(AppContext& app) {
    CloseDatabase();
    // The vertex type is unregistered through the instance, so this must come before Destroy and
    // be skipped when there is none.
    if (KexLib::DataManager::HasInstance()) KexLib::DataManager::Instance()->UnregisterKorvalBumpVertexType();
    KexLib::DataManager::Destroy();
    ReleaseDataFolders();
    delete app.renderKernel;
    app.renderKernel = nullptr;
    delete app.resourceSystem;
    app.resourceSystem = nullptr;
    delete app.os;
    app.os = nullptr;
    KexLib::ErrorHandler::Destroy();
}
