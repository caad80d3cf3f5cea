/*
 * Formats compile messages into bounded buffers and adds them to the arena's log.
 * LogCompileMessage writes a bare line and counts nothing, while the two Report functions put file
 * and line in front and raise the error or warning count through Report. Without an arena all of
 * them do nothing.
 */
#include "script/diag/compile_diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"

namespace {

void Report(CompilerArena* arena, bool isError, bool isWarning, const char* fileName, int32_t line,
            const char* format, va_list args) {
    if (!arena) return;
    // Counted before the log is looked at, so a compile without a log still fails on errors.
    if (isError) ++arena->errorCount;
    if (isWarning) ++arena->warningCount;
    if (!arena->log) return;
    // Both stages are bounded: the message, then the line that carries it.
    char message[kCompileMessageSize];
    std::vsnprintf(message, sizeof message, format, args);
    // The finished message goes in as an argument, so a percent sign in it is not read as a format
    // again.
    LogCompileMessage(arena, "%s(%d) : %s", fileName ? fileName : "", line, message);
}

} // namespace

void LogCompileMessage(CompilerArena* arena, const char* format, ...) {
    if (!arena || !arena->log) return;
    char line[kCompileMessageSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    arena->log->AddLine(line);   // a line that cannot be kept is lost; counts are unaffected
}

void ReportCompileDiagnostic(CompilerArena* arena, bool isError, bool isWarning, int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(arena, isError, isWarning, arena ? arena->fileName : "", line, format, args);
    va_end(args);
}

void ReportCompileDiagnosticAt(CompilerArena* arena, bool isError, bool isWarning, const char* fileName,
                               int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Report(arena, isError, isWarning, fileName, line, format, args);
    va_end(args);
}
