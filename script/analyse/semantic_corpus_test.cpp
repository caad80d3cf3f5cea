// Small scripts compiled through the compiler driver, each with the exact compile log its
// semantic errors give (script/testdata/semantic/<name>.gs and <name>.log). The pipeline's own
// closing line (build failed, or the code generation that follows a clean analysis) is not
// part of the expected log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/driver/compile_pipeline.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_context.h"

namespace {

const std::string kCorpus = std::string(KORVAL_SOURCE_DIR) + "/script/testdata/semantic";

std::vector<std::string> ExpectedLog(const std::string& name) {
    std::ifstream in(kCorpus + "/" + name + ".log");
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> CompileLogOf(const std::string& name) {
    IncludeSearchList().ClearAndDelete();
    IncludeSearchList().PushBack(new IncludePath{kCorpus, Vex::PString()});
    CompileLog log;
    CompilerContext context;
    BuildScriptLibrary((name + ".gs").c_str(), context, log);
    std::vector<std::string> lines;
    while (const char* line = log.TakeLine()) {
        if (line[0] != '\n') lines.push_back(line);
    }
    context.Reset();
    IncludeSearchList().ClearAndDelete();
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& l : lines) out << l << "\n";
    return out.str();
}

TEST(SemanticCorpus, EachScriptGivesItsExactLog) {
    const char* const cases[] = {
        "expressions", "casts", "calls", "members", "new", "declarations", "statements", "accepted",
        "class_specifiers", "class_twice", "function_twice", "prototype_after_definition", "return_type_differs",
        "include_define_error", "internal_error",
    };
    for (const char* name : cases) {
        const std::vector<std::string> actual = CompileLogOf(name);
        EXPECT_EQ(Joined(actual), Joined(ExpectedLog(name))) << name;
    }
}

} // namespace
