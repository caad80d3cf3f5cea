/*
 * Checks the path text rules and file operations of the helpers, mostly against real files in a
 * temporary folder. The fixture builds a content root with a "local" folder in it and an "outside"
 * folder beside it, then points the data path and the "local" name at them. Tests reach files
 * through that name with a relative path, or with a full path and no name, and look at the disc
 * directly to confirm what was created, kept or removed.
 */
#include "core/files/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

namespace {

class FileHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = temp_.Path();
        root_ = base_ + "/Content";
        // The folders come first because Write does not create them and reports no failure.
        ASSERT_TRUE(Vex::FileOps::Md(root_ + "/local/hash-01"));
        ASSERT_TRUE(Vex::FileOps::Md(base_ + "/outside"));
        Write(base_ + "/outside/keep.txt");
        // Ends in a backslash, which GetDataPath must no longer show in DataPathRootsAndExistence.
        SetDataPath((root_ + "\\").c_str());
        Vex::FileOps::Subst("local", root_ + "/local/", true);
    }
    // Both settings outlive the fixture object, so they are reset here, before temp_ is destroyed;
    // otherwise a later test in the process would inherit them.
    void TearDown() override {
        Vex::FileOps::Subst("local");
        SetDataPath("");
    }
    // The stream is a temporary that closes at the end of the statement, so the text is written
    // out before the caller looks for it.
    static void Write(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }
    Vex::Testing::TempFolder temp_{"korval-helpers"};
    std::string base_, root_;
};

} // namespace

