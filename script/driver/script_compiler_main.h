#pragma once
// The script compiler's command-line entry. Word 1 is ignored (the "compile" command passes
// it empty); the options and the source file begin at word 2. Answers 0 when the compile
// succeeded (or after "-d"), 1 when no source was named, else the compile's failure.
#include <cstdint>

int32_t ScriptCompilerMain(int argc, char** argv);
