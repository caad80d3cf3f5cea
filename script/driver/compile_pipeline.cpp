/*
 * Turns one script and its includes into a library file. CompileScriptFile fills the search list
 * and hands the bare file name to BuildScriptLibrary, which parses and analyses through the
 * recursive ParseScriptUnit and then generates code into the context; the result is serialized to
 * a buffer and written to disk. The search list, current arena, active scanner and scratch buffer
 * are reached through global accessors, so two compiles must not overlap, and a scratch value has
 * to be used before the next call that sets it.
 */
#include "script/driver/compile_pipeline.h"

#include <cstring>
#include <memory>
#include <string>

#include "script/analyse/semantic_check.h"
#include "script/diag/compile_diagnostics.h"
#include "script/generate/code_generator.h"
#include "script/library/library_writer.h"
#include "script/memory/code_buffer.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_context.h"
#include "script/memory/scratch_name.h"
#include "script/parse/script_parser.h"
#include "script/scan/flex_lexer.h"
#include "script/source/script_crc.h"
#include "script/source/script_source_file.h"
#include "vex/base/ascii.h"
#include "vex/base/file.h"
#include "vex/base/path.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folder part of a path: everything before its last separator ("" for a bare name, the
// separator itself for a name at the root). "out/" names the folder "out".
std::string FolderPart(const std::string& path) {
    // The scan stops just behind the last separator: "a/b.gs" gives end 2 and the folder "a",
    // while "/b.gs" gives end 1 and keeps "/", because an empty result already stands for a bare
    // name.
    size_t end = path.size();
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    if (end == 0) return std::string();
    if (end == 1) return path.substr(0, 1);
    return path.substr(0, end - 1);
}

// The last path component (after the last "\", "/" or ":").
std::string FileNamePart(const std::string& path) {
    size_t start = path.size();
    while (start > 0 && !IsSeparator(path[start - 1]) && path[start - 1] != ':') --start;
    return path.substr(start);
}

// A null text becomes an empty string. Names are lowered before lookup so that "A.gs" and "a.gs"
// meet the same symbol.
std::string LowerCase(const char* text) {
    std::string out(text ? text : "");
    for (char& c : out) c = Vex::AsciiToLower(c);
    return out;
}

