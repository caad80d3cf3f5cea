// The editing commands end to end: "edit" makes a working copy and prints where it is,
// "commit" moves it into the loose folder, "revert" drops it, "delete" removes the asset; a
// refused commit leaves both folders as they were.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/korval_root.h"

namespace {

const char* const kTag = "<kuid:123:45>";
// The loose folder of user 123 lies in hash folder 7B.
const char* const kLocal = "local/hash-7B/box";

class EditingCommands : public ::testing::Test {
protected:
    void SetUp() override {
        root_.WriteFile(std::string(kLocal) + "/config.txt", "kuid <kuid:123:45>\nkind \"scenery\"\nusername \"Box\"\n"
                                                          "korval-build 3.0\n");
        root_.WriteFile(std::string(kLocal) + "/box.im", "mesh");
    }

    // The seven status letters: open for Edit, Installed, Archived, Download station, Local
    // folder, Missing dependencies, Faulty.
    std::string Letters() {
        const auto run = root_.Run({"status", kTag});
        const std::string head = std::string("+ ") + kTag + " : ";
        const size_t at = run.out.find(head);
        if (run.status != 0 || at == std::string::npos) return "none";
        return run.out.substr(at + head.size(), 7);
    }

    KorvalRoot root_;
};

TEST_F(EditingCommands, EditCommitRevertAndDeleteMoveTheAssetsFiles) {
    EXPECT_EQ(Letters(), "eIadLmf");
    const auto edit = root_.Run({"edit", kTag});
    ASSERT_EQ(edit.status, 0) << edit.out << edit.err;
    EXPECT_NE(edit.out.find(std::string("+ ") + kTag + " : " + root_.Path("editing/Box") + "\n"), std::string::npos)
        << edit.out;
    EXPECT_EQ(root_.ReadFile("editing/Box/box.im"), "mesh");
    EXPECT_EQ(root_.ReadFile(std::string(kLocal) + "/box.im"), "mesh");
    EXPECT_EQ(Letters(), "EIadLmf");

    root_.WriteFile("editing/Box/box.im", "new mesh");
    const auto commit = root_.Run({"commit", kTag});
    ASSERT_EQ(commit.status, 0) << commit.out << commit.err;
    EXPECT_FALSE(root_.Exists("editing/Box"));
    EXPECT_EQ(root_.ReadFile(std::string(kLocal) + "/box.im"), "new mesh");
    EXPECT_TRUE(root_.Exists(std::string(kLocal) + "/config.chump"));
    EXPECT_EQ(Letters(), "eIadLmf");

    // A working copy that is reverted goes; the committed files stay.
    ASSERT_EQ(root_.Run({"edit", kTag}).status, 0);
    root_.WriteFile("editing/Box/box.im", "dropped");
    EXPECT_EQ(Letters(), "EIadLmf");
    EXPECT_EQ(root_.Run({"revert", kTag}).status, 0);
    EXPECT_FALSE(root_.Exists("editing/Box"));
    EXPECT_EQ(Letters(), "eIadLmf");
    EXPECT_EQ(root_.ReadFile(std::string(kLocal) + "/box.im"), "new mesh");
    // Nothing is open for edit any more.
    EXPECT_EQ(root_.Run({"revert", kTag}).status, 255);

    EXPECT_EQ(root_.Run({"delete", kTag}).status, 0);
    EXPECT_FALSE(root_.Exists(kLocal));
    EXPECT_EQ(Letters(), "none");
    // The record went with the files.
    EXPECT_EQ(root_.Run({"delete", kTag}).status, 255);
    const auto gone = root_.Run({"edit", kTag});
    EXPECT_EQ(gone.status, 255);
    EXPECT_NE(gone.out.find("Unknown AssetID."), std::string::npos) << gone.out;
    // A word that is no KUID names the null KUID.
    const auto word = root_.Run({"edit", "box"});
    EXPECT_EQ(word.status, 255);
    EXPECT_NE(word.out.find("<NULL> : Unknown AssetID."), std::string::npos) << word.out;
}

TEST_F(EditingCommands, ARefusedCommitLeavesBothFoldersAsTheyWere) {
    ASSERT_EQ(root_.Run({"edit", kTag}).status, 0);
    root_.WriteFile("editing/Box/notes.psd", "layers");
    root_.WriteFile("editing/Box/box.im", "edited");
    const auto commit = root_.Run({"commit", kTag});
    EXPECT_EQ(commit.status, 255);
    // The key, or its sentence once the interface text table is installed.
    EXPECT_TRUE(commit.out.find("$qdb_commit_invalid_files") != std::string::npos ||
                commit.out.find("nothing was committed") != std::string::npos)
        << commit.out;
    EXPECT_EQ(root_.ReadFile(std::string(kLocal) + "/box.im"), "mesh");
    EXPECT_FALSE(root_.Exists(std::string(kLocal) + "/config.chump"));
    EXPECT_EQ(root_.ReadFile("editing/Box/box.im"), "edited");

    // Without the refused file the same working copy commits.
    root_.Remove("editing/Box/notes.psd");
    EXPECT_EQ(root_.Run({"commit", kTag}).status, 0);
    EXPECT_EQ(root_.ReadFile(std::string(kLocal) + "/box.im"), "edited");
}

} // namespace
