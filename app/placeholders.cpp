// Stand-ins with their final names and signatures, each doing the least the process entry
// needs; each goes when the real one is built.
#include <sys/stat.h>

#include <cstdio>

#include "app/app_state.h"
#include "app/startup.h"
#include "assetdb/database_ownership.h"
#include "vex/sys/process.h"

bool OpenDatabaseOwnership(const Vex::String& /*indexPath*/, bool /*patch*/) { return true; }

namespace {

Vex::String& StartupFolder() {
    static Vex::String* folder = new Vex::String;   // never destroyed
    return *folder;
}

Vex::String& ToolName() {
    static Vex::String* name = new Vex::String;   // never destroyed
    return *name;
}

} // namespace

const Vex::String& GetStartupFolder() { return StartupFolder(); }

bool InitApplication(AppContext& /*app*/, const char* /*programPath*/, int /*argc*/, char** /*argv*/) {
    // The program's folder comes from the system (links resolved), not from the caller's words.
    std::optional<std::string> program = Vex::GetModuleFileName();
    if (!program) {
        std::fputs("- KexLib initialisation failed.\n", stderr);
        return true;
    }
    // The system gives an absolute path, so it has a "/" before the file name.
    const std::string folder = program->substr(0, program->rfind('/') + 1);

    if (std::optional<std::string> current = Vex::GetCurrentFolder()) StartupFolder() = *current;
    Vex::SetCurrentFolder(folder);

    // The content library's data folder must be there.
    struct stat info;
    std::string data = folder + "KexData";
    if (::stat(data.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fputs("- KexLib initialisation failed.\n", stderr);
        return true;
    }
    return false;
}

void ShutdownApplication(AppContext& /*app*/) {}

void SetToolName(const char* name) { ToolName() = name; }
