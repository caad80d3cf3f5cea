/*
 * Checks the soup file functions against real files in temporary folders: how the form is chosen,
 * what a load does to the caller's tree, and what a save leaves on disk. Files are written and
 * read back with plain streams, so the bytes are judged apart from the code under test, and trees
 * are compared through their dumps. Folder listings are compared whole, which also catches stray
 * files. The last test mounts a tiny disk to make a write fail and runs only as root.
 */
#include "core/soup/soup_file.h"

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/soup/binary_soup.h"
#include "core/streams/stream.h"
#include "core/soup/test_soup_dump.h"
#include "core/soup/text_soup.h"
#include "vex/base/buffer.h"
#include "vex/base/file_system.h"

namespace {

const std::string kSig = "\xEF\xBB\xBF";

// A missing file reads as an empty string too, so a comparison with "" does not prove that the
// file exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Names come in the order Find reports them, and the tests compare them with exact lists, so both
// content and order matter.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<Vex::FindEntry> entries;
    Vex::FileOps::Find(folder + "/*", entries);
    std::vector<std::string> names;
    for (auto& e : entries) {
        if (e.name != "." && e.name != "..") names.push_back(e.name);
    }
    return names;
}

// Copies the bytes out because the buffer belongs to the local stream. A failed write is recorded
// as a test failure but does not stop the caller.
std::string BinaryBytes(const ACSChunkRef& tree) {
    TBuffer stream;
    EXPECT_TRUE(WriteBinarySoup(tree, stream));
    const Vex::DynamicBuffer* b = stream.GetBuffer();
    return std::string(reinterpret_cast<const char*>(b->Data()), b->Length());
}

// Built anew on each call, so a test may load over its copy or change it freely. It mixes a KUID,
// non-ASCII text, floats, an integer and a nested container, to give the round trips several value
// kinds to lose.
ACSChunkRef Sample() {
    ACSChunkRef root;
    root.SetKUID("kuid", KUID(12, 34, 0));
    root.SetString("username", "caf\xC3\xA9");
    ACSChunkRef table;
    table.SetKUID("0", KUID(1, 2, 3));
    table.SetFloats("pos", {1.0f, 2.5f});
    root.SetChild("kuid-table", table);
    root.SetInt("korval-build", 3);
    return root;
}

// Gives each test a fresh folder and removes it afterwards, so that exact folder listings see only
// what that test wrote.
class SoupFileTest : public testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters in place.
        char tmpl[] = "/tmp/korval-soup-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { Vex::FileOps::Prune(dir_); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

} // namespace

TEST(SoupFileForm, ExtensionRules) {
    struct Case {
        const char* path;
        const char* form;
        const char* extension;
        SoupForm kind;
    };
    const std::vector<Case> cases = {
        {"a/config.TXT", nullptr, "TXT", SoupForm::kText},
        {"pack.CDP2", nullptr, "CDP2", SoupForm::kBinary},
        {"x.cdp", nullptr, "cdp", SoupForm::kBinary},
        {"x.Chump", nullptr, "Chump", SoupForm::kBinary},
        {"a.txt.bak", nullptr, "bak", SoupForm::kUnknown},
        {"notes.ini", nullptr, "ini", SoupForm::kUnknown},
        {"KeywordsBackup.dat", "txt", "txt", SoupForm::kText},
        {"KeywordsBackup.dat", ".txt", "txt", SoupForm::kText},
        {"KeywordsBackup.dat", "..txt", ".txt", SoupForm::kUnknown},
        {"config.txt", "", "txt", SoupForm::kText},
        {"config.txt", "chump", "chump", SoupForm::kBinary},
        // The whole path is searched, so a dotted folder gives a file without a dot an extension.
        {"ab.cd/config", nullptr, "cd/config", SoupForm::kUnknown},
        {"ab.cd\\config", nullptr, "cd\\config", SoupForm::kUnknown},
        {"folder/config", nullptr, "", SoupForm::kUnknown},
    };
    for (const Case& c : cases) {
        // The extension keeps its letter case, as in "TXT"; only the choice of the form ignores
        // case.
        EXPECT_EQ(SoupFileExtension(c.path, c.form), c.extension) << c.path;
        EXPECT_EQ(SoupFormOf(c.path, c.form), c.kind) << c.path;
    }
}

