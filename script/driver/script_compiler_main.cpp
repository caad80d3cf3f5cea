/*
 * Turns a command line into at most one CompileScriptFile call and an exit value. The words are
 * scanned into local settings first, so options may also follow the source, and a missing source
 * leads to the option summary instead. Both ways then drain the log and release the include lists
 * before the result is returned, while -d prints and leaves during the scan.
 */
#include "script/driver/script_compiler_main.h"

#include <cstdio>
#include <string>

#include "script/driver/compile_pipeline.h"
#include "script/driver/language_manual.h"
#include "script/memory/compile_log.h"
#include "script/memory/scratch_name.h"
#include "vex/base/file.h"

namespace {

constexpr double kCompilerVersion = 1.02;

void PrintBanner(const char* programPath) {
    Scratch().Set(programPath ? programPath : "");
    Scratch().KeepFileNameInScratch();
    // name points into the shared scratch, so nothing may set the scratch again until the last
    // printf has used it.
    const char* name = Scratch().c_str();
    std::printf("OLVEX DaruDudodu Compiler V%4.2f\n\n", kCompilerVersion);
    std::printf("%s returns number of compile errors\n", name);
    std::printf("%s <option> <option>..\nwhere <option> is one of the following\n\n", name);
    std::printf("<-d> print documentation, u might wanna pipe it to a text document =)\n");
    std::printf("<-s> silent\n");
    std::printf("<-bfilename> dump the build info (compile log) to file\n");
    std::printf("<-ppathname> output path\n");
    std::printf("<-ofilename> output library filename\n");
    std::printf("<filename> input source file\n");
    std::printf("<-ipathname> additional include path\n");
}

// Writes every line, oldest first, to the log file (appended) and, unless silent, to
// standard output; then releases the log.
void FlushCompileLog(CompileLog& log, const std::string* logFile, bool silent) {
    Vex::File file;
    bool open = false;
    // The creating mode is tried after the plain one has failed; if both fail, the lines still go
    // to standard output unless silent.
    if (logFile) {
        // Append: open for writing (created when missing) and start at the end.
        open = file.Open(logFile->c_str(), Vex::File::ModeWrite) == 0 ||
               file.Open(logFile->c_str(), Vex::File::ModeWrite | Vex::File::ModeCreate) == 0;
        if (open) file.Seek(0, 2);
    }
    while (const char* line = log.TakeLine()) {
        if (open) {
            std::string text(line);
            text.push_back('\n');
            file.Write(text.data(), static_cast<int32_t>(text.size()));
        }
        if (!silent) std::printf("%s\n", line);
    }
    file.Close();
    log.Release();
}

} // namespace

int32_t ScriptCompilerMain(int argc, char** argv) {
    bool silent = false;
    std::string logFile;
    bool hasLogFile = false;
    std::string outputPath;
    bool hasOutput = false;
    std::string source;
    bool hasSource = false;
    IncludePathList includes;
    CompileLog log;

    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i] ? argv[i] : "";
        // The last such word wins. An empty or null word lands here too and leaves source empty
        // until a later word replaces it.
        if (word[0] != '-') {
            source = word;
            hasSource = true;
            continue;
        }
        // Values are joined to their letter: -pout gives "out", and a bare -p gives an empty path
        // that is passed as such, not as null.
        switch (word[1]) {
            case 's': silent = true; break;
            case 'b': logFile = word + 2; hasLogFile = true; break;
            case 'p': outputPath = word + 2; hasOutput = true; break;
            case 'i': includes.PushBack(new IncludePath{word + 2, Vex::PString()}); break;
            case 'd':
                std::printf("%s\n", LanguageManualText());
                // Paths gathered before -d are heap objects held by this list, so this exit has to
                // free them as well.
                includes.ClearAndDelete();
                return 0;
            default: break;   // "-c", "-t", "-l", "-o", a lone "-" and other letters do nothing
        }
    }

    int32_t result;
    if (hasSource && !source.empty()) {
        result = CompileScriptFile(source.c_str(), hasOutput ? outputPath.c_str() : nullptr, includes, log);
    } else {
        PrintBanner(argc > 0 ? argv[0] : "");
        result = 1;
    }
    FlushCompileLog(log, hasLogFile ? &logFile : nullptr, silent);
    includes.ClearAndDelete();
    IncludeSearchList().ClearAndDelete();
    return result;
}
