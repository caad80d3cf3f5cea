// The content library's data folder end to end: the personal details file that start-up and
// shut-down keep beside the message table, and data folders that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/korval_root.h"

TEST(DataFolder, PersonalDetailsAreCreatedOnceAndKept) {
    KorvalRoot root;
    ASSERT_FALSE(root.Exists("bin/KexData/personalDetails.txt"));
    ASSERT_EQ(root.Run({"version"}).status, 0);
    const std::string first = root.ReadFile("bin/KexData/personalDetails.txt");
    EXPECT_NE(first.find("isinputboxon"), std::string::npos) << first;
    EXPECT_NE(first.find(" 1\r\n"), std::string::npos) << first;
    ASSERT_EQ(root.Run({"version"}).status, 0);
    EXPECT_EQ(root.ReadFile("bin/KexData/personalDetails.txt"), first);

    const std::string mine = "author \"Ann\"\r\nisinputboxon 0\r\n";
    root.WriteFile("bin/KexData/personalDetails.txt", mine);
    ASSERT_EQ(root.Run({"version"}).status, 0);
    const std::string kept = root.ReadFile("bin/KexData/personalDetails.txt");
    EXPECT_NE(kept.find("Ann"), std::string::npos) << kept;
    EXPECT_NE(kept.find("organisation"), std::string::npos) << kept;

    // An existing file that reads empty is left as it is.
    root.WriteFile("bin/KexData/personalDetails.txt", "");
    ASSERT_EQ(root.Run({"version"}).status, 0);
    EXPECT_EQ(root.ReadFile("bin/KexData/personalDetails.txt"), "");
    // No temporary file is left beside it.
    for (const auto& e : std::filesystem::directory_iterator(root.Path("bin/KexData"))) {
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

TEST(DataFolder, AnEntryThatCannotBeOpenedFailsStartUp) {
    KorvalRoot root;
    std::filesystem::create_symlink(root.Path("bin/KexData/missing"), root.Path("bin/KexData/broken.txt"));
    Vex::Testing::RunResult r = root.Run({"version"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "- KexLib initialisation failed.\n");
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(root.Exists("cache"));
}
