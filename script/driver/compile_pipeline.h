#pragma once
// The build pipeline of one compile: the main file and its includes are read and parsed
// depth first, each include before the file that names it, then analysed; the main file's
// code is generated and its library written beside it (or in the "-p" folder).
#include <cstdint>

#include "script/driver/include_path.h"

class CompileLog;
class CompilerArena;
class CompilerContext;

// Puts the library's path in the scratch buffer: the folder part of the output path (of the
// source path when there is none; "out/" names "out", "out" names its parent) joined with the
// source's name without its extension, then ".gsl". False when it does not fit.
bool ScriptLibraryPath(const char* sourcePath, const char* outputPath);
// 0 when the library was written.
int32_t CompileScriptFile(const char* sourcePath, const char* outputPath, const IncludePathList& includes,
                          CompileLog& log);
// 0 when every file parsed, passed analysis and the code was generated.
int32_t BuildScriptLibrary(const char* fileName, CompilerContext& context, CompileLog& log);
// Reads, parses and registers one file, compiles its includes not yet registered, then
// analyses it (declarations only when it is not the main file).
int32_t ParseScriptUnit(CompilerContext& context, const char* fileName, CompilerArena& arena, bool isMain);
// 0 when the file was found, read and parsed; 1 otherwise.
int32_t ReadAndParseScript(const char* fileName, CompilerArena& arena);
