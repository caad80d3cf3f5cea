// The whole script compiler (read, parse, analyse, generate, write the library in memory) over
// a generated 20,000-line script, beside "luac5.4 -p" checking a Lua file of the same shape
// and line count (one process start per run included). Both report lines per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/driver/compile_pipeline.h"
#include "script/library/library_writer.h"
#include "script/memory/code_buffer.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_context.h"

namespace {

constexpr int kFunctions = 2000;   // ten lines each
constexpr int64_t kLines = 10 * kFunctions;

// Writes both inputs on the first call and returns their folder. The streams are locals of the
// lambda, so both files are closed before a compiler opens them.
const std::string& Folder() {
    static const std::string folder = [] {
        const auto f = std::filesystem::temp_directory_path() / "korval-compile-bench";
        std::filesystem::create_directories(f);
        std::ofstream gs(f / "bench.gs");
        std::ofstream lua(f / "bench.lua");
        gs << "class Bench {\n";
        // Counting from 1 leaves room for Last, the script's 2000th method. The functions are
        // compiled or parsed but not run, so it does not matter that F5(0) would loop for ever: b
        // becomes 5, then 10, and adding 0 never brings it to 100.
        for (int i = 1; i < kFunctions; ++i) {
            const std::string n = std::to_string(i);
            gs << "  public int F" << n << "(int a) {\n    int b;\n    b = a + " << n
               << ";\n    if (b > 3) {\n      b = b * 2;\n    }\n    while (b < 100) b = b + a;\n    return b;\n  }\n";
            lua << "function F" << n << "(a)\n  local b\n  b = a + " << n
                << "\n  if b > 3 then\n    b = b * 2\n  end\n  while b < 100 do b = b + a end\n  return b\nend\n\n";
        }
        gs << "  public int Last(int a) { return a; }\n};\n";
        for (int i = 0; i < 8; ++i) lua << "\n";
        lua << "return 0\n";
        return f.string();
    }();
    return folder;
}

void BM_ScriptCompile(benchmark::State& state) {
    IncludeSearchList().ClearAndDelete();
    // The script is named without its folder below, so the search list has to lead to it. The list
    // outlives this case, which is why it is emptied both before and after.
    IncludeSearchList().PushBack(new IncludePath{Folder(), Vex::PString()});
    for (auto _ : state) {
        CompileLog log;
        CompilerContext context;
        CodeBuffer library;
        library.Reset(1024);
        // The build reports success with 0 and the writer with true. The writer runs only after a
        // successful build.
        if (BuildScriptLibrary("bench.gs", context, log) != 0 || !WriteScriptLibrary(context, library, "bench.gs")) {
            state.SkipWithError("the generated script did not compile");
            break;
        }
        benchmark::DoNotOptimize(library.Length());
        context.Reset();
    }
    IncludeSearchList().ClearAndDelete();
    // kIsRate divides the value by the elapsed time, so the total over all iterations is passed.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptCompile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScriptCompileReferenceLuac(benchmark::State& state) {
    const std::string command = "luac5.4 -p " + Folder() + "/bench.lua";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("luac5.4 is missing or refused the file");
            break;
        }
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines * state.iterations()), benchmark::Counter::kIsRate);
}
// luac works in a child process, so only wall-clock time covers it; the compiler case uses the
// same clock.
BENCHMARK(BM_ScriptCompileReferenceLuac)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
