#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "assetdb/packages/content_checksum.h"
#include "core/soup/db_tags.h"

namespace {

ACSChunkRef RawChunk(const std::string& bytes) {
    return CreateTagChunk(kChunkRaw, MakeRawDataCopy(static_cast<int32_t>(bytes.size()), bytes.data()));
}

// An entry whose "files" container holds the files named f0, f1, ...
ACSChunkRef EntryWithFiles(std::initializer_list<std::string> files) {
    ACSChunkRef entry, tree;
    tree.MakeContainer();
    int i = 0;
    for (const std::string& bytes : files) {
        ACSChunkRef file = RawChunk(bytes);
        tree.SetChild(Vex::PString(("f" + std::to_string(i++) + ".txt").c_str()), file);
    }
    entry.SetString(Vex::PString("compression"), "");
    entry.SetChild(Vex::PString("files"), tree);
    return entry;
}

ContentChecksumPair Checksum(const std::string& bytes) {
    return ContentChecksum(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()));
}

} // namespace

TEST(ContentChecksum, Vectors) {
    struct Case {
        std::string bytes;
        int32_t count;
        int32_t sum;
    };
    const Case cases[] = {
        {"abcdefgh", 8, 1650218576},
        {"abcdefghX", 8, 1650218576},                 // trailing bytes are not read
        {"abcd", 0, 0},                               // at most four bytes
        {std::string("\0\0\0\x40\0\0\0\0", 8), 8, -2}, // the right shift of a negative sum brings in ones
        {std::string(8, '\0'), 8, 1},                 // a sum of 0 becomes 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const ContentChecksumPair pair = Checksum(c.bytes);
        EXPECT_EQ(pair.count, c.count);
        EXPECT_EQ(pair.sum, c.sum);
    }
}

TEST(ContentChecksum, CombineWrapsAndNeverGivesZero) {
    ContentChecksumPair into{std::numeric_limits<int32_t>::max(), 4};
    CombineChecksums(into, {1, 8});
    EXPECT_EQ(into.sum, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(into.count, 12);
    ContentChecksumPair zero{5, 0};
    CombineChecksums(zero, {-5, 0});
    EXPECT_EQ(zero.sum, 1);
}

// The part's vectors, as "dsid" texts of whole entries.
TEST(ContentChecksum, DsidOfEntries) {
    ACSChunkRef eight = EntryWithFiles({"abcdefgh"});
    EXPECT_EQ(FormatChecksum(FilesChecksum(eight)), "8:1650218576");
    EXPECT_EQ(FormatChecksum(FilesChecksum(EntryWithFiles({"abc"}))), "0:1");
    EXPECT_EQ(FormatChecksum(FilesChecksum(EntryWithFiles({}))), "0:0");

    EXPECT_FALSE(CheckAssetDsid(eight));   // none stored yet
    SetAssetEntryDsid(eight);
    EXPECT_EQ(eight.GetString(Vex::PString("dsid")), "8:1650218576");
    EXPECT_TRUE(CheckAssetDsid(eight));
    // Any change of a file's bytes shows.
    ACSChunkRef files = eight.GetContainer(Vex::PString("files"));
    ACSChunkRef other = RawChunk("abcdefgi");
    files.SetChild(Vex::PString("f0.txt"), other);
    EXPECT_FALSE(CheckAssetDsid(eight));
}

// Folders count through their own sum; values other than raw data count for nothing.
TEST(ContentChecksum, NestedFoldersAndOtherKinds) {
    ACSChunkRef flat = EntryWithFiles({"abcdefgh", "12345678"});

    ACSChunkRef nested, tree, sub;
    ACSChunkRef a = RawChunk("abcdefgh"), b = RawChunk("12345678");
    sub.SetChild(Vex::PString("b.txt"), b);
    tree.SetChild(Vex::PString("a.txt"), a);
    tree.SetString(Vex::PString("note"), "ignored text");
    tree.SetChild(Vex::PString("sub"), sub);
    nested.SetChild(Vex::PString("files"), tree);

    ContentChecksumPair expected = Checksum("abcdefgh");
    CombineChecksums(expected, Checksum("12345678"));
    EXPECT_EQ(FilesChecksum(flat), expected);
    EXPECT_EQ(FilesChecksum(nested), expected);
}
