// The "encrypt" command end to end: a ".gs" file becomes the ".gse" beside it, which reads
// back to the same text; anything else is refused with "Invalid file path.".
#include <gtest/gtest.h>

#include <string>

#include "script/source/script_source_file.h"
#include "tests/e2e/korval_root.h"

namespace {

const std::string kRefused = "- <NULL> : Invalid file path.\nOK (1 Errors, 0 Warnings)\n";

TEST(EncryptCommand, WritesTheEncipheredFileBesideTheSource) {
    KorvalRoot root;
    const std::string text = "class Valve {\n  int open;\n};\n";
    root.WriteFile("scripts/valve.gs", text);
    root.WriteFile("scripts/empty.gs", "");
    root.WriteFile("scripts/valve.gse", "stale");
    for (const char* name : {"scripts/valve", "scripts/empty"}) {
        SCOPED_TRACE(name);
        const auto r = root.Run({"encrypt", std::string(name) + ".gs"});
        EXPECT_EQ(r.out, "OK (0 Errors, 0 Warnings)\n");
        EXPECT_EQ(r.status, 0);
        ScriptSourceFile back;
        ASSERT_TRUE(back.Load(Vex::PString(""), root.Path(std::string(name) + ".gse").c_str()));
        ASSERT_NE(back.GetData(), nullptr);
        EXPECT_EQ(std::string(back.GetData(), back.GetSize()), root.ReadFile(std::string(name) + ".gs"));
    }
}

TEST(EncryptCommand, TheMaskCanBeSetThroughTheEnvironment) {
    KorvalRoot root;
    root.WriteFile("a.gs", "class A {};");
    // An all-zero mask leaves the body as it is: the plain length comes first.
    ASSERT_EQ(root.Run({"encrypt", "a.gs"}, "", {{"KORVALUTIL_GSE_MASK", std::string(64, '0')}}).status, 0);
    const std::string zero = root.ReadFile("a.gse");
    ASSERT_GE(zero.size(), 20u);
    EXPECT_EQ(zero.substr(16, 4), std::string("\x0b\0\0\0", 4));
    // A value of another form is ignored: the built-in table is used.
    ASSERT_EQ(root.Run({"encrypt", "a.gs"}, "", {{"KORVALUTIL_GSE_MASK", "not hex"}}).status, 0);
    const std::string builtIn = root.ReadFile("a.gse");
    EXPECT_NE(builtIn, zero);
    ScriptSourceFile back;
    ASSERT_TRUE(back.Load(Vex::PString(""), root.Path("a.gse").c_str()));
    ASSERT_NE(back.GetData(), nullptr);
    EXPECT_STREQ(back.GetData(), "class A {};");
}

TEST(EncryptCommand, RefusesMissingFilesAndOtherExtensions) {
    KorvalRoot root;
    root.WriteFile("notes.txt", "text");
    for (const char* word : {"missing.gs", "notes.txt", "notes.gse"}) {
        SCOPED_TRACE(word);
        const auto r = root.Run({"encrypt", word});
        EXPECT_EQ(r.out, kRefused);
        EXPECT_EQ(r.status, 255);
    }
    EXPECT_FALSE(root.Exists("missing.gse"));
}

} // namespace
