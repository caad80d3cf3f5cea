/*
 * Checks the index block against bytes built without the list's own writer: Block lays them out
 * from plain specs and ReadBlock feeds them to the list. One test reads a good block and compares
 * what Write gives back byte for byte. The other damages one field at a time and expects a failure
 * that leaves the list empty. The list is process-wide, so the fixture clears it after each test.
 */
#include "assetdb/archives/asset_archive_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

struct RecordSpec {
    uint8_t flag;
    uint32_t value;
    std::string path;
    std::string name;
    uint32_t id;
    std::vector<KUID> kuids;
};

std::string Block(const std::vector<RecordSpec>& records) {
    TBuffer s;
    // The versions are literals here and below, so changing a version constant of the list makes
    // these tests fail.
    s.WriteInt32(uint32_t{0});
    s.WriteInt32(static_cast<uint32_t>(records.size()));
    for (const RecordSpec& r : records) {
        s.WriteInt32(uint32_t{1});
        s.WriteInt8(r.flag);
        s.WriteInt32(r.value);
        s.WriteString(r.path);
        s.WriteString(r.name);
        s.WriteInt32(r.id);
        s.WriteInt32(static_cast<uint32_t>(r.kuids.size()));
        for (const KUID& k : r.kuids) k.Write(s);
        s.WriteInt32(AssetArchiveRecord::kEndTag);
    }
    const Vex::DynamicBuffer* b = s.GetBuffer();
    // The length is passed because the block contains zero bytes, which would end a C string.
    return std::string(reinterpret_cast<const char*>(b->Data()), b->Length());
}

bool ReadBlock(const std::string& bytes) {
    TBuffer s;
    s.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.Seek(0, 0);
    return AssetArchiveList::Read(s);
}

class AssetArchiveListTest : public ::testing::Test {
protected:
    void TearDown() override { AssetArchiveList::ClearAll(); }

    // The first record has a null KUID between two real ones; the second has an empty path, no
    // KUIDs and the highest id of the random range.
    const std::vector<RecordSpec> records = {
        {3, 0xABCDEF01u, "builtin\\1.ja", "base", 77, {KUID(1, 2, 0), KUID::Null, KUID(-3, 4, 127)}},
        {0, 5, "", "empty", 0x7FFFFFFFu, {}},
    };
};

TEST_F(AssetArchiveListTest, ReadsAndWritesTheBlockWithoutNullKuids) {
    ASSERT_TRUE(ReadBlock(Block(records)));
    ASSERT_EQ(AssetArchiveList::Count(), 2);
    const AssetArchiveRecord* first = AssetArchiveList::At(0);
    EXPECT_EQ(first->flag, 3);
    EXPECT_EQ(first->stored, 1);
    EXPECT_EQ(first->value, 0xABCDEF01u);
    EXPECT_EQ(first->archivePath, "builtin\\1.ja");
    EXPECT_EQ(first->name, "base");
    EXPECT_EQ(first->id, 77u);
    EXPECT_EQ(first->kuids.Size(), 2);

    EXPECT_TRUE(IsKuidInArchive(KUID(1, 2, 0)));
    EXPECT_TRUE(IsKuidInArchive(KUID(-3, 4, 127)));
    EXPECT_FALSE(IsKuidInArchive(KUID(1, 2, 1)));   // all three words must match
    EXPECT_FALSE(IsKuidInArchive(KUID::Null));

    TBuffer out;
    AssetArchiveList::Write(out);
    std::vector<RecordSpec> expected = records;
    // The dropped null KUID is the only difference allowed, so k is written as 2 instead of 3.
    expected[0].kuids = {KUID(1, 2, 0), KUID(-3, 4, 127)};
    const Vex::DynamicBuffer* b = out.GetBuffer();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->Data()), b->Length()), Block(expected));

    AssetArchiveList::ClearAll();
    EXPECT_EQ(AssetArchiveList::Count(), 0);
    EXPECT_FALSE(IsKuidInArchive(KUID(1, 2, 0)));
}

TEST_F(AssetArchiveListTest, DamagedBlocksFailAndEmptyTheList) {
    const std::string good = Block(records);
    // Where the first record's fields lie: list header 8, version 4, flag 1, value 4,
    // path 4 + 12, name 4 + 4, id 4, then k.
    const size_t recordStart = 8;
    // 8 + 4 + 1 + 4 + 16 + 8 + 4 = 45. The offsets depend on the first record's path and name
    // lengths and must follow any change to them.
    const size_t kAt = recordStart + 4 + 1 + 4 + 16 + 8 + 4;
    // Block writes the null KUID too, so three KUIDs follow k: 45 + 4 + 24 = 73.
    const size_t firstTag = kAt + 4 + 3 * 8;

    std::vector<std::string> damaged;
    for (size_t i = 0; i < 4; ++i) {   // one wrong byte anywhere in the end tag
        std::string b = good;
        b[firstTag + i] ^= 0x20;
        damaged.push_back(b);
    }
    std::string listVersion = good;
    listVersion[0] = 1;
    damaged.push_back(listVersion);
    std::string recordVersion = good;
    recordVersion[recordStart] = 2;
    damaged.push_back(recordVersion);
    std::string hugeN = good;
    hugeN.replace(4, 4, "\xFF\xFF\xFF\x7F");
    damaged.push_back(hugeN);
    std::string hugeK = good;
    // The explicit length keeps the leading zero bytes of the literal. k becomes 0x10000000, and 8
    // times that is 0x80000000, which is negative as a signed 32-bit number.
    hugeK.replace(kAt, 4, "\x00\x00\x00\x10", 4);
    damaged.push_back(hugeK);
    // One byte short: the first record parses whole and the second fails at its tag, so the record
    // already read must go too.
    damaged.push_back(good.substr(0, good.size() - 1));

    for (size_t i = 0; i < damaged.size(); ++i) {
        // Fills the list first, so a count of 0 afterwards shows that the failed read emptied it.
        ASSERT_TRUE(ReadBlock(good));
        EXPECT_FALSE(ReadBlock(damaged[i])) << "case " << i;
        EXPECT_EQ(AssetArchiveList::Count(), 0) << "case " << i;
    }
}

} // namespace
