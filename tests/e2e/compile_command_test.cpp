// The "compile" command end to end through the installed program: options, the banner and
// usage, the manual, the compile log on standard output and in the "-b" file, the search
// for sources, and the scanner's fatal exit.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/korval_root.h"

namespace {

const std::string kUsage =
    "OLVEX DaruDudodu Compiler V1.02\n\n"
    "KorvalUtil returns number of compile errors\n"
    "KorvalUtil <option> <option>..\nwhere <option> is one of the following\n\n"
    "<-d> print documentation, u might wanna pipe it to a text document =)\n"
    "<-s> silent\n"
    "<-bfilename> dump the build info (compile log) to file\n"
    "<-ppathname> output path\n"
    "<-ofilename> output library filename\n"
    "<filename> input source file\n"
    "<-ipathname> additional include path\n";

// The log of a script that compiled: nothing is logged.
const std::string kBuilt;

// What a failed compile adds after its log: the shell's summary of an empty results log.
const std::string kSummary = "OK (0 Errors, 0 Warnings)\n";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

TEST(CompileCommand, WithoutASourcePrintsTheUsageAndFails) {
    KorvalRoot root;
    for (const char* option : {"-s", "-c", "-o", "-"}) {
        SCOPED_TRACE(option);
        const auto r = root.Run({"compile", option});
        EXPECT_EQ(r.out, kUsage + kSummary);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 255);
    }
}

