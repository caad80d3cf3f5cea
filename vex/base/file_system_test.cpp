/*
 * Runs the Vex::FileOps calls against real files in a temporary folder and pins down how they
 * find, list, rename and delete entries when letter case, separators and links vary. The fixture
 * supplies the folder, and tests fill it through std::ofstream, so the layer meets names it did
 * not create itself. Spellings are checked through ResolveNativePath or Find, because Exists
 * cannot tell which of several spellings was hit. Differences in ListingsRead show whether a
 * look-up was answered from a listing already held.
 */
#include "vex/base/file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "vex/base/internal/case_resolver.h"
#include "vex/testing/temp_folder.h"

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    std::string P(const std::string& rel) const { return root_ + "/" + rel; }
    // Goes round the layer under test, so `rel` needs the exact on-disk case and an existing
    // parent; a failed open is not reported. The temporary stream closes at the end of the
    // statement, so the text is in the file on return.
    void Write(const std::string& rel, const std::string& text = "x") {
        std::ofstream(P(rel)) << text;
    }
    Vex::Testing::TempFolder temp_{"korval-fs"};
    // Initialised from temp_, so it must stay declared after it.
    std::string root_ = temp_.Path();
};

// Keeps the order of the entries, which lets callers check sorting as well as content.
std::vector<std::string> Names(const std::vector<Vex::FindEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

} // namespace

TEST_F(FileSystemTest, ResolvesEveryComponentIgnoringCaseExactSpellingFirst) {
    ASSERT_TRUE(Vex::FileOps::Md(P("Settings/Sub")));
    Write("Settings/Sub/KUID.txt");
    EXPECT_TRUE(Vex::FileOps::Exists(P("settings\\sub\\kuid.TXT")));
    EXPECT_EQ(Vex::FileOps::ResolveNativePath(P("SETTINGS/sub/kuid.txt")), P("Settings/Sub/KUID.txt"));
    // Creation keeps existing components and the caller's spelling of new ones.
    EXPECT_EQ(Vex::FileOps::ResolveNativePath(P("settings/NewFile.txt")), P("Settings/NewFile.txt"));
    // Two names differing only in case: the exact spelling wins, else the first in byte order.
    Write("Dup.txt", "upper");
    Write("dup.txt", "lower");
    EXPECT_EQ(Vex::FileOps::ResolveNativePath(P("dup.txt")), P("dup.txt"));
    // "DUP.txt" equals neither name, so byte order decides: 'D' (0x44) comes before 'd' (0x64).
    EXPECT_EQ(Vex::FileOps::ResolveNativePath(P("DUP.txt")), P("Dup.txt"));
    EXPECT_FALSE(Vex::FileOps::Exists(P("missing/kuid.txt")));
}

TEST_F(FileSystemTest, ListingIsCachedPerFolderAndRefreshedAfterChanges) {
    ASSERT_TRUE(Vex::FileOps::Md(P("Tex")));
    for (int i = 0; i < 50; ++i) Write("Tex/Image" + std::to_string(i) + ".TGA");
    // Only the difference from this count matters, so listings read during the set-up do not
    // disturb the check.
    const unsigned long before = Vex::internal::ListingsRead();
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(Vex::FileOps::Exists(P("tex/image" + std::to_string(i) + ".tga")));
    // One listing of the root and one of Tex serve all fifty wrong-case look-ups.
    EXPECT_LE(Vex::internal::ListingsRead() - before, 2u);
    // The listing of Tex is cached by now, so the rename has to make it stale: the new name must
    // be found in the wrong case and the old one must be gone.
    ASSERT_TRUE(Vex::FileOps::Rename(P("Tex/Image1.TGA"), P("Tex/Renamed.tga")));
    EXPECT_TRUE(Vex::FileOps::Exists(P("tex/RENAMED.TGA")));
    EXPECT_FALSE(Vex::FileOps::Exists(P("tex/image1.tga")));
}

