#pragma once
// Start-up and shut-down of the engine, the content library, the standard folders and the
// asset database, in their fixed order.
#include "core/app_context.h"
#include "vex/base/string.h"

// False when everything started; true after a failure whose message went to the error stream.
bool InitApplication(AppContext& app, const char* programPath, int argc, char** argv);
void ShutdownApplication(AppContext& app);

void SetUpDataFolders(const Vex::String& contentRoot);
void ReleaseDataFolders();

// The folder that was current when the process started (for "compile" and "encrypt").
const Vex::String& GetStartupFolder();
// The program's folder (made current by start-up) and the content root above it, in the
// program's own spelling ("\" separators).
const Vex::String& GetProgramFolder();
const Vex::String& GetContentRoot();