TEST_F(SoupFileTest, LoadPicksTheFormByExtensionAndKeepsTheTreeOnRefusal) {
    const std::string text = kSig + "\r\nname \"text form\"\r\n";
    ACSChunkRef binaryTree;
    binaryTree.SetString("name", "binary form");
    WriteAll(Path("config.TXT"), text);
    WriteAll(Path("pack.CDP2"), BinaryBytes(binaryTree));
    WriteAll(Path("notes.ini"), text);
    WriteAll(Path("KeywordsBackup.dat"), text);
    ASSERT_TRUE(Vex::FileOps::Md(Path("ab.cd")));
    WriteAll(Path("ab.cd/config"), text);

    ACSChunkRef out;
    // The file on disk is config.TXT, so this also needs the open to match names regardless of
    // letter case.
    EXPECT_TRUE(LoadSoupFile(out, nullptr, Path("CONFIG.txt").c_str()));
    EXPECT_EQ(out.GetString("name"), "text form");
    EXPECT_TRUE(LoadSoupFile(out, "", Path("pack.CDP2").c_str()));
    EXPECT_EQ(out.GetString("name"), "binary form");
    for (const char* form : {"txt", ".txt"}) {
        // Without the reset, the tree from the load before would already hold "text form" and the
        // check below could pass on old data.
        out.Reset();
        EXPECT_TRUE(LoadSoupFile(out, nullptr, Path("KeywordsBackup.dat").c_str(), form)) << form;
        EXPECT_EQ(out.GetString("name"), "text form");
    }

    // Refused extensions and missing files leave the caller's tree as it was.
    const std::string kept = DumpSoup(out);
    EXPECT_FALSE(LoadSoupFile(out, nullptr, Path("notes.ini").c_str()));
    EXPECT_FALSE(LoadSoupFile(out, nullptr, Path("ab.cd/config").c_str()));
    EXPECT_FALSE(LoadSoupFile(out, nullptr, Path("missing.txt").c_str()));
    EXPECT_FALSE(LoadSoupFile(out, nullptr, Path("missing.chump").c_str()));
    // The same file loaded above with a form text; without one, "dat" from the path decides and is
    // refused.
    EXPECT_FALSE(LoadSoupFile(out, nullptr, Path("KeywordsBackup.dat").c_str()));
    EXPECT_EQ(DumpSoup(out), kept);
}

TEST_F(SoupFileTest, UnreadableBodiesLoadAsAnEmptyTree) {
    // A version word of 2, a damaged body and a text without entries all answer true.
    std::string v2 = BinaryBytes(Sample());
    // Offset 4 is the low byte of the version word, right after the four bytes "ACS$"; a normal
    // file has 1 there.
    v2[4] = 2;
    WriteAll(Path("v2.chump"), v2);
    std::string damaged = BinaryBytes(Sample());
    // The header takes offsets 0 to 15, so this overwrites the first byte of the body and leaves
    // the header intact.
    damaged[16] = '\x7F';
    WriteAll(Path("damaged.cdp"), damaged);
    WriteAll(Path("blank.txt"), kSig + "\r\n\r\n");
    for (const char* name : {"v2.chump", "damaged.cdp", "blank.txt"}) {
        // Starts with a full tree, so an empty result shows that the load cleared it.
        ACSChunkRef out = Sample();
        EXPECT_TRUE(LoadSoupFile(out, nullptr, Path(name).c_str())) << name;
        EXPECT_TRUE(out.IsNullPointer()) << name;
    }
}