// The library goes to a temporary file beside the target and replaces it only once it is
// complete, so a failed write never leaves a cut library (or destroys the previous one).
bool WriteLibraryFile(const std::string& path, const CodeBuffer& code) {
    const std::string temporary = path + ".tmp";
    Vex::File out;
    if (out.Open(temporary.c_str(), Vex::File::ModeWrite | Vex::File::ModeCreate) != 0) return false;
    // A short write counts as a failure, and the data is synced before the replace so that the
    // final name does not point to unwritten content.
    const bool written = out.Write(code.Data(), code.Length()) == code.Length() && out.Sync();
    // The file is closed first because some platforms refuse to rename or delete an open file.
    out.Close();
    if (!written || !Vex::File::Replace(temporary.c_str(), path.c_str())) {
        Vex::File::Unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool ScriptLibraryPath(const char* sourcePath, const char* outputPath) {
    const std::string source(sourcePath ? sourcePath : "");
    // Only a null output path falls back to the source's folder; an empty one gives an empty
    // folder.
    const std::string folder = FolderPart(outputPath ? std::string(outputPath) : source);
    Vex::FilePath library(FileNamePart(source));
    library.RemoveExtension();
    // The steps stop at the first that does not fit, so after a false result the scratch buffer
    // may hold a partial path.
    return Scratch().Set(folder.c_str()) && Scratch().AppendToScratchPath(library.c_str()) && Scratch().Append(".gsl");
}

IncludePathList& IncludeSearchList() {
    static IncludePathList list;
    return list;
}

// The parser takes no arguments and finds its input and output through the current arena and the
// active scanner. Both point to objects owned by callers or by this frame, so each return path
// clears what it has set.
int32_t ReadAndParseScript(const char* fileName, CompilerArena& arena) {
    CurrentArena() = &arena;
    // The arena keeps its own copy because the caller's string may end before the arena does.
    if (const char* copy = arena.texts.StrDup(fileName)) arena.fileName = copy;

    const char* lastContainer = "";
    bool found = false;
    std::string candidate;
    // The first match wins, and each entry is tried with both extensions before the next one: an
    // enciphered "x.gse" in the first folder is taken before a plain "x.gs" in the second.
    for (const IncludePathList::Node* n = IncludeSearchList().First(); n && !found; n = IncludeSearchList().Next(n)) {
        const IncludePath& entry = *n->data;
        lastContainer = entry.container.c_str();
        Vex::FilePath path(entry.path);
        path.AddPath(fileName);
        // A joined path that is too long only rules out this entry, since a shorter folder later
        // in the list may still fit.
        if (!path.IsValid() || path.Length() >= IncludePath::kPathField) continue;
        candidate = path.Text();
        const auto exists = [&](const std::string& p) {
            return lastContainer[0] ? Vex::File::Exists(lastContainer, p.c_str()) : Vex::File::Exists(p.c_str());
        };
        if (exists(candidate)) {
            found = true;
        } else if (path.IsExt("gs")) {
            path.SetExtension("gse");
            // The new extension is one character longer, so a path of 259 characters that passed
            // the first check now has 260 and must be refused here.
            if (path.IsValid() && path.Length() < IncludePath::kPathField && exists(path.Text())) {
                candidate = path.Text();
                found = true;
            }
        }
    }

    ScriptSourceFile source;
    // A file that was not found and one that could not be loaded give the same message, naming the
    // container of the last entry tried.
    if (!found || !source.Load(Vex::PString(lastContainer), candidate.c_str())) {
        LogCompileMessage(&arena, "Could not read file %s %s.", lastContainer, fileName);
        ++arena.errorCount;
        CurrentArena() = nullptr;
        return 1;
    }
    const char* text = source.GetData();
    if (!text) {
        ++arena.errorCount;
        CurrentArena() = nullptr;
        return 1;
    }
    const uint32_t size = source.GetSize();

    // The text belongs to the source object, which is declared before the scanner and therefore
    // outlives it.
    yyFlexLexer scanner(text, size);
    ActiveScanner() = &scanner;
    const int parsed = yyparse();
    // yyparse gives 0 on success and a nonzero value on failure, which is added to the count.
    arena.errorCount += parsed;
    if (parsed == 0) {
        // The checksum covers the text as loaded, so a plain script and its enciphered form get
        // the same one. The name's checksum leaves out the folder.
        arena.sourceCrc = Crc32(text, size);
        Scratch().Set(FileNamePart(fileName).c_str());
        arena.nameCrc = Crc32Lower(Scratch().c_str());
    }
    ActiveScanner() = nullptr;
    CurrentArena() = nullptr;
    return parsed != 0 ? 1 : 0;
}

// The steps depend on their order. The file is registered before its includes are visited, which
// ends include cycles, and it is analysed after them, when their classes are known. The key is the
// lower-case name without its folder, so "sub/c.gs" and "lib/c.gs" count as the same file and only
// the first one met is compiled.
int32_t ParseScriptUnit(CompilerContext& context, const char* fileName, CompilerArena& arena, bool isMain) {
    const std::string lower = LowerCase(fileName);
    int32_t r = ReadAndParseScript(lower.c_str(), arena);
    if (r != 0) return r;

    const std::string ownName = FileNamePart(lower);
    // The new symbol takes its name from the scratch buffer, so nothing may touch the buffer
    // between the two calls.
    auto* dependent = Scratch().Set(ownName.c_str()) ? context.symbols.NewDependentSymbol() : nullptr;
    if (!dependent || !context.symbols.InsertDependent(dependent)) {
        context.symbols.ReleaseSymbol(dependent);
        // A failed registration must not let the build go on as if nothing happened.
        ++arena.errorCount;
        LogCompileMessage(&arena, "Internal Compiler Error.");
        return 1;
    }
    dependent->sourceCrc = arena.sourceCrc;
    dependent->nameCrc = arena.nameCrc;
    // Numbers follow the order of registration: the main file gets 0 and its first new include 1.
    dependent->index = context.nextDependent++;

    // Errors are summed instead of stopping at the first failed include, so one build reports the
    // problems of all the sibling includes.
    int32_t errors = 0;
    for (SyntaxNode* node = arena.root; node; node = node->next) {
        if (node->kind != kNodeDeclaration || node->subKind != kDeclInclude || !node->child[0]) continue;
        const char* included = node->child[0]->value.text;
        if (!included || context.symbols.LookupGlobal(FileNamePart(LowerCase(included)).c_str())) continue;
        // This arena ends with the loop turn, so whatever later files need from the include must
        // be in the context by the time the call returns.
        CompilerArena includedArena;
        includedArena.Init(&context, arena.log);
        errors += ParseScriptUnit(context, included, includedArena, false);
    }
    context.symbols.ResetIds();
    // Without all its includes the file would only produce follow-up errors about unknown classes,
    // so it is not analysed.
    if (errors != 0) return errors;

    auto* own = static_cast<GSCompiler::GSDependentSymbol*>(context.symbols.LookupGlobal(ownName.c_str()));
    if (!own) return 1;
    // Each include made itself the current dependent during its own analysis, so this is set after
    // the loop, not at registration.
    context.symbols.SetCurrentDependent(own);
    arena.errorCount = 0;
    CompilerArena* previous = CurrentArena();
    CurrentArena() = &arena;
    r = CheckScriptSemantics(context, arena.root, !isMain);
    CurrentArena() = previous;
    return r;
}

// The context is reset on entry and left filled on return, because the library writer reads the
// results from it. The label table exists only during this call and is released on success and
// failure alike.
int32_t BuildScriptLibrary(const char* fileName, CompilerContext& context, CompileLog& log) {
    CreateLabelTable();
    std::string name(fileName ? fileName : "");
    // "x.gse" is compiled as "x.gs"; the reader falls back to the enciphered file.
    if (!name.empty() && name.back() == 'e') name.pop_back();

    context.Reset();
    context.symbols.Init();
    context.strings.SetBuckets(61);
    context.mainArena.Init(&context, &log);

    int32_t r = ParseScriptUnit(context, name.c_str(), context.mainArena, true);
    if (r != 0) {
        LogCompileMessage(&context.mainArena, "\nBuild Failed...");
    } else if (!GenerateScriptCode(context)) {
        LogCompileMessage(&context.mainArena, "\nInternal Code Generation Error...");
        r = 1;
    }
    ReleaseLabelTable();
    return r;
}

// The given list is copied entry by entry, since the search list deletes its own entries. It must
// not be the search list itself, which is emptied before the copying starts.
int32_t CompileScriptFile(const char* sourcePath, const char* outputPath, const IncludePathList& includes,
                          CompileLog& log) {
    const std::string source(sourcePath ? sourcePath : "");
    IncludePathList& search = IncludeSearchList();
    search.ClearAndDelete();
    // The source's folder comes first, so a file beside the script wins over one of the same name
    // in an include folder.
    search.PushBack(new IncludePath{FolderPart(source), Vex::PString()});
    for (const IncludePathList::Node* n = includes.First(); n; n = includes.Next(n))
        search.PushBack(new IncludePath{n->data->path, n->data->container});

    // Paths that do not fit their fields are refused, never cut.
    CompilerArena reporter;
    // There is no context yet, so a bare arena with only its log set carries the early messages.
    reporter.log = &log;
    if (source.size() >= ScriptSourceFile::kPathField) {
        LogCompileMessage(&reporter, "Could not read file  %s.", source.c_str());
        return 1;
    }
    for (const IncludePathList::Node* n = search.First(); n; n = search.Next(n)) {
        if (!n->data->Fits()) {
            LogCompileMessage(&reporter, "Could not read file  %s.", n->data->path.c_str());
            return 1;
        }
    }

    // The folder is dropped here because the first search entry supplies it again.
    const std::string fileName = FileNamePart(source);
    auto context = std::make_unique<CompilerContext>();
    int32_t result = BuildScriptLibrary(fileName.c_str(), *context, log);

    if (result == 0) {
        CodeBuffer code;
        code.Reset(1024);
        CompilerArena* arena = &context->mainArena;
        // The buffer's own failure state is checked as well, so a library with lost bytes is not
        // written even when the writer reports success.
        if (!WriteScriptLibrary(*context, code, sourcePath) || code.Failed()) {
            LogCompileMessage(arena, "Internal Compiler Error.\n");
            result = 1;
        } else if (!ScriptLibraryPath(sourcePath, outputPath)) {
            LogCompileMessage(arena, "Unable to open output file.\n");
            // The path is still in the scratch buffer from the call just before, so no other use
            // of the buffer may come between them.
            result = 1;
        } else if (!WriteLibraryFile(Scratch().c_str(), code)) {
            LogCompileMessage(arena, "Unable to open output file.\n");
            result = 1;
        }
    }
    context->Reset();
    return result;
}
