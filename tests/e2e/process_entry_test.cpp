// The process entry end to end: single commands, help, start-up failure and exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/korval_root.h"

namespace {

// The byte-exact help text (every line with its line feed), when the project has it.
bool ReadGoldenHelp(std::string& text) {
    std::ifstream in(std::string(KORVAL_SOURCE_DIR) + "/tests/e2e/golden/help.txt", std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

TEST(ProcessEntry, SingleCommands) {
    struct Case {
        std::vector<std::string> words;
        std::string out;
        int status;
    };
    const std::string ok = "OK (0 Errors, 0 Warnings)\n";
    const std::string unknown =
        "- <NULL> : Invalid argument, please check the help for the list of valid argument\n\n"
        "OK (1 Errors, 0 Warnings)\n";
    const Case cases[] = {
        {{"version"}, "Build 41844\n" + ok, 0},
        {{"VERSION"}, "Build 41844\n" + ok, 0},
        {{"Version", "extra"}, "Build 41844\n" + ok, 0},
        {{"echo"}, "\n" + ok, 0},
        {{"echo", "a", "b"}, "a b \n" + ok, 0},
        {{"echo", "two words", "", "%s%n"}, "two words  %s%n \n" + ok, 0},   // words are data
        // A command's own value is the exit code; Linux shows its low byte.
        {{"installedbuildnumber"}, ok, 116},
        {{"InstalledVersion"}, ok, 54},
        {{"installedbuildnumberhi"}, ok, 163},
        {{"nosuchcommand"}, unknown, 255},
        {{""}, unknown, 255},
        {{"repairdatabase!"}, unknown, 255},
    };
    KorvalRoot root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        Vex::Testing::RunResult r = root.Run(c.words);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(ProcessEntry, HelpNeedsNoStartUp) {
    KorvalRoot root;
    root.Remove("bin/KexData");   // start-up would fail
    std::string golden;
    const bool haveGolden = ReadGoldenHelp(golden);
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    const Case cases[] = {{{"help"}, 0}, {{"HELP"}, 0}, {{"hElP", "version"}, 0}, {{}, 255}};
    std::string first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "(no words)" : c.words[0]);
        Vex::Testing::RunResult r = root.Run(c.words);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.back(), '\n');
        if (haveGolden) {
            // The text is followed by one more line end, so the output ends with an empty line.
            EXPECT_EQ(r.out, golden + "\n");
        }
        if (first.empty()) first = r.out;
        EXPECT_EQ(r.out, first);   // the same text however help was asked for
    }
}

TEST(ProcessEntry, MissingDataFolderFailsStartUp) {
    KorvalRoot root;
    root.Remove("bin/KexData");
    root.WriteFile("bin/batch.txt", "echo never\n");
    for (const char* word : {"version", "@batch.txt", "@missing.txt"}) {
        SCOPED_TRACE(word);
        Vex::Testing::RunResult r = root.Run({word});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "- KexLib initialisation failed.\n");
        EXPECT_EQ(r.status, 255);
    }
    // A file of that name is no data folder.
    root.WriteFile("bin/KexData", "not a folder");
    EXPECT_EQ(root.Run({"version"}).err, "- KexLib initialisation failed.\n");
}

TEST(ProcessEntry, RunsFromAnyFolder) {
    KorvalRoot root;
    // The content root is found from the program's own path, not from the caller's folder.
    Vex::Testing::RunResult r = root.Run({"version"}, "/");
    EXPECT_EQ(r.out, "Build 41844\nOK (0 Errors, 0 Warnings)\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
}

} // namespace
