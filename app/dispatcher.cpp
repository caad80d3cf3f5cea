/*
 * Picks a command by word 1 and runs its handler, whose return value becomes the result of the
 * dispatch: 0 or -1 for many, the number itself for the installed version and build commands. A
 * Command object carries the log, the raw words and word 2 in lower case to the handler. Handlers
 * check their arguments first and leave through Fail, which logs and gives -1, before any work is
 * done. The guarded entry point wraps the dispatch and ends the process with a code of its own on
 * a fault or an exception.
 */
#include "app/dispatcher.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/command_paths.h"
#include "app/command_placeholders.h"
#include "app/startup.h"
#include "core/files/atomic_file.h"
#include "core/kuid/kuid.h"
#include "media/convert_folder_textures.h"
#include "script/driver/script_compiler_main.h"
#include "script/source/script_source_file.h"
#include "vex/base/pstring.h"
#include "vex/sys/fault.h"
#include "vex/sys/process.h"

namespace {

// Differs from the -1 of a command that merely failed, so a caller can tell the two apart.
constexpr int32_t kExitFatal = -100;

// Changes only A to Z. The locale plays no part, and the bytes of non-ASCII characters in UTF-8
// text stay as they are.
std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Comparing the sizes first avoids making two copies when the texts cannot match.
    return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

// True when the path ends with "." and the extension, ignoring case.
bool HasExtension(std::string_view path, std::string_view extension) {
    // The dot needs one character more than the extension. For "x.gs" the index below is 4 - 2 - 1
    // = 1, the dot; for "gs" alone it would wrap round.
    if (path.size() < extension.size() + 1) return false;
    return path[path.size() - extension.size() - 1] == '.' &&
           EqualsIgnoringCase(path.substr(path.size() - extension.size()), extension);
}

// What one command sees of its words.
struct Command {
    // The log and argv are borrowed, not owned; the object lives only while DispatchCommand runs
    // its handler.
    ResultsLog& log;
    int argc;
    char** argv;
    Vex::PString argument;   // word 2 lower-cased; empty when absent

    bool HasArgument() const { return !argument.IsEmpty(); }
    // A word past the end or a null entry reads as empty text, so handlers need no null check. The
    // index must not be negative.
    const char* Word(int index) const { return index < argc && argv[index] ? argv[index] : ""; }

    // An argument error or an unknown word: severity 3, no asset, exit code -1.
    int32_t Fail(const char* text) const {
        log.AddMessage(3, KorvalPropertyRef(), Vex::PString(text));
        return -1;
    }

