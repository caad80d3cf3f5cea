/*
 * Builds author blocks byte by byte, reads them through a memory buffer and checks the names
 * shown, the indexes, the bytes written back and the blocks refused. The display name test works
 * on the process-wide table, because GetAuthorDisplayName looks only there, and clears it before
 * its last check. The other tests use tables of their own.
 */
#include "assetdb/tables/author_table.h"

#include <gtest/gtest.h>

#include <string>

#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

// Low byte first, the order in which BlockReader::ReadU32 puts a value together: 500 is 0x1F4 and
// goes in as F4 01 00 00.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

void PutRecord(std::string& s, const std::string& name, int32_t entryId, int32_t userId) {
    Put32(s, static_cast<uint32_t>(name.size()));
    s += name;
    Put32(s, static_cast<uint32_t>(entryId));
    Put32(s, static_cast<uint32_t>(userId));
}

std::string Block(uint32_t version, uint32_t count) {
    std::string s;
    Put32(s, version);
    Put32(s, count);
    return s;
}

bool ReadFrom(AuthorTable& table, const std::string& bytes) {
    TBuffer b;
    b.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // BlockReader counts only the bytes from the current position on, so the buffer goes back to
    // its start.
    b.Seek(0, 0);
    return table.Read(b);
}

TEST(AuthorTable, DisplayNames) {
    AuthorTable& table = GetAuthorTable();
    std::string bytes = Block(0, 1);
    PutRecord(bytes, "Rail Works", 3, 42000);
    ASSERT_TRUE(ReadFrom(table, bytes));
    struct Case { int32_t id; const char* name; };
    // -2 has a name of its own among the negative ids; 42001 and 1 are not in the table and get
    // the number form.
    const Case cases[] = {{0, "-"}, {-2, "unknown"}, {-1, "Olvex"}, {-16777216, "Olvex"},
                          {42000, "rail works"}, {42001, "#42001"}, {1, "#1"}};
    for (const Case& c : cases) EXPECT_STREQ(GetAuthorDisplayName(c.id).c_str(), c.name) << c.id;
    // With the record gone the same id falls back to its number, which shows that the name came
    // from the table.
    table.Clear();
    EXPECT_STREQ(GetAuthorDisplayName(42000).c_str(), "#42000");
}

TEST(AuthorTable, BlockRoundTripAndIndexes) {
    std::string bytes = Block(0, 3);
    PutRecord(bytes, "ALICE", 1, 500);
    PutRecord(bytes, "bob", 2, -1);
    PutRecord(bytes, "", 3, 700);   // no name, but a user id: allowed
    AuthorTable table;
    ASSERT_TRUE(ReadFrom(table, bytes));
    EXPECT_EQ(table.Count(), 3);
    ASSERT_NE(table.FindByName("alice"), nullptr);
    EXPECT_EQ(table.FindByName("alice")->userId, 500);
    EXPECT_EQ(table.FindByEntryId(2)->name, Vex::PString("bob"));
    EXPECT_EQ(table.FindByUserId(700)->entryId, 3);

    TBuffer out;
    table.Write(out);
    std::string lowered = bytes;
    // The first name starts after the version, the count and its own length word, 4 + 4 + 4 = 12
    // bytes in. The other two names have no capitals, so nothing else changes.
    lowered.replace(12, 5, "alice");
    const Vex::DynamicBuffer* d = out.GetBuffer();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->Data()), static_cast<size_t>(d->Length())), lowered);

    AuthorTable empty;
    EXPECT_TRUE(ReadFrom(empty, Block(0, 0)));
    EXPECT_EQ(empty.Count(), 0);
}

TEST(AuthorTable, DamagedBlocksFailAndLeaveTheTableEmpty) {
    // Each record takes 13 bytes. With the last byte cut off, 25 remain after the header, enough
    // for a count of 2 at 12 bytes each, so that case fails only in the last user id.
    std::string good = Block(0, 2);
    PutRecord(good, "a", 1, 10);
    PutRecord(good, "b", 2, 20);
    std::string badEntry = Block(0, 2);
    PutRecord(badEntry, "a", 1, 10);
    PutRecord(badEntry, "b", -1, 20);
    std::string nameless = Block(0, 1);
    PutRecord(nameless, "", 5, -1);
    std::string hugeName = Block(0, 1);
    Put32(hugeName, 0x7FFFFFFF);
    struct Case { const char* what; std::string bytes; };
    const Case cases[] = {
        {"version 1", Block(1, 0)},
        {"count beyond the bytes", Block(0, 0x40000000)},
        {"entry id -1", badEntry},
        {"no name and no user", nameless},
        {"name longer than the block", hugeName},
        {"cut in the last record", good.substr(0, good.size() - 1)},
        {"cut in the count", good.substr(0, 6)},
    };
    for (const Case& c : cases) {
        AuthorTable table;
        // Filled first, so that an empty table afterwards is the work of the failed read.
        ASSERT_TRUE(ReadFrom(table, good));
        EXPECT_FALSE(ReadFrom(table, c.bytes)) << c.what;
        EXPECT_EQ(table.Count(), 0) << c.what;
        EXPECT_EQ(table.FindByUserId(10), nullptr) << c.what;
    }
}

} // namespace
