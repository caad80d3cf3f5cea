/*
 * Writes a container with a 7-byte chunk and an empty one, reads it back, then expects refusal of
 * damaged copies and of closing with a chunk open.
 */
#include "vex/base/qofr.h"

#include <gtest/gtest.h>

TEST(QOFR, WrittenContainerReadsBackAndDamageIsRefused) {
    Vex::QOFRFile file;
    Vex::QOFRWriteHeader(file, 0x46544D4D);
    file.BeginChunk(0x41424344, 7);
    file.WriteU32(0x01020304);
    file.Write("xyz", 3);
    file.EndChunk();
    file.BeginChunk(0x45464748, 1);
    file.EndChunk();
    ASSERT_TRUE(file.CloseHeader());
    std::vector<uint8_t> bytes = file.Bytes();
    // The file has 43 bytes: 12 of header, 12 + 7 and 12 + 0 for the chunks. Less 8 that is 35, or
    // 0x23. The explicit length keeps the NULs of the literal.
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 12), std::string("QOFR\x23\0\0\0MMTF", 12));

    Vex::QOFRReader reader;
    ASSERT_TRUE(reader.Open(bytes.data(), bytes.size()));
    EXPECT_EQ(reader.GetForm(), 0x46544D4Du);
    ASSERT_EQ(reader.GetChunks().size(), 2u);
    EXPECT_EQ(reader.GetChunks()[0].version, 7u);
    EXPECT_EQ(reader.GetChunks()[0].size, 7u);
    EXPECT_EQ(reader.GetChunks()[1].size, 0u);

    EXPECT_FALSE(reader.Open(bytes.data(), bytes.size() - 1));  // size field no longer matches
    std::vector<uint8_t> bad = bytes;
    // Offset 16 is the low byte of the size, after the 12-byte header and a 4-byte tag; 255
    // exceeds the 19 bytes left.
    bad[16] = 0xFF;  // first chunk claims more than is left
    EXPECT_FALSE(reader.Open(bad.data(), bad.size()));
    bad = bytes;
    bad[0] = 'X';
    EXPECT_FALSE(reader.Open(bad.data(), bad.size()));
    EXPECT_TRUE(reader.GetChunks().empty());

    Vex::QOFRFile open;
    Vex::QOFRWriteHeader(open, 1);
    open.BeginChunk(1, 1);
    EXPECT_FALSE(open.CloseHeader());  // a chunk is still open
}
