#include "core/log/korval_log.h"

#include <cstdarg>

#include "vex/base/log.h"
#include "vex/base/string.h"

namespace {

// Taken while static data is initialised, so that lines written before start-up
// initialises the log are kept too.
Vex::LogClient& g_korvalLog = Vex::Log::GetClient("Korval");

void WriteLine(const Vex::String& text) {
    g_korvalLog.Level().store(2, std::memory_order_relaxed);
    // The text has been formatted once already; it is never used as a format again.
    g_korvalLog.OutputString("%s", text.c_str());
}

} // namespace

void LogMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Vex::String text = Vex::String::FormatV(format, args);
    va_end(args);
    WriteLine(text);
}

void RaiseError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Vex::String text = Vex::String::FormatV(format, args);
    va_end(args);
    WriteLine(text);
    throw KorvalEx(text);
}
