#pragma once
// The command table: one row per command word, in the order in which the words are tested,
// with the argument the command needs, the text logged when that argument is missing, and the
// handler that does the work.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/kuid/kuid.h"
#include "core/log/results_log.h"
#include "vex/base/pstring.h"

// What one command sees of its words.
struct CommandWords {
    ResultsLog& log;
    int argc;
    char** argv;
    Vex::PString argument;  // word 2 lower-cased; empty when absent
    KUID kuid;              // the strictly parsed argument, for commands that take a KUID

    bool HasArgument() const { return !argument.IsEmpty(); }
    const char* Word(int index) const { return index < argc && argv[index] ? argv[index] : ""; }

    // An argument error or an unknown word: severity 3, no asset, exit code -1.
    int32_t Fail(const char* text) const;
};

enum class CommandArgument : uint8_t {
    kNone,      // the command reads what it needs itself, if anything
    kRequired,  // word 2 must be present and not empty
    kKuid,      // as kRequired; parsed strictly (a malformed text gives the null KUID, which the
                // operation then does not find)
};

using CommandHandler = int32_t (*)(CommandWords&);

struct CommandRow {
    const char* word;         // lower case
    CommandArgument argument;
    const char* missingText;  // logged when a required argument is absent
    CommandHandler handler;
};

std::span<const CommandRow> GetCommandTable();

// Runs the row's argument check, then its handler.
int32_t RunCommandRow(const CommandRow& row, CommandWords& words);

// True when the path ends with "." and the extension, ignoring case.
bool HasExtension(std::string_view path, std::string_view extension);
