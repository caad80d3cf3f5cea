// Parses arbitrary bytes as a script file into a fresh arena. Inputs stay within the
// scanner's input buffer, so no single match can reach its fatal limit.
#include <cstddef>
#include <cstdint>

#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"
#include "script/parse/script_parser.h"
#include "script/scan/flex_lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > yyFlexLexer::kBufferCapacity) return 0;
    CompileLog log;
    CompilerArena arena;
    arena.Init(nullptr, &log);
    arena.fileName = "fuzz.gs";
    yyFlexLexer scanner(reinterpret_cast<const char*>(data), size);
    ActiveScanner() = &scanner;
    CurrentArena() = &arena;
    const int result = yyparse();
    ActiveScanner() = nullptr;
    CurrentArena() = nullptr;
    if (result < 0 || result > 2) __builtin_trap();
    if (result == 0 && !arena.root) __builtin_trap();   // an accepted text has at least one class
    return 0;
}
