#pragma once
// The script compiler's command-line entry. Word 1 is ignored (the "compile" command passes
// it empty); the options and the source file begin at word 2. Answers 0 when the compile
// succeeded; any other value is a failure.
#include <cstdint>

int32_t ScriptCompilerMain(int argc, char** argv);