TEST_F(FileSystemTest, FullFindListingAnswersLaterLookUpsUntilTheFolderChanges) {
    ASSERT_TRUE(Vex::FileOps::Md(P("Asset")));
    Write("Asset/Config.TXT");
    std::vector<Vex::FindEntry> entries;
    ASSERT_TRUE(Vex::FileOps::Find(P("Asset/*"), entries));
    // Taken after Find, so that the listing Find itself reads is not counted.
    const unsigned long before = Vex::internal::ListingsRead();
    // A missing name and a wrong-case one, both from the listing Find just read.
    EXPECT_FALSE(Vex::FileOps::Exists(P("Asset/config.chump")));
    EXPECT_EQ(Vex::FileOps::ResolveNativePath(P("Asset/config.txt")), P("Asset/Config.TXT"));
    EXPECT_EQ(Vex::internal::ListingsRead(), before);

    // The layer's own changes and changes from outside both show at once.
    ASSERT_TRUE(Vex::FileOps::Rename(P("Asset/Config.TXT"), P("Asset/CONFIG.chump")));
    EXPECT_EQ(Vex::FileOps::ResolveNativePath(P("Asset/config.chump")), P("Asset/CONFIG.chump"));
    EXPECT_FALSE(Vex::FileOps::Exists(P("Asset/config.txt")));
    // Lists the folder again so that CONFIG.chump is in a fresh listing; the plain ::rename below
    // then changes the folder without the layer being told.
    ASSERT_TRUE(Vex::FileOps::Find(P("Asset/*"), entries));
    ASSERT_EQ(::rename(P("Asset/CONFIG.chump").c_str(), P("Asset/Other.txt").c_str()), 0);
    EXPECT_FALSE(Vex::FileOps::Exists(P("Asset/config.chump")));

    // A listing whose names clash in case still resolves to the first in byte order, and a
    // filtered listing (which does not hold every name) is not taken for the folder's.
    Write("Asset/b.txt");
    Write("Asset/B.TXT");
    ASSERT_TRUE(Vex::FileOps::Find(P("Asset/*"), entries));
    EXPECT_EQ(Vex::FileOps::ResolveNativePath(P("Asset/b.Txt")), P("Asset/B.TXT"));
    // Only Other.txt matches "o*". If this partial result stood for the whole folder, B.TXT would
    // seem absent and the next look-up would return the caller's "B.txt".
    ASSERT_TRUE(Vex::FileOps::Find(P("Asset/o*"), entries));
    EXPECT_EQ(Vex::FileOps::ResolveNativePath(P("Asset/B.txt")), P("Asset/B.TXT"));
}

TEST_F(FileSystemTest, RenameNeverReplacesButMayChangeCase) {
    Write("a.txt", "a");
    Write("b.txt", "b");
    EXPECT_FALSE(Vex::FileOps::Rename(P("a.txt"), P("b.txt")));
    // The target differs from b.txt only in case, so it counts as taken. The next rename is
    // allowed because there the entry in the way is the source itself.
    EXPECT_FALSE(Vex::FileOps::Rename(P("a.txt"), P("B.TXT")));
    EXPECT_TRUE(Vex::FileOps::Rename(P("a.txt"), P("A.txt")));
    std::vector<Vex::FindEntry> entries;
    ASSERT_TRUE(Vex::FileOps::Find(P("*"), entries));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{".", "..", "A.txt", "b.txt"}));
    EXPECT_TRUE(Vex::FileOps::Replace(P("A.txt"), P("b.txt")));
    std::ifstream in(P("b.txt"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "a");
}

