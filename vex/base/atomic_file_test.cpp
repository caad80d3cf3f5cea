/*
 * Exercises the write-and-replace path against real folders: a successful replacement, a failure
 * flagged by the writer, an abandoned write and a full disk. After the failed or dropped writes
 * the old text is read back and the folder listed, so a lost target and a leftover temporary file
 * both show up.
 */
#include "vex/base/atomic_file.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

namespace {

// A file that cannot be opened reads as an empty string, so a vanished target fails the comparison
// with its old text.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<Vex::FindEntry> entries;
    Vex::FileOps::Find(folder + "/*", entries);
    std::vector<std::string> names;
    for (auto& e : entries) if (e.name != "." && e.name != "..") names.push_back(e.name);
    return names;
}

} // namespace

TEST(AtomicFileWrite, ReplacesTheTargetOrLeavesItUntouched) {
    Vex::Testing::TempFolder temp("korval-atomic");
    const std::string& dir = temp.Path();
    const std::string target = dir + "/Config.txt";
    std::ofstream(target) << "old";
    // Written through the program's spelling, in another letter case: the existing file is the target.
    ASSERT_TRUE(Vex::WriteWholeFile(dir + "\\config.TXT", "new", 3));
    EXPECT_EQ(ReadAll(target), "new");
    {
        Vex::AtomicFileWrite write;
        ASSERT_TRUE(write.Begin(target));
        EXPECT_TRUE(write.Write("half", 4));
        // The bytes were all accepted, so this flag alone makes Commit refuse.
        write.Fail();
        EXPECT_FALSE(write.Commit());
    }
    EXPECT_EQ(ReadAll(target), "new");
    {
        Vex::AtomicFileWrite write;
        ASSERT_TRUE(write.Begin(target));
        write.Write("dropped", 7);
    }  // destroyed without commit
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"Config.txt"});
    // A private file stays private when it is replaced.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // 0600 differs from the 0644 that Begin asks for, so the mode check below passes only if the
    // old mode was carried over.
    ASSERT_TRUE(Vex::WriteWholeFile(target, "newer", 5));
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(AtomicFileWrite, FullDiskFailsAndKeepsTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    Vex::Testing::TempFolder temp("korval-full");
    const std::string& dir = temp.Path();
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount tmpfs here";
    const std::string target = dir + "/keywords.txt";
    std::ofstream(target) << "precious";
    // 1 MiB cannot fit in the 64 KiB mount, so the write fails with the temporary file already
    // claimed.
    std::vector<char> big(1 << 20, 'x');
    EXPECT_FALSE(Vex::WriteWholeFile(target, big.data(), big.size()));
    EXPECT_EQ(ReadAll(target), "precious");
    // One name left proves that the partial temporary file was removed.
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"keywords.txt"});
    umount(dir.c_str());
}
