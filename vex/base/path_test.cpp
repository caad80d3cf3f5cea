/*
 * Pins the path rules by example, with tables for joins and absolute forms and successive edits of
 * one path for the others. Expected results are compared byte for byte, so they also fix which
 * separator spelling survives an edit.
 */
#include "vex/base/path.h"

#include <gtest/gtest.h>

using Vex::FilePath;

TEST(FilePath, JoinsWithBackslashWithoutDoubling) {
    // The "a/" row shows that a separator already present wins: the name's own "\" is skipped and
    // no new one is inserted.
    struct Case { const char* base; const char* name; const char* joined; } cases[] = {
        {"", "lib.gsl", "lib.gsl"},
        {"a", "b", "a\\b"},
        {"a\\", "b", "a\\b"},
        {"a/", "\\b", "a/b"},
        {"C:\\x", "y/z", "C:\\x\\y/z"},
        {"a", "", "a"},
    };
    for (const Case& c : cases) {
        FilePath p(c.base);
        p.AddPath(c.name);
        EXPECT_EQ(p.Text(), c.joined) << c.base << " + " << c.name;
    }
}

TEST(FilePath, AbsoluteRule) {
    struct Case { const char* text; bool absolute; } cases[] = {
        {"D:/x", true}, {"d:\\x", true}, {"\\\\server\\share", true}, {"/home/u/tex", true},
        {"\\x", true}, {"D:x", false}, {"x\\y", false}, {"", false}, {"x:", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FilePath::IsAbsolute(c.text), c.absolute) << c.text;
}

TEST(FilePath, ExtensionsIgnoreCaseAndAllowSeveralParts) {
    EXPECT_TRUE(FilePath("mesh/a.LM.txt").IsExt("lm.txt"));
    EXPECT_TRUE(FilePath("config.TXT").IsExt(".txt"));
    EXPECT_FALSE(FilePath("configtxt").IsExt("txt"));
    // The only dot is in the directory name, so the first SetExtension has nothing to remove and
    // just appends.
    FilePath p("dir.d\\file");
    EXPECT_EQ(p.GetExtension(), "");
    p.SetExtension("gse");
    EXPECT_EQ(p.Text(), "dir.d\\file.gse");
    p.SetExtension("gs");
    EXPECT_EQ(p.Text(), "dir.d\\file.gs");
}

TEST(FilePath, RelativeAndFirstComponent) {
    FilePath p("/Root/Local\\hash-0A/asset");
    EXPECT_FALSE(FilePath("/rootx/a").MakeRelativeTo("/root"));
    // The base loses its trailing "/", matches the first five characters ignoring case, and the
    // separator after them goes too.
    EXPECT_TRUE(p.MakeRelativeTo("/root/"));
    EXPECT_EQ(p.Text(), "Local\\hash-0A/asset");
    EXPECT_EQ(p.ExtractFirstPath().Text(), "Local");
    EXPECT_EQ(p.Text(), "hash-0A/asset");
    p.RemoveLastName();
    EXPECT_EQ(p.Text(), "hash-0A");
    EXPECT_EQ(FilePath("a\\b\\c.txt").GetFileName(), "c.txt");
}

TEST(FilePath, RefusesPathsBeyondCapacityInsteadOfTruncating) {
    FilePath p(std::string(4000, 'a'));
    EXPECT_TRUE(p.IsValid());
    // 4000 + 1 + 200 bytes is past the limit of 4095, so the join is refused.
    p.AddPath(std::string(200, 'b'));
    EXPECT_FALSE(p.IsValid());
    EXPECT_STREQ(p.c_str(), "");
    EXPECT_FALSE(FilePath(std::string(4096, 'x')).IsValid());
    EXPECT_TRUE(FilePath(std::string(4095, 'x')).IsValid());
}

TEST(FilePath, DisplayFormUsesForwardSlashes) {
    EXPECT_EQ(Vex::DisplayPath("local\\hash-01\\a b/c"), "local/hash-01/a b/c");
}
