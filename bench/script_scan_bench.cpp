// The script scanner over a generated 1 MB script, beside a reference that only walks the
// same bytes counting line feeds: the ratio of the two is the scanner's cost per byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "script/scan/flex_lexer.h"

namespace {

const std::string& Script() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; s.size() < (1u << 20); ++i) {
            const std::string n = std::to_string(i);
            s += "// class number " + n + "\n"
                 "class Valve" + n + " isclass Base\n{\n"
                 "  int open = 0x1F;\n  float rate = " + n + ".5f;\n  string name = \"valve " + n + "\\n\";\n"
                 "  /* state */ bool[ ] flags;\n"
                 "  void Open(int by) { if (open >= by and rate != 0.0) open = open << 1; else open++; }\n"
                 "};\n";
        }
        s.resize(1u << 20);
        return s;
    }();
    return text;
}

void BM_ScriptScan(benchmark::State& state) {
    const std::string& text = Script();
    for (auto _ : state) {
        yyFlexLexer lexer(text.data(), text.size());
        int64_t tokens = 0;
        while (lexer.yylex() != 0) ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScriptScan);

void BM_ReferenceLineCount(benchmark::State& state) {
    const std::string& text = Script();
    for (auto _ : state) {
        int64_t lines = 0;
        for (char c : text) lines += c == '\n';
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReferenceLineCount);

} // namespace
