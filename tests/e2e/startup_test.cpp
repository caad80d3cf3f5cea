// Start-up and shut-down end to end: the failure messages, the renderer choice, the standard
// folders of an empty content root and the current folder commands start from.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/korval_root.h"

namespace {

// The paths are relative to the content root, and the test below expects each to exist after a
// single run.
const char* const kStandardFolders[] = {
    "cache", "trash", "cache/bookmarks", "cache/libraries", "cache/syslibs", "cache/sessions",
    "cache/water", "local", "editing", "settings",
};

} // namespace

// Start-up has to fail before the folders are created, so the absence of "cache" shows that the
// run stopped early enough.
TEST(StartUp, FailureMessagesEndTheRunWithoutTouchingTheContentRoot) {
    struct Case {
        const char* fail;
        const char* message;
    } cases[] = {
        {"os-init", "- Vex OS initialisation failed.\n"},
        {"render-init", "- Unable to initialize render system\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        KorvalRoot root;
        // VEX_FAIL names the step that is to fail. The empty second argument is the place where
        // other tests give the folder to run from.
        Vex::Testing::RunResult r = root.Run({"version"}, "", {{"VEX_FAIL", c.fail}});
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 255);
        EXPECT_FALSE(root.Exists("cache"));
    }
    // The third failure needs no VEX_FAIL, since removing the data folder is enough to cause it.
    KorvalRoot root;
    root.Remove("bin/KexData");
    Vex::Testing::RunResult r = root.Run({"version"});
    EXPECT_EQ(r.err, "- KexLib initialisation failed.\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(root.Exists("cache"));
    EXPECT_FALSE(root.Exists("local"));
}

TEST(StartUp, StandardFoldersExistAfterAnyRunOnAnEmptyRoot) {
    KorvalRoot root;
    Vex::Testing::RunResult r = root.Run({"version"});
    // A failed run would make the folder checks below meaningless, so the test stops here.
    ASSERT_EQ(r.status, 0);
    for (const char* folder : kStandardFolders) EXPECT_TRUE(root.Exists(folder)) << folder;
    // A second run finds them there and changes nothing.
    EXPECT_EQ(root.Run({"version"}).status, 0);
}

// The rows show that the word counts in upper or lower case and at different positions, even as
// the command itself, but only as a whole word: "norenderx" selects nothing. The exit status is
// left unchecked in these rows.
TEST(StartUp, NoRenderAmongTheProcessWordsSelectsTheNullRenderer) {
    struct Case {
        std::vector<std::string> words;
        bool nullRender;
    } cases[] = {
        {{"version"}, false},
        {{"version", "NoRender"}, true},
        {{"NORENDER"}, true},
        {{"echo", "x", "norender"}, true},
        {{"echo", "norenderx"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        KorvalRoot root;
        root.Run(c.words);
        const std::string log = root.ReadFile("log.txt");
        // Both sides are truth values, so one line checks the rows that want the null renderer and
        // those that do not.
        EXPECT_EQ(log.find("null (NullRender) display") != std::string::npos, c.nullRender) << log;
        // Some display line must be there in every row; otherwise an empty log would satisfy the
        // rows that expect no null renderer.
        EXPECT_NE(log.find("display"), std::string::npos);
    }
    // A batch line cannot select it: only the process's own words count.
    KorvalRoot root;
    // The batch sits in "bin" because its relative name is resolved from the program's folder.
    root.WriteFile("bin/list.txt", "echo norender\n");
    Vex::Testing::RunResult r = root.Run({"@list.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(root.ReadFile("log.txt").find("NullRender"), std::string::npos);
}

TEST(StartUp, RelativePathsStartFromTheProgramsFolder) {
    KorvalRoot root;
    root.WriteFile("bin/packages/asset/config.txt", "kuid <kuid:1:2>\r\n");
    // The placeholder file is there to make the folder exist, so that a process can be started in
    // it.
    root.WriteFile("elsewhere/.keep", "");
    // Run from another folder: "packages" exists only beside the program.
    Vex::Testing::RunResult found = root.Run({"installfrompath", "packages"}, root.Path("elsewhere"));
    // Only the path check matters here; whether the install itself succeeds is not tested.
    EXPECT_EQ(found.out.find("Invalid input path."), std::string::npos) << found.out;
    Vex::Testing::RunResult missing = root.Run({"installfrompath", "elsewhere"}, root.Path("elsewhere"));
    // "elsewhere" does exist in the content root, but not under "bin". The error therefore shows
    // that relative paths start neither from the root nor from the caller's folder.
    EXPECT_NE(missing.out.find("Invalid input path."), std::string::npos) << missing.out;
}