TEST(CompileCommand, ManualStopsTheOptionsAndSucceeds) {
    KorvalRoot root;
    const auto r = root.Run({"compile", "-d", "-blog.txt", "missing.gs"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(StartsWith(r.out, "DaruDudodu Language Manual\n"));
    for (const char* title : {"\n1.0 Introduction\n", "\n2.10 Grammar\n", "\n3.1 compiler switches\n",
                              "\n6.1 Runtime stack\nomitted for public release\n", "\n9.0 | Using OLVEX DaruDudodu\n"}) {
        EXPECT_NE(r.out.find(title), std::string::npos) << title;
    }
    EXPECT_FALSE(root.Exists("log.txt.b"));
    EXPECT_FALSE(root.Exists("log.txt") && root.ReadFile("log.txt").find("Could not read") != std::string::npos);
}

TEST(CompileCommand, LogFileIsAppendedAndSilentKeepsStandardOutputClean) {
    KorvalRoot root;
    root.WriteFile("work/build.txt", "earlier run\n");
    const auto loud = root.Run({"compile", "work/missing.gs", "-bwork/build.txt"});
    EXPECT_EQ(loud.out, "Could not read file  missing.gs.\n\nBuild Failed...\n" + kSummary);
    EXPECT_EQ(loud.status, 255);
    const auto quiet = root.Run({"compile", "-s", "-bwork/build.txt", "work/missing.gs"});
    EXPECT_EQ(quiet.out, kSummary);
    EXPECT_EQ(root.ReadFile("work/build.txt"),
              "earlier run\n"
              "Could not read file  missing.gs.\n\nBuild Failed...\n"
              "Could not read file  missing.gs.\n\nBuild Failed...\n");
    // A log file that does not exist yet is made.
    root.Run({"compile", "-s", "-bwork/new.txt", "work/missing.gs"});
    EXPECT_EQ(root.ReadFile("work/new.txt"), "Could not read file  missing.gs.\n\nBuild Failed...\n");
}

TEST(CompileCommand, FindsSourcesByLowerCasedNameAndFallsBackToTheEnciphered) {
    KorvalRoot root;
    root.WriteFile("src/valve.gs", "class Valve {};\n\n");
    root.WriteFile("other/pipe.gs", "class Pipe {};\n");
    // The later plain word is the source; its name is lower-cased and found whatever its case.
    auto r = root.Run({"compile", "other/pipe.gs", "src/VALVE.GS"});
    EXPECT_EQ(r.out, kBuilt + kSummary);

    // With only the enciphered file present, "x.gse" is read under the name "x.gs".
    ASSERT_EQ(root.Run({"encrypt", "src/valve.gs"}).status, 0);
    root.Remove("src/valve.gs");
    r = root.Run({"compile", "src/valve.gse"});
    EXPECT_EQ(r.out, kBuilt + kSummary);
    // And asking for "x.gs" finds "x.gse" too.
    r = root.Run({"compile", "src/valve.gs"});
    EXPECT_EQ(r.out, kBuilt + kSummary);
    // Includes are searched in the source's folder, then in the "-i" folders in order.
    root.WriteFile("src/main.gs", "include \"Shared.gs\"\nclass Main {};\n");
    root.WriteFile("lib2/shared.gs", "class Shared {};\n");
    r = root.Run({"compile", "src/main.gs", "-ilib1", "-ilib2"});
    EXPECT_EQ(r.out, kBuilt + kSummary);
    r = root.Run({"compile", "src/main.gs", "-ilib1"});
    EXPECT_EQ(r.out, "Could not read file  shared.gs.\n\nBuild Failed...\n" + kSummary);
    // A syntax error names the file as it was read and the line.
    root.WriteFile("src/broken.gs", "class Broken {}\n\n");
    r = root.Run({"compile", "src/Broken.gs"});
    EXPECT_EQ(r.out, "broken.gs(3) : parse error, line 3\n\nBuild Failed...\n" + kSummary);
    // The libraries are beside their sources, with no temporary file left behind.
    // The first compile named valve's library after the word as typed; later ones replace it.
    EXPECT_TRUE(root.Exists("src/VALVE.gsl"));
    EXPECT_TRUE(root.Exists("src/main.gsl"));
    EXPECT_FALSE(root.Exists("src/main.gsl.tmp"));
    EXPECT_FALSE(root.Exists("src/broken.gsl"));
}

TEST(CompileCommand, OverLongPathsAreRefusedWhole) {
    KorvalRoot root;
    const std::string longFolder(300, 'f');
    // The message names the path; like every log line it keeps at most 255 characters.
    auto r = root.Run({"compile", longFolder + "/a.gs"});
    EXPECT_EQ(r.out, ("Could not read file  " + longFolder).substr(0, 255) + "\n" + kSummary);
    r = root.Run({"compile", "a.gs", "-i" + longFolder});
    EXPECT_EQ(r.out, ("Could not read file  " + longFolder).substr(0, 255) + "\n" + kSummary);
    EXPECT_EQ(r.status, 255);
}

TEST(CompileCommand, BatchRunsEachCompileWithItsOwnLog) {
    KorvalRoot root;
    root.WriteFile("bin/batch.txt", "compile one.gs\ncompile -s two.gs\ncompile two.gs\n");
    const auto r = root.Run({"@batch.txt"});
    EXPECT_EQ(r.out,
              "Could not read file  one.gs.\n\nBuild Failed...\n" + kSummary + "\n" + kSummary + "\n" +
                  "Could not read file  two.gs.\n\nBuild Failed...\n" + kSummary + "\n");
}

TEST(CompileCommand, ATokenBeyondTheInputBufferEndsTheProcessWithTwo) {
    KorvalRoot root;
    root.WriteFile("big.gs", "class A { string s = \"" + std::string(20000, 'x') + "\"; };\n");
    auto r = root.Run({"compile", "big.gs"});
    EXPECT_EQ(r.err, "input buffer overflow, can't enlarge buffer because scanner uses REJECT\n");
    EXPECT_EQ(r.status, 2);
    // An unterminated quote before the same amount of text is only an invalid token.
    std::string words;
    for (int i = 0; i < 10000; ++i) words += "x ";
    root.WriteFile("open.gs", "class A { string s = \"" + words + "; };\n");
    r = root.Run({"compile", "open.gs"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "open.gs(1) : parse error, line 1\n\nBuild Failed...\n" + kSummary);
}

} // namespace

TEST(CompileCommand, SemanticErrorsAreAllReportedWithTheirCount) {
    KorvalRoot root;
    root.WriteFile("src/flow.gs", "class Flow {\n  void F(void) {\n    break;\n    while (1) { }\n    continue;\n  }\n};\n");
    const auto r = root.Run({"compile", "src/flow.gs"});
    EXPECT_EQ(r.out, "flow.gs(3) : illegal break, line 3.\nflow.gs(5) : illegal continue, line 5.\n"
                     "(flow.gs) 2 semantic error(s)\n\nBuild Failed...\n" + kSummary);
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(root.Exists("src/flow.gsl"));
}
