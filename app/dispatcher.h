#pragma once
// Runs one command: recognises the command word, checks its arguments, does the work and
// returns the command's exit code.
#include <cstdint>

#include "core/app_context.h"
#include "core/log/results_log.h"

constexpr int32_t kBuildNumber = 41844;
constexpr int32_t kInstalledVersion = 310;

int32_t DispatchCommand(ResultsLog& log, AppContext& app, int argc, char** argv);
// As DispatchCommand; anything escaping the command (an exception or a processor fault)
// ends the process at once with -100.
int32_t DispatchCommandGuarded(ResultsLog& log, AppContext& app, int argc, char** argv);

// The help text; every line ends with a line feed, the last one included.
const char* GetHelpText();