    // A KUID argument is parsed strictly: a malformed text gives the null KUID, which the
    // operation then does not find.
    KUID ArgumentKuid() const { return KUID::Parse(argument.c_str(), true); }
};

int32_t RunVersion(Command&) {
    std::printf("Build %d\n", kBuildNumber);
    return 0;
}

// An exit status on Linux carries 8 bits, so a number is split over two commands: 770 (0x302)
// gives 2 here and 3 from the "hi" command.
int32_t RunInstalledVersionLo(Command&) { return kInstalledVersion & 0xFF; }
int32_t RunInstalledVersionHi(Command&) { return (kInstalledVersion >> 8) & 0xFF; }
int32_t RunInstalledBuildNumberLo(Command&) { return kBuildNumber & 0xFF; }
int32_t RunInstalledBuildNumberHi(Command&) { return (kBuildNumber >> 8) & 0xFF; }
int32_t RunInstalledVersion(Command&) { return kInstalledVersion; }
int32_t RunInstalledBuildNumber(Command&) { return kBuildNumber; }

int32_t RunEcho(Command& c) {
    // The words as they were given, not lower-cased.
    for (int i = 2; i < c.argc; ++i) {
        // A space follows each word, the last one too, so "echo a B" prints "a B " and a line end.
        std::fputs(c.Word(i), stdout);
        std::fputc(' ', stdout);
    }
    std::fputc('\n', stdout);
    return 0;
}

int32_t RunSetLanguage(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing input langauge id parameter.");
    static const char* const kLanguages[] = {"US", "UK", "CN", "CZ", "NL", "FR", "DE",
                                             "IT", "KR", "PL", "RU", "ES", "HU"};
    for (const char* language : kLanguages) {
        // The table is in upper case and the argument in lower case, hence the comparison that
        // ignores case: "us" matches "US", and "us" is what gets stored.
        if (!EqualsIgnoringCase(c.argument.View(), language)) continue;
        // Stored in lower case, waiting for the lock.
        return TrySetDatabaseSetting("internet", "language", c.argument.c_str(), 0) ? 0 : -1;
    }
    return c.Fail("Unknown language code.");
}

int32_t RunInstallCdp(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing input filepath parameter.");
    const std::string path = ResolveCommandPath(c.argument.View());
    bool flag = false;
    // Success means at least one asset was installed; a count of 0 gives -1.
    return InstallPackageFile(path.c_str(), c.log, 2, flag) > 0 ? 0 : -1;
}

int32_t RunInstallFromPath(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing input path parameter.");
    const std::string path = ResolveCommandPath(c.argument.View());
    // Tested before the install so that a wrong path gets its own log entry. A folder that exists
    // but yields nothing gives -1 without an entry from here.
    if (!FileExistsAt(Vex::PString(), path.c_str())) return c.Fail("Invalid input path.");
    bool flag = false;
    return InstallFromFolderTree(path.c_str(), c.log, 0, flag) > 0 ? 0 : -1;
}

int32_t RunImportConsists(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing input path parameter.");
    // The temporary string lives until the full expression ends, so the pointer stays valid
    // throughout the call.
    return ImportConsistsCommand(ResolveCommandPath(c.argument.View()).c_str(), c.log);
}

int32_t RunEdit(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing AssetID parameter.");
    return EditAssetCommand(c.ArgumentKuid(), c.log);
}

int32_t RunPrintConfig(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing AssetID parameter.");
    return PrintConfigCommand(c.ArgumentKuid(), c.log);
}

int32_t RunCompile(Command& c) {
    if (!c.HasArgument()) return c.Fail("Invalid file path.");
    // The compiler gets the words as given, with the command word emptied so that its
    // options and source file begin at word 2, and works in the start-up folder.
    std::vector<char*> words(c.argv, c.argv + c.argc);
    // A writable array, because the word list holds char* and a string literal is constant. It
    // must outlive the compiler call below.
    char emptyWord[1] = {'\0'};
    // Word 1 exists, since having an argument implies at least three words. Only the copied list
    // changes; the caller's argv keeps its command word.
    words[1] = emptyWord;
    // Ends the list with a null as argv itself does. It is not counted in the argc passed on.
    words.push_back(nullptr);
    // The earlier folder comes back when the function returns, also when the compiler throws.
    CurrentFolderScope folder(GetStartupFolder());
    return ScriptCompilerMain(c.argc, words.data()) == 0 ? 0 : -1;
}

int32_t RunEncrypt(Command& c) {
    // The extension is checked because the output name is made by adding one letter to the source
    // name.
    if (!c.HasArgument() || !HasExtension(c.argument.View(), "gs")) return c.Fail("Invalid file path.");
    CurrentFolderScope folder(GetStartupFolder());
    // With an empty start-up folder the scope above does nothing and the join returns the argument
    // unchanged, so the path then starts from the folder already current.
    const std::string source = JoinCommandPath(GetStartupFolder(), c.argument.View());
    const std::string output = source + "e";   // "x.gs" becomes "x.gse"
    ScriptSourceFile script;
    // Loading comes first, so a source that cannot be read leaves any existing output untouched.
    if (!script.Load(Vex::PString(""), source.c_str())) return c.Fail("Invalid file path.");
    if (!script.Save(Vex::PString(""), output.c_str())) return c.Fail("Invalid file path.");
    return 0;
}

int32_t RunListBuilds(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing path parameter.");
    // The file is replaced as a whole; any old content goes.
    Vex::String builds;
    ListProductBuilds(builds);
    // The builds are written as one line, and an empty list still gives a file with a single line
    // end.
    builds.push_back('\n');
    if (!WriteWholeFile(ResolveCommandPath(c.argument.View()), builds.data(), builds.size()))
        return c.Fail("Failed to open output file.");
    return 0;
}

int32_t RunCommit(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing AssetID parameter.");
    return CommitAssetCommand(c.ArgumentKuid(), c.log);
}

int32_t RunRevert(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing AssetID parameter.");
    return RevertAssetCommand(c.ArgumentKuid(), c.log);
}

int32_t RunDelete(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing AssetID parameter.");
    // No log is handed over, so this command reports a failure through its exit code alone.
    return QDBDeleteAsset(c.ArgumentKuid(), true, nullptr) ? 0 : -1;
}

int32_t RunGenerateKuid(Command&) {
    const KUID kuid = GenerateKuid();
    // The answer is written whatever it is; the exit code tells a null KUID apart.
    std::printf("<KUID2:%d:%u:%u>\n", kuid.userId, static_cast<unsigned>(kuid.contentId),
                static_cast<unsigned>(kuid.version));
    return kuid.IsNull() ? -1 : 0;
}

int32_t RunRepairDatabase(Command& c) {
    // The level for no argument and for any word other than the two below; an unknown word is not
    // an error.
    int32_t level = 100;
    if (c.argument.View() == "extended") level = 150;
    else if (c.argument.View() == "patcher") level = 50;
    return RepairDatabaseCommand(level, c.log);
}

int32_t RunCompressTexture(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing AssetID parameter.");
    // Unlike the other path commands this one uses a normalised folder, so "tex\sub\.." becomes
    // the "tex" folder under the current one.
    const std::string folder =
        TextureCommandFolder(Vex::GetCurrentFolder().value_or(std::string()), c.argument.View());
    // Only the result 2 counts as success; any other value becomes -1.
    return ConvertFolderTextures(Vex::PString(), folder.c_str(), c.log) == 2 ? 0 : -1;
}

int32_t RunAuthors(Command& c) { return ListAuthorsCommand(c.log); }

int32_t RunSearchByCategory(Command& c) {
    // For "-a" word 2 is the option itself, so the list moves to word 3 and must be present.
    // "searchbycategory -a tr" searches "TR" with the download station.
    if (c.argument.View() == "-a") {
        // The list follows as word 3, as given.
        const char* list = c.Word(3);
        if (*list == '\0') return c.Fail("Missing category parameter.");
        return SearchByCategoryCommand(ToUpperAscii(list).c_str(), true, c.log);
    }
    // Without "-a" a missing list is no error here: the empty text is passed on to the search.
    return SearchByCategoryCommand(ToUpperAscii(c.argument.View()).c_str(), false, c.log);
}

int32_t RunStatus(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing AssetID parameter.");
    return PrintAssetStatus(c.ArgumentKuid(), c.log) ? 0 : -1;
}

int32_t RunValidate(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing AssetID parameter.");
    return ValidateAssetCommand(c.ArgumentKuid(), c.log) ? 0 : -1;
}

int32_t RunCreateCdp(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing output path parameter.");
    // The output name and the KUIDs are used as given, not lower-cased.
    const char* output = c.Word(2);
    // Checked before the package is created, so a wrong name costs no work.
    if (!HasExtension(output, "cdp")) return c.Fail("The output filename must have a .cdp extension.");

    // The package type is only declared here, so the default deleter could not destroy it and the
    // matching function is supplied. The early returns below free the package through it.
    std::unique_ptr<CdpExportPackage, void (*)(CdpExportPackage*)> package(CreateCdpExportPackage(),
                                                                          DestroyCdpExportPackage);
    // With no KUIDs after the output name the loop does not run, and the package goes to the save
    // step empty.
    for (int i = 3; i < c.argc; ++i) {
        // These KUIDs are parsed leniently, unlike every other KUID argument.
        const KUID kuid = KUID::Parse(c.Word(i), false);
        // One bad KUID ends the command even when earlier assets were already added; the package
        // is dropped unsaved.
        if (kuid.IsNull()) return c.Fail("Invalid AssetID.");
        // Stops at the first asset that is not local or whose entry could not be added;
        // nothing is saved then.
        if (!AddAssetToCdpExport(*package, kuid, c.log)) return -1;
    }
    Vex::String error;
    if (!SaveCdpExportPackage(*package, ResolveCommandPath(output).c_str(), error)) {
        // The save error goes to the error stream and not to the log; an empty text prints
        // nothing.
        if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
        return -1;
    }
    return 0;
}

int32_t RunDlsParse(Command& c) {
    if (!c.HasArgument()) return c.Fail("Missing CDP filepath.");
    // The check above looks at the lower-cased copy, but the path is taken from the same word as
    // given.
    return DlsParse(ResolveCommandPath(c.Word(2)).c_str(), c.log) ? 0 : -1;
}

int32_t RunDlsDeleteAll(Command& c) { return DlsDeleteAll(c.log) ? 0 : -1; }

int32_t RunBackupKeywords(Command& c) {
    const std::string name = c.HasArgument() ? std::string(c.argument.View()) : std::string("KeywordsBackup.dat");
    // The name is already resolved against the current folder, so the folder argument stays empty.
    return BackupKeywords("", ResolveCommandPath(name).c_str(), "txt") ? 0 : -1;
}

int32_t RunImportKeywords(Command&) {
    // Takes no words from the command line: the folder is the data path and the file name is
    // fixed.
    return ImportKeywords(GetDataPath(), "KeywordsDump.dat", "txt") ? 0 : -1;
}

// Pairs a lower-case word with its handler; the word given is lower-cased before the comparison.
struct CommandEntry {
    const char* word;
    int32_t (*run)(Command&);
};

// In the order in which the words are tested.
const CommandEntry kCommands[] = {
    {"version", RunVersion},
    {"installedversionlo", RunInstalledVersionLo},
    {"installedversionhi", RunInstalledVersionHi},
    {"installedbuildnumberlo", RunInstalledBuildNumberLo},
    {"installedbuildnumberhi", RunInstalledBuildNumberHi},
    {"echo", RunEcho},
    {"installedversion", RunInstalledVersion},
    {"installedbuildnumber", RunInstalledBuildNumber},
    {"setlanguage", RunSetLanguage},
    {"installcdp", RunInstallCdp},
    {"installfrompath", RunInstallFromPath},
    {"importconsists", RunImportConsists},
    {"edit", RunEdit},
    {"printconfig", RunPrintConfig},
    {"compile", RunCompile},
    {"encrypt", RunEncrypt},
    {"listbuilds", RunListBuilds},
    {"commit", RunCommit},
    {"revert", RunRevert},
    {"delete", RunDelete},
    {"generatekuid", RunGenerateKuid},
    {"repairdatabase", RunRepairDatabase},
    {"compresstexture", RunCompressTexture},
    {"authors", RunAuthors},
    {"searchbycategory", RunSearchByCategory},
    {"status", RunStatus},
    {"validate", RunValidate},
    {"createcdp", RunCreateCdp},
    {"dlsparse", RunDlsParse},
    {"dlsdeleteall", RunDlsDeleteAll},
    {"backupkeywords", RunBackupKeywords},
    {"importkeywords", RunImportKeywords},
};

} // namespace