TEST_F(FileSystemTest, FindSortsByBytesAndMatchesPatternsIgnoringCase) {
    for (const char* n : {"b.txt", "A.TXT", "noext", "a.bin", "C.txt"}) Write(n);
    ASSERT_TRUE(Vex::FileOps::Md(P("sub.d")));
    std::vector<Vex::FindEntry> entries;
    ASSERT_TRUE(Vex::FileOps::Find(P("*.*"), entries));
    // Bytes, not letters, set the order, so capitals come first: "C.txt" precedes "a.bin". "*.*"
    // also takes names without a dot, such as "noext".
    EXPECT_EQ(Names(entries), (std::vector<std::string>{".", "..", "A.TXT", "C.txt", "a.bin", "b.txt", "noext", "sub.d"}));
    ASSERT_TRUE(Vex::FileOps::Find(P("*.txt"), entries));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"A.TXT", "C.txt", "b.txt"}));
    ASSERT_TRUE(Vex::FileOps::Find(P("?.BIN"), entries));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"a.bin"}));
    EXPECT_FALSE(Vex::FileOps::Find(P("nothere/*"), entries));
    // "?" stands for exactly one character, so "a?c" rejects "ac", and a pattern must reach the
    // end of the name, so "*.gs" rejects "x.gse".
    struct Case { const char* pattern; const char* name; bool match; } cases[] = {
        {"*", "x", true}, {"*.*", "noext", true}, {"*.tex*", "a.texture.txt", true},
        {"a?c", "abc", true}, {"a?c", "ac", false}, {"*.gs", "x.gse", false}, {"hash-*", "HASH-0A", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Vex::FileOps::MatchesPattern(c.pattern, c.name), c.match) << c.pattern;
}

TEST_F(FileSystemTest, PruneNeverFollowsLinks) {
    ASSERT_TRUE(Vex::FileOps::Md(P("keep")));
    Write("keep/precious.txt");
    ASSERT_TRUE(Vex::FileOps::Md(P("tree/deep/er")));
    Write("tree/deep/er/f.txt");
    ASSERT_EQ(::symlink(P("keep").c_str(), P("tree/link").c_str()), 0);
    ASSERT_EQ(::symlink(P("keep").c_str(), P("toplink").c_str()), 0);
    std::vector<Vex::FindEntry> entries;
    ASSERT_TRUE(Vex::FileOps::Find(P("tree/*"), entries));
    // The four are ".", "..", "deep" and "link"; byte order puts the link at index 3.
    ASSERT_EQ(entries.size(), 4u);
    // A link to a folder sets both flags, so a recursive delete that looked at isFolder alone
    // would descend into "keep".
    EXPECT_TRUE(entries[3].isLink && entries[3].isFolder);
    EXPECT_TRUE(Vex::FileOps::Prune(P("tree")));
    EXPECT_TRUE(Vex::FileOps::Prune(P("toplink")));
    EXPECT_FALSE(Vex::FileOps::Exists(P("tree")));
    // Both links pointed at "keep", one inside the pruned tree and one pruned directly; the file
    // survives only if the links themselves were removed.
    EXPECT_TRUE(Vex::FileOps::Exists(P("keep/precious.txt")));
    EXPECT_FALSE(Vex::FileOps::Prune(P("keep/precious.txt")));  // files are for Unlink
    EXPECT_TRUE(Vex::FileOps::Unlink(P("keep/precious.txt")));
    EXPECT_FALSE(Vex::FileOps::Unlink(P("keep")));
}

TEST_F(FileSystemTest, NamedRootsAndArchives) {
    ASSERT_TRUE(Vex::FileOps::Md(P("Local/hash-01")));
    Write("Local/hash-01/config.txt");
    Write("builtin.ja");
    Vex::FileOps::Subst("Local", P("Local/"), true);
    // Registered with false, this root answers to IsArchiveRoot, and the Exists and Find calls on
    // it below fail.
    Vex::FileOps::Subst("builtin\\1", P("builtin.ja"), false);
    EXPECT_TRUE(Vex::FileOps::Exists("local", "HASH-01\\config.txt"));
    EXPECT_TRUE(Vex::FileOps::Exists("LOCAL", "hash-01/config.txt"));
    EXPECT_TRUE(Vex::FileOps::IsArchiveRoot("BUILTIN/1"));
    EXPECT_FALSE(Vex::FileOps::Exists("builtin\\1", "config.txt"));
    std::vector<Vex::FindEntry> entries;
    EXPECT_FALSE(Vex::FileOps::Find("builtin\\1", "*", entries));
    EXPECT_FALSE(Vex::FileOps::Exists("unknown", "x"));
    // With a name alone, Subst drops the root, again whatever the case it was registered in.
    Vex::FileOps::Subst("local");
    EXPECT_FALSE(Vex::FileOps::Exists("local", "hash-01/config.txt"));
}

