/*
 * Runs whole builds over small scripts in a temporary content root and checks the registered
 * files, the log lines and the checksums. The fixture fills the search list itself, because it
 * calls BuildScriptLibrary directly and skips the step that normally does so. A separate table
 * test covers the library path, which needs no files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/driver/compile_pipeline.h"
#include "script/memory/compile_log.h"
#include "script/memory/compiler_context.h"
#include "script/memory/scratch_name.h"
#include "script/source/script_source_file.h"
#include "vex/testing/content_root.h"

namespace {

// The context stays filled after Build so that a test can look into its symbols. Log lines add up
// over several builds until a test clears them.
class PipelineTest : public ::testing::Test {
protected:
    // Builds `main` with the search list: the root, then each extra folder.
    int32_t Build(const char* main, const std::vector<std::string>& extra = {}) {
        IncludeSearchList().ClearAndDelete();
        IncludeSearchList().PushBack(new IncludePath{root.Root(), Vex::PString()});
        for (const std::string& folder : extra) IncludeSearchList().PushBack(new IncludePath{root.Path(folder), Vex::PString()});
        // The log is drained after the build; TakeLine gives null once no line is left.
        const int32_t r = BuildScriptLibrary(main, context, log);
        while (const char* line = log.TakeLine()) lines.push_back(line);
        return r;
    }
    // The search list is shared by the whole process, so it is emptied to keep one test's folders
    // out of the next.
    void TearDown() override {
        context.Reset();
        IncludeSearchList().ClearAndDelete();
    }
    // Loads the plain script, saves it under the enciphered extension and removes the original, so
    // that a later build can find only the ".gse" file. A failed assertion leaves just this
    // helper, not the calling test.
    void Encipher(const std::string& name) {
        ScriptSourceFile file;
        ASSERT_TRUE(file.Load(Vex::PString(""), root.Path(name + ".gs").c_str()));
        ASSERT_TRUE(file.Save(Vex::PString(""), root.Path(name + ".gse").c_str()));
        root.Remove(name + ".gs");
    }
    // Gives -1 for a name that is not registered. The cast holds only for file names such as
    // "b.gs"; a class name would find another kind of symbol.
    int32_t Dependent(const char* name) {
        auto* d = static_cast<GSCompiler::GSDependentSymbol*>(context.symbols.LookupGlobal(name));
        return d ? d->index : -1;
    }

    Vex::Testing::ContentRoot root;
    CompileLog log;
    CompilerContext context;
    std::vector<std::string> lines;
};

// The walk goes from a.gs to b.gs, skips "A.gs" as already registered, enters c.gs, skips its
// "b.gs", returns to b.gs for d.gs and finally skips a.gs's include of itself. That gives the
// numbers 0 to 3, while analysis ends in the order c, d, b, a.
TEST_F(PipelineTest, IncludesAreCompiledDepthFirstOnceEachAndCyclesEnd) {
    root.WriteFile("a.gs", "include \"b.gs\"\ninclude \"a.gs\"\nclass A {};\n");
    root.WriteFile("b.gs", "include \"A.gs\"\ninclude \"Sub/C.gs\"\ninclude \"d.gs\"\nclass B {};\n");
    root.WriteFile("sub/c.GS", "include \"b.gs\"\nclass C {};\n");   // mixed case on disk
    root.WriteFile("lib/d.gs", "class D {};\n");                       // found through the second entry
    EXPECT_EQ(Build("A.GS", {"lib"}), 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(context.classUnits.Count(), 1);   // only the main file's class gets code
    EXPECT_EQ(context.symbols.Count(), 8);   // four files and their four classes
    EXPECT_EQ(Dependent("a.gs"), 0);   // registered before its includes
    EXPECT_EQ(Dependent("b.gs"), 1);
    EXPECT_EQ(Dependent("c.gs"), 2);
    EXPECT_EQ(Dependent("d.gs"), 3);
    EXPECT_EQ(context.symbols.IdGeneration(), 4);   // ids reset once per file
    // The main file is analysed last and so remains the current dependent.
    EXPECT_EQ(context.symbols.CurrentDependent(), context.symbols.LookupGlobal("a.gs"));
    EXPECT_NE(context.mainArena.sourceCrc, 0u);
    EXPECT_NE(context.mainArena.nameCrc, 0u);
}

TEST_F(PipelineTest, AMissingOrBrokenIncludeFailsTheBuild) {
    root.WriteFile("main.gs", "include \"gone.gs\"\ninclude \"bad.gs\"\nclass M {};\n");
    root.WriteFile("bad.gs", "class Bad {\n");
    EXPECT_NE(Build("main.gs"), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Could not read file  gone.gs.", "bad.gs(2) : parse error, line 2",
                                              "\nBuild Failed..."}));
}

// The first build records the checksum of the plain text for comparison with the enciphered one.
// The second is started as "main.gse", which is shortened to "main.gs" and then found again
// through the fallback to ".gse".
TEST_F(PipelineTest, EncipheredSourcesAndIncludesAreFoundByTheirPlainName) {
    root.WriteFile("enc.gs", "class E {};\n");
    ASSERT_EQ(Build("enc.gs"), 0);
    const uint32_t plainCrc = context.mainArena.sourceCrc;
    context.Reset();
    lines.clear();
    // Both files only enciphered: the plain ones are removed after encrypting them.
    root.WriteFile("main.gs", "include \"enc.gs\"\nclass M {};\n");
    for (const char* name : {"enc", "main"}) Encipher(name);
    EXPECT_EQ(Build("main.gse"), 0);
    EXPECT_TRUE(lines.empty());
    auto* enc = static_cast<GSCompiler::GSDependentSymbol*>(context.symbols.LookupGlobal("enc.gs"));
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(enc->sourceCrc, plainCrc);   // the identifier is that of the plain text
}

// An output path without a closing separator is treated as a file name: "deep/out" gives the
// folder "deep", and "out" gives none. Backslashes inside the folder stay as they are, while the
// joining separator is "/".
TEST(ScriptLibraryPath, FollowsTheFolderPartOfTheOutputOrSourcePath) {
    struct Case {
        const char* source;
        const char* output;
        const char* library;
    };
    const Case cases[] = {
        {"valve.gs", nullptr, "valve.gsl"},
        {"scripts/valve.gse", nullptr, "scripts/valve.gsl"},
        {"a\\b\\valve.gs", nullptr, "a\\b/valve.gsl"},
        {"scripts/valve.gs", "out/", "out/valve.gsl"},
        {"scripts/valve.gs", "out\\", "out/valve.gsl"},
        {"scripts/valve.gs", "out", "valve.gsl"},
        {"scripts/valve.gs", "deep/out", "deep/valve.gsl"},
        {"/valve.gs", nullptr, "/valve.gsl"},
    };
    for (const Case& c : cases) {
        // A null output is shown as "-", since a null pointer cannot be appended to a string.
        SCOPED_TRACE(c.source + std::string(" ") + (c.output ? c.output : "-"));
        ASSERT_TRUE(ScriptLibraryPath(c.source, c.output));
        EXPECT_STREQ(Scratch().c_str(), c.library);
    }
}

} // namespace
