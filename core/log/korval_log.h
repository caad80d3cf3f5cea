#pragma once
// Diagnostic lines for support through the "Korval" log client, and the fatal-error path:
// RaiseError logs its line and then throws a KorvalEx, which only the dispatcher's guard
// catches (it ends the process with -100).
#include <string>

#include "vex/base/exception.h"

class KorvalEx : public Vex::Exception {
public:
    explicit KorvalEx(std::string description,
                      Vex::SourceLocation where = Vex::SourceLocation::Current())
        : Vex::Exception(std::move(description), std::string(), where) {}
    ~KorvalEx() override = default;

    const char* GetKindText() const override { return "Korval Error"; }
};

// Formats like printf and writes one line. Outside text must only ever be an argument
// ("%s"), never the format.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As LogMessage, then throws a KorvalEx carrying the same text. Does not return.
[[noreturn]] void RaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
