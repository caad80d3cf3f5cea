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
