#include "vex/base/file.h"
#include "vex/testing/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class FileTest : public ::testing::Test {
protected:
    Vex::Testing::TempFolder temp_{"vex-file"};
    const std::string dir_ = temp_.Path();
    // The program's spelling, with backslashes.
    std::string Win(const std::string& rel) const {
        std::string p = dir_ + "\\" + rel;
        for (char& c : p) if (c == '/') c = '\\';
        return p;
    }
};

TEST_F(FileTest, ModeBitsAcceptOnlyTheCombinationsInUse) {
    { std::ofstream(dir_ + "/a.bin") << "abc"; }
    struct Case { uint32_t mode; bool opens; } cases[] = {
        {0x000, true}, {0x010, true}, {0x020, true}, {0x001, true}, {0x021, true},
        {0x101, true}, {0x121, true},
        {0x030, false}, {0x100, false}, {0x120, false}, {0x002, false}, {0x200, false},
    };
    for (const Case& c : cases) {
        Vex::File f;
        EXPECT_EQ(f.Open(Win("a.bin").c_str(), c.mode) == 0, c.opens) << std::hex << c.mode;
        EXPECT_EQ(f.IsValid(), c.opens);
    }
    // Reads and plain writes need the file; only create-or-truncate makes it.
    Vex::File f;
    EXPECT_NE(f.Open(Win("new.bin").c_str(), 0x020), 0);
    EXPECT_NE(f.Open(Win("new.bin").c_str(), 0x001), 0);
    EXPECT_FALSE(Vex::File::Exists(Win("new.bin").c_str()));
    EXPECT_EQ(f.Open(Win("new.bin").c_str(), 0x101), 0);
    EXPECT_TRUE(Vex::File::Exists(Win("new.bin").c_str()));
    // A named container that is not known fails; with the plain bit the root is ignored.
    EXPECT_NE(f.Open("data", "a.bin", 0x010), 0);
    EXPECT_EQ(f.Open("data", Win("a.bin").c_str(), 0x020), 0);
    // A folder is not a file, and neither is a pipe: opening one must not wait for a writer.
    EXPECT_NE(f.Open(dir_.c_str(), 0x020), 0);
    ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
    EXPECT_NE(f.Open(Win("pipe").c_str(), 0x020), 0);
    EXPECT_NE(f.Open(Win("pipe").c_str(), 0x101), 0);
    EXPECT_FALSE(f.IsValid());
}

TEST_F(FileTest, ReadWriteSeekTellSizeAndEndOfFile) {
    Vex::File f;
    ASSERT_EQ(f.Open(Win("x.bin").c_str(), 0x101), 0);
    EXPECT_EQ(f.GetPath(), Win("x.bin"));
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Write("hello world", 11), 11);
    EXPECT_EQ(f.Tell(), 11);
    EXPECT_EQ(f.Size(), 11);
    EXPECT_TRUE(f.Eof());
    ASSERT_TRUE(f.Seek(-5, 2));
    EXPECT_EQ(f.Tell(), 6);
    EXPECT_FALSE(f.Eof());
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 16), 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_TRUE(f.Eof());
    // A target before the start fails and keeps the position.
    EXPECT_FALSE(f.Seek(-12, 1));
    EXPECT_EQ(f.Tell(), 11);
    // So does one that no 64-bit position can hold.
    EXPECT_FALSE(f.Seek(INT64_MAX, 1));
    EXPECT_FALSE(f.Seek(INT64_MIN, 1));
    EXPECT_EQ(f.Tell(), 11);
    // Past the end: end of file holds, and a write there leaves a zero gap.
    ASSERT_TRUE(f.Seek(13, 0));
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Read(buf, 1), 0);
    EXPECT_EQ(f.Write("!", 1), 1);
    EXPECT_EQ(f.Size(), 14);
    EXPECT_TRUE(f.Sync());
    ASSERT_TRUE(f.Seek(0, 0));
    EXPECT_EQ(f.Read(buf, 16), 14);
    EXPECT_EQ(std::string(buf, 14), std::string("hello world\0\0!", 14));
    f.Close();
    EXPECT_FALSE(f.IsValid());
    EXPECT_EQ(f.Read(buf, 1), 0);

    // A read-only open refuses writes; create-or-truncate empties the file.
    ASSERT_EQ(f.Open(Win("x.bin").c_str(), 0x020), 0);
    EXPECT_EQ(f.Write("z", 1), 0);
    ASSERT_EQ(f.Open(Win("x.bin").c_str(), 0x101), 0);
    EXPECT_EQ(f.Size(), 0);
}

TEST_F(FileTest, ExistsAndMdWithEitherSeparator) {
    EXPECT_TRUE(Vex::File::Exists(dir_.c_str()));
    EXPECT_TRUE(Vex::File::Md(Win("a\\b/c\\").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/a/b/c"));
    EXPECT_TRUE(Vex::File::Md(Win("a\\b").c_str()));  // already there
    EXPECT_TRUE(Vex::File::Exists((dir_ + "//a\\\\b").c_str()));
    { std::ofstream(dir_ + "/a/f.txt") << "x"; }
    EXPECT_TRUE(Vex::File::Exists(Win("a\\f.txt").c_str()));
    EXPECT_FALSE(Vex::File::Md(Win("a\\f.txt").c_str()));  // a file, not a folder
    EXPECT_FALSE(Vex::File::Exists(Win("a\\missing").c_str()));
    EXPECT_FALSE(Vex::File::Exists("data", "a"));
}

TEST_F(FileTest, NativePathsAreBoundedAndDrivesNeedAMap) {
    Vex::String out;
    EXPECT_TRUE(Vex::File::ToNativePath("\\\\server\\share//x", out));
    EXPECT_EQ(out, "/server/share/x");
    EXPECT_TRUE(Vex::File::ToNativePath("rel\\name", out));
    EXPECT_EQ(out, "rel/name");
    EXPECT_FALSE(Vex::File::ToNativePath(std::string(4096, 'a').c_str(), out));
    EXPECT_TRUE(Vex::File::ToNativePath(std::string(4095, 'a').c_str(), out));
    unsetenv("VEX_DRIVE_Q");
    EXPECT_FALSE(Vex::File::ToNativePath("Q:\\x", out));
    setenv("VEX_DRIVE_Q", dir_.c_str(), 1);
    EXPECT_TRUE(Vex::File::ToNativePath("q:\\x\\y", out));
    EXPECT_EQ(out, dir_ + "/x/y");
    unsetenv("VEX_DRIVE_Q");
    Vex::File f;
    EXPECT_NE(f.Open(("/" + std::string(5000, 'a')).c_str(), 0x101), 0);
}

} // namespace
