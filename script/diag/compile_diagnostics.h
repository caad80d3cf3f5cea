#pragma once
// Messages of the script compiler. A plain log line goes to the arena's compile log as it is;
// a counted diagnostic raises the file's error or warning count and logs "file(line) : text".
// Every formatted line keeps at most 255 characters; the end of a longer one is cut.
#include <cstdint>

class CompilerArena;

constexpr int kCompileMessageSize = 256;

void LogCompileMessage(CompilerArena* arena, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportCompileDiagnostic(CompilerArena* arena, bool isError, bool isWarning, int32_t line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The same against an explicit file name (class derivation errors name the declaring file).
void ReportCompileDiagnosticAt(CompilerArena* arena, bool isError, bool isWarning, const char* fileName,
                               int32_t line, const char* format, ...) __attribute__((format(printf, 6, 7)));
