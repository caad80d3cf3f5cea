// The commands of the script compiler and the script cipher. Both work in the folder that
// was current when the process started.
#include <string>
#include <vector>

#include "app/command_handlers.h"
#include "app/command_paths.h"
#include "app/startup.h"
#include "script/driver/script_compiler_main.h"
#include "script/source/script_source_file.h"
#include "vex/base/pstring.h"

int32_t RunCompile(CommandWords& c) {
    // The compiler gets the words as given, with the command word emptied so that its
    // options and source file begin at word 2, and works in the start-up folder.
    std::vector<char*> words(c.argv, c.argv + c.argc);
    char emptyWord[1] = {'\0'};
    words[1] = emptyWord;
    words.push_back(nullptr);
    CurrentFolderScope folder(GetStartupFolder());
    return ScriptCompilerMain(c.argc, words.data()) == 0 ? 0 : -1;
}

int32_t RunEncrypt(CommandWords& c) {
    if (!HasExtension(c.argument.View(), "gs")) return c.Fail("Invalid file path.");
    CurrentFolderScope folder(GetStartupFolder());
    const std::string source = JoinCommandPath(GetStartupFolder(), c.argument.View());
    const std::string output = source + "e";  // "x.gs" becomes "x.gse"
    ScriptSourceFile script;
    if (!script.Load(Vex::PString(""), source.c_str())) return c.Fail("Invalid file path.");
    if (!script.Save(Vex::PString(""), output.c_str())) return c.Fail("Invalid file path.");
    return 0;
}
