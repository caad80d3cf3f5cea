#pragma once
// The console entry: one command from the process's words, or a batch file of commands.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "vex/base/string.h"

// The size of a batch line with its line break and terminating NUL.
constexpr size_t kBatchLineSize = 512;

// Runs the program and answers its exit code. A command that fails badly may end the
// process itself before this returns.
int32_t RunProcessEntry(int argc, char** argv);

// The index file of the content root above the program's folder: the folder above the
// program's folder joined with "assets.tdx". Nothing when it would not fit 4096 bytes.
std::optional<Vex::String> IndexPathForProgram(const std::string& programPath);

// True when words 1 and 2 are exactly "repairdatabase" and "patcher": such a run may attach to
// a database that another process holds, when that process permits it.
bool IsPatchRun(int argc, char** argv);

// Reads the next line with its line break into `buffer`: at most 511 characters, the rest of a
// longer line up to its line break being dropped. False when no bytes remain.
bool ReadBatchLine(std::FILE* file, char (&buffer)[kBatchLineSize]);

// The words of one batch line as read (line break included); empty words are kept.
std::vector<Vex::String> SplitBatchLine(const char* line);

// True when the words of a line make no command: none at all, or a last word that begins
// with a line break or a blank.
bool IsSkippedBatchLine(const std::vector<Vex::String>& words);