TEST_F(FileSystemTest, CanonicalPathResolvesDotsLinksAndCase) {
    ASSERT_TRUE(Vex::FileOps::Md(P("Content/bin")));
    ASSERT_EQ(::symlink(P("Content").c_str(), P("alias").c_str()), 0);
    char real[4096];
    // The temporary folder may itself lie behind a link, so the expected paths start from its real
    // path, not from root_.
    ASSERT_NE(::realpath(root_.c_str(), real), nullptr);
    const std::string base(real);
    EXPECT_EQ(Vex::FileOps::CanonicalPath(P("alias/BIN/../bin")), base + "/Content/bin");
    // The last component does not exist yet and keeps the caller's spelling.
    EXPECT_EQ(Vex::FileOps::CanonicalPath(P("content\\bin\\new.txt")), base + "/Content/bin/new.txt");
}

TEST_F(FileSystemTest, DriveLettersMapOnlyThroughTheDriveTable) {
    Write("t.txt");
    // Clears a value the environment may already hold, so that the first look-up has no mapping
    // for Q.
    unsetenv("VEX_DRIVE_Q");
    EXPECT_FALSE(Vex::FileOps::Exists("Q:\\t.txt"));
    setenv("VEX_DRIVE_Q", root_.c_str(), 1);
    EXPECT_TRUE(Vex::FileOps::Exists("q:\\T.TXT"));
    // The environment belongs to the whole process, so a value left here would reach later tests.
    unsetenv("VEX_DRIVE_Q");
}

TEST_F(FileSystemTest, NewFolderIsClaimedOnceAndEntryTypesFollowLinksOnlyWhenAsked) {
    using Vex::FileOps::EntryType;
    ASSERT_TRUE(Vex::FileOps::Md(P("Local")));
    EXPECT_TRUE(Vex::FileOps::MakeNewFolder(P("local\\Claim")));
    EXPECT_FALSE(Vex::FileOps::MakeNewFolder(P("LOCAL/claim")));  // taken, in any letter case
    EXPECT_FALSE(Vex::FileOps::MakeNewFolder(P("missing/claim")));  // no parents are made
    Write("Local/file.txt");
    ASSERT_EQ(::symlink(P("Local/Claim").c_str(), P("Local/link").c_str()), 0);
    const struct {
        const char* path;
        bool follow;
        EntryType expected;
    } cases[] = {
        {"local/claim", false, EntryType::Folder}, {"local/FILE.txt", true, EntryType::File},
        {"local/link", false, EntryType::Link},    {"local/link", true, EntryType::Folder},
        {"local/none", true, EntryType::None},
    };
    // Only the link gives two answers: Link when not followed, and Folder, the type of its target,
    // when followed.
    for (const auto& c : cases) EXPECT_EQ(Vex::FileOps::GetEntryType(P(c.path), c.follow), c.expected) << c.path;
}

// The free space of the disk holding a path, also for a path still to be made in it.
TEST_F(FileSystemTest, FreeDiskBytesAreThoseOfTheDiskHoldingThePath) {
    uint64_t free = 0;
    ASSERT_TRUE(Vex::FileOps::GetFreeDiskBytes(P(""), free));
    EXPECT_GT(free, 0u);
    ASSERT_TRUE(Vex::FileOps::Md(P("small")));
    // The checks above have already run, so a skip gives up only the mounted-disk part.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    if (mount("tmpfs", P("small").c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount tmpfs here";
    uint64_t small = 0;
    // Three components are missing, so the answer must come from the nearest existing folder,
    // "small", found here in the wrong case. EXPECT is used rather than ASSERT so that a failure
    // still reaches the umount.
    EXPECT_TRUE(Vex::FileOps::GetFreeDiskBytes(P("SMALL/not/yet/made.txt"), small));
    // The tmpfs holds 65536 bytes at most; a larger figure would mean that another disk was
    // measured.
    EXPECT_LE(small, 64u * 1024);
    umount(P("small").c_str());
}
