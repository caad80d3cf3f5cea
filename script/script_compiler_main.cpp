#include "script/script_compiler_main.h"

// The compiler itself is not part of the program yet: every compile fails.
int32_t ScriptCompilerMain(int /*argc*/, char** /*argv*/) { return 1; }