int32_t DispatchCommand(ResultsLog& log, AppContext& /*app*/, int argc, char** argv) {
    // A missing command word becomes empty text, which matches no entry and ends in the error
    // below.
    const char* commandWord = argc > 1 && argv[1] ? argv[1] : "";
    const Vex::PString word(ToLowerAscii(commandWord));
    Vex::PString argument("");
    // Word 2 is lower-cased once here for all handlers. When it is absent the argument stays
    // empty, which is what HasArgument tests.
    if (argc > 2 && argv[2]) argument = Vex::PString(ToLowerAscii(argv[2]));
    Command command{log, argc, argv, argument};

    for (const CommandEntry& entry : kCommands) {
        // Whole words are compared, so "installedversion" cannot be taken for "installedversionlo"
        // and the first match is the only one.
        if (word.View() == entry.word) return entry.run(command);
    }
    return command.Fail("Invalid argument, please check the help for the list of valid argument\n");
}

int32_t DispatchCommandGuarded(ResultsLog& log, AppContext& app, int argc, char** argv) {
    // A processor fault inside the command ends the process like an exception does.
    Vex::FatalSignalScope faults(kExitFatal);
    // The signal scope is set up before this block and outlives it, so it covers the whole
    // command. Every exception type is caught, and the process ends in the handler, which is why
    // no return value follows it.
    try {
        return DispatchCommand(log, app, argc, argv);
    } catch (...) {
        // Neither the command's log nor the shut-down runs; buffered output is flushed.
        Vex::TerminateProcess(kExitFatal);
    }
}
