/*
 * Pins the path rules with tables of input and expected text, and the scope class by changing the
 * real current folder of the test process. The path cases are pure text and need no such files on
 * disk. The scope test compares with the folder it found at its start, so it does not depend on
 * where it is run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/command_paths.h"
#include "vex/sys/process.h"

TEST(CommandPaths, AbsoluteAndJoined) {
    struct Case {
        const char* path;
        bool absolute;
        const char* joined;   // with the folder "/opt/korval/bin"
    };
    const Case cases[] = {
        {"/data/x.cdp", true, "/data/x.cdp"},
        {"\\data\\x.cdp", true, "\\data\\x.cdp"},
        {"d:\\x.cdp", true, "d:\\x.cdp"},
        {"d:/x.cdp", true, "d:/x.cdp"},
        {"x.cdp", false, "/opt/korval/bin/x.cdp"},
        {"sub\\x.cdp", false, "/opt/korval/bin/sub\\x.cdp"},
        {"d:x.cdp", false, "/opt/korval/bin/d:x.cdp"},
        {"", false, "/opt/korval/bin/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsAbsoluteCommandPath(c.path), c.absolute);
        EXPECT_EQ(JoinCommandPath("/opt/korval/bin", c.path), c.joined);
    }
    // A folder that already ends with a separator gets no second one.
    EXPECT_EQ(JoinCommandPath("/opt/korval/bin/", "x"), "/opt/korval/bin/x");
}

// compresstexture: drive forms longer than three characters and "/" paths as they are;
// anything else from the current folder, normalised.
TEST(CommandPaths, TextureFolder) {
    struct Case {
        const char* argument;
        const char* folder;
    };
    // In "../../../../up" the first three ".." use up "opt", "korval" and "bin"; the fourth meets
    // the root and is dropped, leaving "/up".
    const Case cases[] = {
        {"D:\\tex", "D:\\tex"},
        {"/srv/tex/../tex", "/srv/tex/../tex"},
        {"tex", "/opt/korval/bin/tex"},
        {"tex\\sub\\.\\..\\more", "/opt/korval/bin/tex/more"},
        {"../../../../up", "/up"},
        {"D:\\", "/opt/korval/bin/D:"},
        {"d:/tex", "/opt/korval/bin/d:/tex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(TextureCommandFolder("/opt/korval/bin", c.argument), c.folder);
    }
}

TEST(CommandPaths, CurrentFolderScopeSwitchesAndReturns) {
    const std::string before = Vex::GetCurrentFolder().value();
    {
        CurrentFolderScope scope("/");
        EXPECT_EQ(Vex::GetCurrentFolder().value(), "/");
    }
    EXPECT_EQ(Vex::GetCurrentFolder().value(), before);
    {
        // The switch must fail here, so neither the constructor nor the destructor may move the
        // current folder.
        CurrentFolderScope scope("/no/such/folder/anywhere");
        EXPECT_EQ(Vex::GetCurrentFolder().value(), before);
    }
    EXPECT_EQ(Vex::GetCurrentFolder().value(), before);
}
