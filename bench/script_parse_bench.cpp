// The script parser over a generated 1 MB script, beside scanning the same text alone: the
// ratio is what building the syntax tree adds to reading the tokens.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "script/memory/compile_log.h"
#include "script/memory/compiler_arena.h"
#include "script/parse/script_parser.h"
#include "script/scan/flex_lexer.h"

namespace {

// The text is built once, on the first call, and both benchmarks then read the same bytes, so
// their rates can be compared.
const std::string& ParseScript() {
    static const std::string text = [] {
        std::string s;
        // The size is tested before a class is added, so the text ends with a whole class a little
        // past 1,048,576 bytes. Cutting it to length would leave a broken class that fails to
        // parse.
        for (int i = 0; s.size() < (1u << 20); ++i) {
            const std::string n = std::to_string(i);
            s += "class Valve" + n + " isclass Base\n{\n"
                 "  public int open = 0x1F;\n  float rate;\n  string name = \"valve " + n + "\\n\";\n"
                 "  bool[] flags;\n"
                 "  void Open(int by) {\n"
                 "    if (open >= by and rate != 0.0) open = open << 1; else open++;\n"
                 "    for (i = 0; i < by; i++) { flags[i] = true; Notify(me, \"open\", i * " + n + "); }\n"
                 "    name = name + (string) open;\n"
                 "  }\n};\n";
        }
        return s;
    }();
    return text;
}

void BM_ScriptParse(benchmark::State& state) {
    // Fetching the text before the loop keeps its generation out of the timing.
    const std::string& text = ParseScript();
    CompileLog log;
    CompilerArena arena;
    for (auto _ : state) {
        arena.Init(nullptr, &log);
        yyFlexLexer scanner(text.data(), text.size());
        // yyparse takes no arguments and gets its scanner and arena through these two accessors,
        // so both are set before the call. They are cleared after it because the scanner dies at
        // the end of each pass and would leave a dangling pointer.
        ActiveScanner() = &scanner;
        CurrentArena() = &arena;
        if (yyparse() != 0) state.SkipWithError("the generated script did not parse");
        ActiveScanner() = nullptr;
        CurrentArena() = nullptr;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScriptParse)->Unit(benchmark::kMillisecond);

void BM_ScriptParseReferenceScanOnly(benchmark::State& state) {
    const std::string& text = ParseScript();
    for (auto _ : state) {
        yyFlexLexer scanner(text.data(), text.size());
        // yylex returns 0 at the end of the input. The count goes to DoNotOptimize so that the
        // compiler keeps the loop.
        int64_t tokens = 0;
        while (scanner.yylex() != 0) ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScriptParseReferenceScanOnly)->Unit(benchmark::kMillisecond);

} // namespace
