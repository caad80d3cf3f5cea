/*
 * Checks folder reading and tree writing against real temporary folders. The fixture fills a
 * source folder with files that pack well, badly or not at all, and tests add their own special
 * entries before they read it. Results are compared as maps from relative path to bytes, where
 * folders and links appear as marker texts. Other tests build trees or LZSS payloads by hand, to
 * reach shapes that the reader itself does not produce.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assetdb/packages/files_tree.h"
#include "assetdb/packages/package_test_fixture.h"
#include "core/compress/lzss_compress.h"
#include "core/soup/db_tags.h"
#include "vex/testing/temp_folder.h"

using PackageTest::ReadFile;
using PackageTest::ReadTree;
using PackageTest::WriteFile;

namespace {

using Tree = std::map<std::string, std::string>;

// Built from the string's size, so bytes after an embedded zero are kept.
ACSChunkRef RawChunk(const std::string& bytes) {
    return CreateTagChunk(kChunkRaw, MakeRawDataCopy(static_cast<int32_t>(bytes.size()), bytes.data()));
}

std::string Payload(const ACSChunkRef& chunk) {
    // The length is given explicitly because payloads hold zero bytes, for instance in the length
    // word.
    return chunk ? std::string(reinterpret_cast<const char*>(chunk->GetData()), chunk->GetSize()) : std::string();
}

// An LZSS payload as another writer might make it: the declared length, then the stream at
// the given level.
std::string LzssPayload(const std::string& plain, int level, uint32_t declared) {
    // Twice the plain size plus 64 leaves ample room for data that does not shrink, even when the
    // plain text is very short.
    std::vector<uint8_t> stream(plain.size() * 2 + 64);
    Vex::LZSSCompress coder;
    const size_t n = coder.CompressBlock(stream.data(), stream.size(), plain.data(), plain.size(), level);
    std::string out(4, '\0');
    // Low byte first, as the writer reads it: 40000 is 0x9C40 and gives 40 9C 00 00. `declared` is
    // separate from the real size so that tests can make the two disagree.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(declared >> (8 * i));
    return out + std::string(reinterpret_cast<const char*>(stream.data()), n);
}

// Puts the severity in front of the text, so one comparison covers both.
std::vector<std::string> Messages(const ResultsLog& log) {
    std::vector<std::string> out;
    for (size_t i = 0; i < log.GetMessageCount(); ++i)
        out.push_back(std::to_string(log.GetMessage(i).severity) + " " + log.GetMessage(i).text);
    return out;
}

// The ".tmp-" mark is how a leftover of an unfinished whole-file write is recognised.
bool HasTemporaryFiles(const Tree& tree) {
    for (const auto& [path, bytes] : tree)
        if (path.find(".tmp-") != std::string::npos) return true;
    return false;
}

// An asset folder with nested folders, binary and text files, an empty file and the
// entries a package leaves out.
class FilesTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = {
            {"body.im", PackageTest::NoiseBytes(70000, 1)},            // does not shrink: stored form
            {"config.txt", "kuid <kuid:1:2>\r\n"},
            {"Skin.TGA", PackageTest::TextBytes(40000)},
            {"empty.txt", ""},
            {"tiny.txt", "abc"},
            {"a~b(1)'s,+&-_$.tga", PackageTest::NoiseBytes(300, 2)},
            {"sub/inner/deeper/mesh.pm", PackageTest::NoiseBytes(5000, 3)},
            {"sub/inner/notes.html", PackageTest::TextBytes(20000)},
            {"sub/x.texture", PackageTest::NoiseBytes(900, 4)},
            {"sub/x.texture.txt", "Primary=x.tga\r\n"},
            {"sub/empty folder/keep.txt", "k"},
        };
        for (const auto& [path, bytes] : files_) WriteFile(source_ / path, bytes);
        // These two are written to disk but kept out of files_, so Expected() does not list them
        // and a round trip that carried them along would fail.
        WriteFile(source_ / "Thumbs.db", "ignored");
        WriteFile(source_ / "sub/mesh.imw", "ignored");
    }

    Tree Expected() const {
        Tree out;
        for (const auto& [path, bytes] : files_) out[path] = bytes;
        // Folders have no entry in files_, so the four that its paths imply are added by hand; a
        // new nested file in SetUp may need its folder added here.
        out["sub"] = out["sub/inner"] = out["sub/inner/deeper"] = out["sub/empty folder"] = "<dir>";
        return out;
    }

    // Has to exist while messages are logged: tests compare finished wording, which the reader
    // looks up by key.
    PackageTest::InterfaceTexts texts_;
    Vex::Testing::TempFolder source_{"korval-pack-src"};
    Vex::Testing::TempFolder target_{"korval-pack-dst"};
    // The plain source files by relative path; the source folder is filled from this map and the
    // expected tree is built from it.
    Tree files_;
};

} // namespace

// Folder -> files tree -> folder, byte for byte, stored and compressed.
TEST_F(FilesTreeTest, RoundTripIsByteForByte) {
    for (const char* compression : {"LZSS", ""}) {
        SCOPED_TRACE(compression);
        // Each compression gets its own target, so files left by the first pass cannot hide
        // something missing in the second.
        const std::string out = target_ / (*compression ? "lzss" : "stored");
        ResultsLog log;
        ACSChunkRef tree;
        ASSERT_TRUE(ReadFolderFiles(tree, Vex::PString(), source_.Path().c_str(), compression, log, false));
        // The ignored files must not even cause a message, although the read is strict about
        // extensions.
        EXPECT_TRUE(Messages(log).empty());
        EXPECT_FALSE(tree.GetChildKind(Vex::PString("Thumbs.db")));
        EXPECT_EQ(WriteFilesTree(tree, out.c_str(), compression), "");
        EXPECT_EQ(PackageTest::TreeDifferences(ReadTree(out), Expected()), "");
    }
}

// The LZSS payload: the plain length as a little-endian word, then the level-9 stream; data
// that does not shrink is held in the coder's stored form (header 0).
TEST_F(FilesTreeTest, CompressedPayloadLayout) {
    ResultsLog log;
    ACSChunkRef text, noise, empty;
    // Three shapes of packed payload: text that shrinks, noise that does not, and a file without
    // bytes.
    ASSERT_TRUE(ReadPackageFile(text, Vex::PString(), (source_ / "Skin.TGA").c_str(), "LZSS", log));
    ASSERT_TRUE(ReadPackageFile(noise, Vex::PString(), (source_ / "body.im").c_str(), "LZSS", log));
    ASSERT_TRUE(ReadPackageFile(empty, Vex::PString(), (source_ / "empty.txt").c_str(), "LZSS", log));

    const std::string t = Payload(text), n = Payload(noise), e = Payload(empty);
    EXPECT_EQ(t.substr(0, 4), std::string("\x40\x9c\x00\x00", 4));   // 40000
    EXPECT_EQ(static_cast<uint8_t>(t[4]), 0x29);                      // window 2, level 9
    // 40000 bytes of repetitive text must come out below a tenth of their size, which shows that
    // the stream was really packed.
    EXPECT_LT(t.size(), 4000u);
    // Length word, header byte and the bytes as they were: 70005 in all.
    EXPECT_EQ(n.size(), 4u + 1u + 70000u);
    EXPECT_EQ(static_cast<uint8_t>(n[4]), 0);
    // Even an empty file has five bytes, a length of 0 and the header of the stored form, so it
    // passes the writer's minimum of four.
    EXPECT_EQ(e, std::string("\0\0\0\0\0", 5));
}

TEST_F(FilesTreeTest, ReadFailuresVisitEveryEntry) {
    // One refused extension and two refused names, spread over two folders; the last name ends in
    // a space.
    WriteFile(source_ / "sub/layer.psd", "bad extension");
    WriteFile(source_ / ".hidden.txt", "bad name");
    WriteFile(source_ / "sub/trailing.txt ", "bad name");
    ResultsLog log;
    ACSChunkRef tree;
    EXPECT_FALSE(ReadFolderFiles(tree, Vex::PString(), source_.Path().c_str(), "LZSS", log, false));
    const std::vector<std::string> messages = Messages(log);
    // One message for each bad entry, in walk order: the top-level name first, then the two inside
    // "sub".
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("3 The package holds a file with a refused name: .hidden.txt"), std::string::npos);
    EXPECT_NE(messages[1].find("2 The package holds a file with a refused extension: "), std::string::npos);
    EXPECT_NE(messages[1].find("layer.psd"), std::string::npos);
    EXPECT_NE(messages[2].find("refused name: trailing.txt "), std::string::npos);
    // The good files were all read regardless.
    EXPECT_TRUE(tree.GetContainer(Vex::PString("sub")).HasChild(Vex::PString("x.texture.txt")));

    // Skipping bad extensions leaves the psd out without a word; the names still fail.
    ResultsLog skipping;
    ACSChunkRef again;
    EXPECT_FALSE(ReadFolderFiles(again, Vex::PString(), source_.Path().c_str(), "", skipping, true));
    // The two refused names are left; the skip flag covers extensions alone.
    EXPECT_EQ(Messages(skipping).size(), 2u);
    EXPECT_FALSE(again.GetContainer(Vex::PString("sub")).HasChild(Vex::PString("layer.psd")));

    ResultsLog missing;
    // `again` still holds the previous tree here; the reader makes it a container anew before it
    // tries to list the folder.
    EXPECT_FALSE(ReadFolderFiles(again, Vex::PString(), (source_ / "nowhere").c_str(), "", missing, false));
    ASSERT_EQ(Messages(missing).size(), 1u);
    EXPECT_NE(Messages(missing)[0].find("A folder could not be read for the package"), std::string::npos);

    ResultsLog unknown;
    // The file has to exist, since it is opened before the compression is looked at.
    EXPECT_FALSE(ReadPackageFile(again, Vex::PString(), (source_ / "tiny.txt").c_str(), "ZIP", unknown));
    EXPECT_EQ(Messages(unknown), std::vector<std::string>{"3 Unknown compression 'ZIP' for " + source_ / "tiny.txt"});
}

// Links are never followed: neither a linked file's bytes nor a linked folder's tree enter a
// package.
TEST_F(FilesTreeTest, LinksAreNotFollowed) {
    Vex::Testing::TempFolder outside{"korval-pack-outside"};
    WriteFile(outside / "secret.txt", "secret");
    // One link to a file and one to a folder, because the reader must stop both ahead of its
    // separate file and folder branches.
    ASSERT_EQ(::symlink((outside / "secret.txt").c_str(), (source_ / "linked.txt").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (source_ / "linkedfolder").c_str()), 0);
    ResultsLog log;
    ACSChunkRef tree;
    EXPECT_FALSE(ReadFolderFiles(tree, Vex::PString(), source_.Path().c_str(), "", log, false));
    // One message for each link: had the linked folder been entered, its contents would be in the
    // tree instead.
    EXPECT_EQ(Messages(log).size(), 2u);
    EXPECT_FALSE(tree.HasChild(Vex::PString("linked.txt")));
    EXPECT_FALSE(tree.HasChild(Vex::PString("linkedfolder")));
}

TEST_F(FilesTreeTest, GeneratedTexturesAndConfigsAreRemoved) {
    ResultsLog log;
    ACSChunkRef tree;
    WriteFile(source_ / "CONFIG.CHUMP", "ACS$");
    // The texture and its source differ in case, so the pair is found only by comparing lowered
    // names.
    WriteFile(source_ / "sub/inner/y.TEXTURE", "made");
    WriteFile(source_ / "sub/inner/y.texture.txt", "source");
    WriteFile(source_ / "sub/inner/lone.texture", "no source beside it");
    // Must succeed as it stands: the generated files are proper package files and are dropped from
    // the tree afterwards, not while reading.
    ASSERT_TRUE(ReadFolderFiles(tree, Vex::PString(), source_.Path().c_str(), "", log, false));
    RemoveConfigFiles(tree);
    RemoveGeneratedTextures(tree);
    EXPECT_FALSE(tree.HasChild(Vex::PString("config.txt")));
    EXPECT_FALSE(tree.HasChild(Vex::PString("CONFIG.CHUMP")));
    const ACSChunkRef sub = tree.GetContainer(Vex::PString("sub"));
    const ACSChunkRef inner = sub.GetContainer(Vex::PString("inner"));
    // Both folders lie below the top, so these checks also show that removals made during the
    // recursion reach the tree.
    EXPECT_FALSE(sub.HasChild(Vex::PString("x.texture")));
    EXPECT_TRUE(sub.HasChild(Vex::PString("x.texture.txt")));
    EXPECT_FALSE(inner.HasChild(Vex::PString("y.TEXTURE")));
    EXPECT_TRUE(inner.HasChild(Vex::PString("lone.texture")));
    EXPECT_TRUE(inner.HasChild(Vex::PString("notes.html")));
}

// Streams of every level decode, to exactly the declared length; a damaged payload leaves
// neither a file nor a temporary file, and an old file of that name is kept whole.
TEST_F(FilesTreeTest, ExpansionIsBoundedAndAtomic) {
    // Text followed by noise gives the coder both a part that shrinks and a part that does not.
    const std::string plain = PackageTest::TextBytes(30000) + PackageTest::NoiseBytes(3000, 9);
    // The writer is not told the level, so it has to cope with whatever the stream itself says.
    for (int level : {0, 1, 3, 4, 6, 7, 9}) {
        SCOPED_TRACE(level);
        const std::string path = target_ / "level.txt";
        EXPECT_EQ(WritePackageFile(RawChunk(LzssPayload(plain, level, plain.size())), path.c_str(), "LZSS"), "");
        EXPECT_EQ(ReadFile(path), plain);
    }

    // Streams as another writer may lay them out: flag groups of form A (window 0) with a
    // back-reference, and of form B (window 1) with a raw run.
    const std::string formA("\x09\0\0\0\x01\x38\0\0\0abc\x03", 13);
    // The literal is split before "abcdef" because those letters are hex digits and would
    // otherwise be read as part of the \x03 escape.
    const std::string formB("\x06\0\0\0\x11\x02\0\0\0\x03" "abcdef", 16);
    for (const auto& [payload, expected] : {std::pair{formA, std::string("abcabcabc")}, std::pair{formB, std::string("abcdef")}}) {
        const std::string path = target_ / "other.txt";
        EXPECT_EQ(WritePackageFile(RawChunk(payload), path.c_str(), "LZSS"), "");
        EXPECT_EQ(ReadFile(path), expected);
    }

    // Every failing case below is written over this file first, to show that the old bytes
    // survive.
    const std::string old = target_ / "old.txt";
    WriteFile(old, "old content");
    struct Case {
        const char* what;
        std::string payload;
        const char* compression;
        std::string error;
    };
    // Declared one byte short, the last byte runs into the cap; declared one byte long, the stream
    // ends before the length is reached. The huge length must fail as well, though just eight
    // bytes stand behind it.
    const Case cases[] = {
        {"declared shorter", LzssPayload(plain, 9, plain.size() - 1), "LZSS", kPackageDecompressError},
        {"declared longer", LzssPayload(plain, 9, plain.size() + 1), "LZSS", kPackageDecompressError},
        {"declared huge", LzssPayload("abcdefgh", 9, 0xFFFFFFFFu), "LZSS", kPackageDecompressError},
        {"length word only", std::string(4, '\0'), "LZSS", kPackageDecompressError},
        {"short payload", "ab", "LZSS", kPackageDecompressError},
        {"cut stream", LzssPayload(plain, 9, plain.size()).substr(0, 200), "LZSS", kPackageDecompressError},
        {"bad window", std::string("\x05\0\0\0\x39xxxx", 9), "LZSS", kPackageDecompressError},
        {"unknown compression", "abcdefgh", "ZIP", kPackageUnknownCompression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WritePackageFile(RawChunk(c.payload), old.c_str(), c.compression), c.error);
        EXPECT_EQ(ReadFile(old), "old content");
        // The same payload again to a path that does not exist: a failure must not leave a new
        // file there, not even an empty one.
        const std::string fresh = target_ / "fresh.txt";
        EXPECT_EQ(WritePackageFile(RawChunk(c.payload), fresh.c_str(), c.compression), c.error);
        EXPECT_NE(::access(fresh.c_str(), F_OK), 0);
    }
    EXPECT_FALSE(HasTemporaryFiles(ReadTree(target_.Path())));
    // The parent folders are missing and a single-file write does not make them, so the failure
    // comes before any byte is written.
    EXPECT_EQ(WritePackageFile(RawChunk("x"), (target_ / "no/such/folder/x.txt").c_str(), ""), kPackageWriteError);
}

// A package that tries to write outside its folder: bad names are skipped, a link already
// in the target is not written through, other kinds are refused, and the walk goes on.
TEST_F(FilesTreeTest, HostileTreeStaysInside) {
    Vex::Testing::TempFolder outside{"korval-pack-outside"};
    const std::string editing = target_ / "editing/asset";
    PackageTest::MakeFolders(editing);
    // Both links are in place before the write: one stands where the tree has a folder, the other
    // where it has a file.
    ASSERT_EQ(::symlink(outside.Path().c_str(), (editing + "/escape").c_str()), 0);
    WriteFile(outside / "secret.txt", "secret");
    ASSERT_EQ(::symlink((outside / "secret.txt").c_str(), (editing + "/linked.txt").c_str()), 0);

    ACSChunkRef tree;
    auto addFile = [](ACSChunkRef& folder, const char* name, const std::string& bytes) {
        ACSChunkRef file = RawChunk(bytes);
        folder.SetChild(Vex::PString(name), file);
    };
    // Parent steps, a leading dot, separators of both kinds and a leading tilde: each must fail
    // the name rule and so write nothing.
    for (const char* name : {"..", ".x.txt", "a/b.txt", "a\\b.txt", "..\\..\\..\\..\\evil.txt",
                             "../../evil.txt", "~evil.txt"})
        addFile(tree, name, "evil");
    // A plain name under the package rule, so it has to be written like any other file.
    addFile(tree, "CON.txt", "fine");
    addFile(tree, "linked.txt", "replaces the link");
    // The name is accepted but the extension is not, so the file is left out without adding a
    // failure.
    addFile(tree, "script.exe", "left out");
    ACSChunkRef up, deep, escape;
    addFile(up, "evil.txt", "evil");
    tree.SetChild(Vex::PString(".."), up);
    // A chain of ".." folders, each holding the next.
    ACSChunkRef chain = up;
    // Eight more levels are wrapped around `up`, so that names passed on unchecked would climb
    // well above the target folder.
    for (int i = 0; i < 8; ++i) {
        ACSChunkRef next;
        addFile(next, "evil.txt", "evil");
        next.SetChild(Vex::PString(".."), chain);
        chain = next;
    }
    tree.SetChild(Vex::PString("..\\.."), chain);
    addFile(escape, "evil.txt", "evil");
    tree.SetChild(Vex::PString("escape"), escape);
    // A text value under a file-like name: it passes the name rule and is then refused for its
    // kind.
    tree.SetString(Vex::PString("text.txt"), "not a file");
    addFile(deep, "ok.txt", "fine too");
    tree.SetChild(Vex::PString("sub"), deep);

    const Vex::String error = WriteFilesTree(tree, editing.c_str(), "");
    // Both the "escape" folder and the text value fail, and the returned text is that of whichever
    // comes last, so the test asks just for some error.
    EXPECT_FALSE(error.empty());
    // The outside folder must be unchanged: no new file through the folder link, and the secret
    // not overwritten through the file link.
    EXPECT_EQ(PackageTest::TreeDifferences(ReadTree(outside.Path()), Tree{{"secret.txt", "secret"}}), "");
    // The folder link is still a link, while "linked.txt" is now a file of its own, because the
    // whole-file write replaces the name instead of writing through it. The folder "sub" was still
    // written although other entries failed.
    EXPECT_EQ(PackageTest::TreeDifferences(ReadTree(target_.Path()), Tree{{"editing", "<dir>"},
                             {"editing/asset", "<dir>"},
                             {"editing/asset/CON.txt", "fine"},
                             {"editing/asset/escape", "-> " + outside.Path()},
                             {"editing/asset/linked.txt", "replaces the link"},
                             {"editing/asset/sub", "<dir>"},
                             {"editing/asset/sub/ok.txt", "fine too"}}),
              "");
}

// Nesting beyond 256 levels is refused on both sides.
TEST_F(FilesTreeTest, DepthIsCapped) {
    ACSChunkRef root;
    root.MakeContainer();
    // `level` moves down while `root` keeps hold of the top; each new container is attached before
    // the step into it.
    ACSChunkRef level = root;
    for (int i = 0; i < 300; ++i) {
        ACSChunkRef next;
        next.MakeContainer();
        level.SetChild(Vex::PString("d"), next);
        level = next;
    }
    // The refusal happens far down and is handed up through each recursive call, so the top call
    // returns it.
    EXPECT_EQ(WriteFilesTree(root, (target_ / "deep").c_str(), ""), kPackageWriteError);

    std::string path = source_ / "deep";
    // 300 folders are well past the limit of 256, so the reader meets the limit before the end of
    // the chain.
    for (int i = 0; i < 300; ++i) path += "/d";
    PackageTest::MakeFolders(path);
    ResultsLog log;
    ACSChunkRef tree;
    EXPECT_FALSE(ReadFolderFiles(tree, Vex::PString(), (source_ / "deep").c_str(), "", log, false));
    // Exactly one message: the folder past the limit is not listed, so nothing beneath it is
    // visited, and the levels above pass on the false without logging again.
    EXPECT_EQ(Messages(log).size(), 1u);
}