TEST(FileHelpers, TextRules) {
    EXPECT_TRUE(PathHasExtension("txt", "config.TXT"));
    EXPECT_TRUE(PathHasExtension(".txt", "config.txt"));
    EXPECT_FALSE(PathHasExtension("txt", "configtxt"));
    const char* cursor = nullptr;
    EXPECT_TRUE(FindExtension(cursor, "a.b.c"));
    EXPECT_STREQ(cursor, "c");
    // Without a dot the call fails, yet the cursor must end on an empty string rather than null.
    cursor = nullptr;
    EXPECT_FALSE(FindExtension(cursor, "abc"));
    EXPECT_STREQ(cursor, "");
    // The cursor may come in already set, here on the dot itself; it must still end behind the
    // dot.
    const char* onDot = ".gs";
    EXPECT_TRUE(FindExtension(onDot, "x.gs"));
    EXPECT_STREQ(onDot, "gs");
    // A drive letter counts only with a slash behind it: "D:/x" is absolute, while "D:x" is
    // relative to the current folder of that drive.
    struct Case { const char* text; bool absolute; } cases[] = {
        {"D:/x", true}, {"d:\\x", true}, {"\\\\server\\x", true}, {"/home/x", true}, {"D:x", false}, {"x\\y", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAbsolutePath(c.text), c.absolute) << c.text;
    EXPECT_TRUE(IsDotEntry("..") && IsDotEntry(".") && !IsDotEntry("..."));
    // The folder name needs a separator on both sides: "/cachex/" fails on the right, "cache/x" on
    // the left.
    EXPECT_TRUE(IsCachePath("/CACHE/x") && !IsCachePath("/cachex/"));
    EXPECT_TRUE(IsCachePath("\\cache\\x") && IsCachePath("/Cache\\x") && !IsCachePath("cache/x"));
}

TEST_F(FileHelpersTest, DataPathRootsAndExistence) {
    EXPECT_EQ(std::string(GetDataPath()), root_);
    Write(root_ + "/local/hash-01/Config.txt");
    // The file on disc is "Config.txt" under "hash-01", so this passes only if letter case and
    // backslashes are both resolved.
    EXPECT_TRUE(FileExistsAt(Vex::PString("local"), "HASH-01\\config.txt"));
    EXPECT_TRUE(FileExistsAt(Vex::PString(), (root_ + "\\local\\hash-01\\config.txt").c_str()));
    EXPECT_FALSE(FileExistsAt(Vex::PString("nope"), "hash-01/config.txt"));
    Write(root_ + "/local/hash-01/img.texture.txt");
    EXPECT_TRUE(TextureFileExists(Vex::PString("local"), "hash-01/img.texture"));
    // With neither a root nor an absolute path, the folder would land in the process's current
    // folder.
    EXPECT_FALSE(MakeFolder(Vex::PString(), "relative/folder"));
    EXPECT_TRUE(MakeFolder(Vex::PString("local"), "hash-02/sub"));
    EXPECT_TRUE(Vex::FileOps::Exists(root_ + "/local/hash-02/sub"));
}

TEST_F(FileHelpersTest, DeletesStayStrictlyInsideTheContentRoot) {
    EXPECT_FALSE(DeleteFileOrFolder(Vex::PString(), root_.c_str()));           // the root itself
    EXPECT_FALSE(DeleteFileOrFolder(Vex::PString(), (root_ + "/").c_str()));
    EXPECT_FALSE(DeleteFileOrFolder(Vex::PString(), "local"));                  // relative, no root
    // The text begins with the content root but leads out of it, so comparing prefixes alone would
    // let it through.
    EXPECT_FALSE(DeleteFileOrFolder(Vex::PString(), (root_ + "/../outside").c_str()));
    EXPECT_FALSE(DeleteFileOrFolder(Vex::PString("local"), "..\\..\\outside"));
    ASSERT_EQ(::symlink((base_ + "/outside").c_str(), (root_ + "/local/escape").c_str()), 0);
    EXPECT_FALSE(DeleteFileOrFolder(Vex::PString("local"), "escape/keep.txt"));  // through a link
    EXPECT_TRUE(Vex::FileOps::Exists(base_ + "/outside/keep.txt"));
    Write(root_ + "/local/hash-01/f.txt");
    EXPECT_TRUE(DeleteFileOrFolder(Vex::PString("local"), "hash-01"));
    EXPECT_FALSE(Vex::FileOps::Exists(root_ + "/local/hash-01"));
    EXPECT_TRUE(DeleteFileOrFolder(Vex::PString("local"), "escape"));  // the link itself goes
    EXPECT_TRUE(Vex::FileOps::Exists(base_ + "/outside/keep.txt"));
    EXPECT_FALSE(DeleteFileOrFolder(Vex::PString(), ""));
    Write(root_ + "/local/hash-03.txt");
    EXPECT_FALSE(DeleteFileOrFolder(Vex::PString("local"), "."));   // refused, and nothing emptied
    // Steps into "hash-02" and back out, which names the "local" folder itself again, just as the
    // dot does.
    EXPECT_FALSE(DeleteFileOrFolder(Vex::PString("local"), "hash-02/.."));
    EXPECT_TRUE(Vex::FileOps::Exists(root_ + "/local/hash-03.txt"));
}

TEST_F(FileHelpersTest, TreeSignatureFollowsNestedFiles) {
    const std::string tree = root_ + "/local/tree";
    EXPECT_EQ(FolderTreeSignature(nullptr, tree.c_str()), 1u);  // missing
    EXPECT_EQ(FolderTreeSignature(nullptr, ""), 1u);            // never the current folder
    EXPECT_FALSE(FolderTreeHasFiles(nullptr, ""));
    ASSERT_TRUE(Vex::FileOps::Md(tree + "/a/b"));
    EXPECT_EQ(FolderTreeSignature(nullptr, (tree + "/a/b").c_str()), 1u);  // empty
    // Folders "a" and "b" exist by now, but only files count.
    EXPECT_FALSE(FolderTreeHasFiles(nullptr, tree.c_str()));
    Write(tree + "/a/b/deep.txt", "one");
    EXPECT_TRUE(FolderTreeHasFiles(nullptr, tree.c_str()));
    EXPECT_TRUE(FolderTreeHasFiles("*.txt", tree.c_str()));
    EXPECT_FALSE(FolderTreeHasFiles("*.im", tree.c_str()));
    const uint32_t first = FolderTreeSignature(nullptr, tree.c_str());
    EXPECT_EQ(FolderTreeSignature(nullptr, tree.c_str()), first);
    // Leaves the access time alone and sets only the modification time. Size and content stay the
    // same, so the changed signature must come from that time.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tree + "/a/b/deep.txt").c_str(), times, 0), 0);
    EXPECT_NE(FolderTreeSignature(nullptr, tree.c_str()), first);
}

TEST_F(FileHelpersTest, TemporaryNamesAreDistinctAndClaimed) {
    const Vex::PString local("local");
    Vex::FilePath a, b;
    ASSERT_TRUE(CreateTemporaryFilePath(local, "tmp", "temp", nullptr, nullptr, a));
    ASSERT_TRUE(CreateTemporaryFilePath(local, "tmp", "temp", nullptr, nullptr, b));
    EXPECT_NE(a.Text(), b.Text());
    EXPECT_TRUE(FileExistsAt(local, a.c_str()));  // claimed
    // The preferred name is made safe; a free one is used.
    Vex::FilePath preferred;
    ASSERT_TRUE(CreateTemporaryFilePath(local, "hash-01", "content ", nullptr, "kuid 1 2!", preferred));
    EXPECT_EQ(preferred.Text(), "hash-01\\kuid 1 2_");
    // A file in the way is never deleted: a random name follows instead.
    Write(root_ + "/local/hash-01/taken");
    Vex::FilePath other;
    ASSERT_TRUE(CreateTemporaryFilePath(local, "hash-01", "content ", nullptr, "taken", other));
    EXPECT_NE(other.Text(), "hash-01\\taken");
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(other.Text().rfind("hash-01\\content ", 0), 0u);
    EXPECT_TRUE(Vex::FileOps::Exists(root_ + "/local/hash-01/taken"));
}

TEST_F(FileHelpersTest, CopyReplacesWholeOrNothing) {
    Write(root_ + "/local/src.bin", std::string(100000, 'q'));
    EXPECT_TRUE(CopyFileStream(Vex::PString("local"), "src.bin", "copy.bin"));
    // Opened at the end, so the read position equals the file size.
    std::ifstream in(root_ + "/local/copy.bin", std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(in.tellg()), 100000L);
    EXPECT_FALSE(CopyFileStream(Vex::PString("local"), "missing.bin", "copy.bin"));
}
