#pragma once
// Writes a command's results log to the console: one line per entry and a summary line.
#include <cstdio>

#include "core/log/results_log.h"

// Writes to standard output.
void PrintResultsLog(ResultsLog& log);
// Writes to the given stream (for tests).
void PrintResultsLog(ResultsLog& log, std::FILE* out);