TEST_F(SoupFileTest, SaveWritesEachFormAndRoundTripsAcrossForms) {
    // An empty tree: the 16-byte header with body size 0, and an empty text file.
    WriteAll(Path("x.txt"), "old contents");
    EXPECT_TRUE(SaveSoupFile(ACSChunkRef(), nullptr, Path("x.chump").c_str()));
    // The length is given because the literal contains zero bytes; without it the string would end
    // after "ACS$" and the 1, at 5 bytes.
    EXPECT_EQ(ReadAll(Path("x.chump")), std::string("ACS$\1\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_TRUE(SaveSoupFile(ACSChunkRef(), nullptr, Path("x.txt").c_str()));
    EXPECT_EQ(ReadAll(Path("x.txt")), "");

    // Refused extensions and unreachable folders write nothing.
    EXPECT_FALSE(SaveSoupFile(Sample(), nullptr, Path("x.ini").c_str()));
    EXPECT_FALSE(SaveSoupFile(Sample(), nullptr, Path("no-such-folder/x.txt").c_str()));
    // Shows that x.txt exists although it read as empty, that neither refused save created a file,
    // and that no temporary file stayed behind.
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"x.chump", "x.txt"}));

    // Text, then binary, then text again: the same bytes.
    std::string firstText;
    AppendSoupText(Sample(), firstText);
    ASSERT_TRUE(SaveSoupFile(Sample(), nullptr, Path("config.txt").c_str()));
    EXPECT_EQ(ReadAll(Path("config.txt")), firstText);
    ACSChunkRef fromText;
    ASSERT_TRUE(LoadSoupFile(fromText, nullptr, Path("config.txt").c_str()));
    ASSERT_TRUE(SaveSoupFile(fromText, nullptr, Path("config.chump").c_str()));
    ACSChunkRef fromBinary;
    ASSERT_TRUE(LoadSoupFile(fromBinary, nullptr, Path("config.chump").c_str()));
    // The form text overrides the path when saving too: "dat" alone would be refused.
    ASSERT_TRUE(SaveSoupFile(fromBinary, nullptr, Path("again.dat").c_str(), "txt"));
    // Equal bytes after text, binary and text again show that neither form dropped or reordered
    // anything in this sample.
    EXPECT_EQ(ReadAll(Path("again.dat")), firstText);
    EXPECT_EQ(DumpSoup(fromBinary), DumpSoup(Sample()));

    // A tree the binary form cannot hold whole is refused and the old file stays.
    ACSChunkRef longName;
    longName.SetInt(Vex::PString(std::string(300, 'n')), 1);
    EXPECT_FALSE(SaveSoupFile(longName, nullptr, Path("config.chump").c_str()));
    ACSChunkRef kept;
    ASSERT_TRUE(LoadSoupFile(kept, nullptr, Path("config.chump").c_str()));
    EXPECT_EQ(DumpSoup(kept), DumpSoup(Sample()));
}

TEST_F(SoupFileTest, NamedRootsAreUsedForLoadAndSave) {
    Vex::FileOps::Subst("soup-test-root", dir_, true);
    ASSERT_TRUE(Vex::FileOps::Md(Path("Sub")));
    // The folder on disk is "Sub", so the save must accept the backslash and find the existing
    // folder despite the letter case. The listing below then shows the new file with its name as
    // given here.
    EXPECT_TRUE(SaveSoupFile(Sample(), "soup-test-root", "sub\\Config.txt"));
    EXPECT_EQ(Listing(Path("Sub")), std::vector<std::string>{"Config.txt"});
    ACSChunkRef out;
    EXPECT_TRUE(LoadSoupFile(out, "soup-test-root", "SUB/config.txt"));
    EXPECT_EQ(DumpSoup(out), DumpSoup(Sample()));
    // An unknown root fails both calls; neither falls back to treating the path as a plain one.
    EXPECT_FALSE(LoadSoupFile(out, "no-such-root", "sub/config.txt"));
    EXPECT_FALSE(SaveSoupFile(Sample(), "no-such-root", "sub/config.txt"));
    Vex::FileOps::Subst("soup-test-root");
}

TEST(SoupFileSave, FullDiskFailsAndKeepsTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    char tmpl[] = "/tmp/korval-soupfull-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount tmpfs here";
    ACSChunkRef big;
    // The texts alone are 5000 times 26 bytes, 130000 in all, about twice the 65536 bytes of the
    // disk, so neither form can fit.
    for (int i = 0; i < 5000; ++i) big.SetString(Vex::PString("entry-" + std::to_string(i)), "some text to fill the disk");
    for (const char* name : {"config.txt", "config.chump"}) {
        const std::string target = dir + "/" + name;
        // The old file is small enough to fit, so its loss could only come from the save that
        // follows.
        WriteAll(target, "precious");
        EXPECT_FALSE(SaveSoupFile(big, nullptr, target.c_str())) << name;
        EXPECT_EQ(ReadAll(target), "precious") << name;
    }
    // A temporary file left by a failed save would show up here as an extra name.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"config.chump", "config.txt"}));
    // Unmount first: a folder in use as a mount point cannot be removed, and the test files vanish
    // with the tmpfs, which leaves an empty folder for rmdir.
    umount(dir.c_str());
    rmdir(dir.c_str());
}
