#pragma once
// Start-up and shut-down of everything a command may need.
#include "app/app_context.h"
#include "vex/base/string.h"

// Brings up the program. Returns true after a failure, whose message has already been
// written to the error stream; false when everything started.
bool InitApplication(AppContext& app, const char* programPath, int argc, char** argv);
void ShutdownApplication(AppContext& app);

// The folder that was current when the process started (empty before start-up).
const Vex::String& GetStartupFolder();
