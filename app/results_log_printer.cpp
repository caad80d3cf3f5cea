#include "app/results_log_printer.h"

#include "core/kuid/kuid.h"

namespace {

const char* SeverityPrefix(int32_t severity) {
    switch (severity) {
    case 1: return "; ";
    case 2: return "! ";
    case 3: return "- ";
    case 4: return "+ ";
    default: return "";
    }
}

void WriteText(std::FILE* out, const char* text, size_t length) { std::fwrite(text, 1, length, out); }

void WriteText(std::FILE* out, const Vex::String& text) { WriteText(out, text.data(), text.size()); }

} // namespace

void PrintResultsLog(ResultsLog& log) { PrintResultsLog(log, stdout); }

void PrintResultsLog(ResultsLog& log, std::FILE* out) {
    // The lock is held for the whole printout: an entry added meanwhile waits and is not shown.
    log.Lock();
    int32_t errors = 0;
    int32_t warnings = 0;
    const size_t count = log.GetMessageCount();
    for (size_t i = 0; i < count; ++i) {
        const ResultMessage& entry = log.GetMessage(i);
        if (entry.severity == 2) ++warnings;
        if (entry.severity == 3) ++errors;
        // The asset column goes through the lenient parse, so an entry without an asset
        // (or with a property that is no asset) shows "<NULL>".
        const Vex::PString asset = KUID::Parse(entry.context.GetText().c_str(), false).ToTagText();
        // Entry texts carry names and paths from outside: written as data, never as a format.
        std::fputs(SeverityPrefix(entry.severity), out);
        WriteText(out, asset.c_str(), asset.Length());
        std::fputs(" : ", out);
        WriteText(out, entry.text);
        std::fputc('\n', out);
    }
    std::fprintf(out, "OK (%d Errors, %d Warnings)\n", errors, warnings);
    log.Unlock();
}
