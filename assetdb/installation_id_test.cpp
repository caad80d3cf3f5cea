/*
 * Checks the machine hash against hand-worked words and against this computer's own data, then the
 * identifier's text form, creation, write counter and stream form. The identifier, its valid flag
 * and the hash are one state shared by the whole process, so a test that reads them first sets
 * them through SetInstallationId or ComputeMachineHash and does not lean on what an earlier test
 * left. The streams are memory buffers, rewound with Seek before they are read.
 */
#include "assetdb/installation_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/streams/stream.h"
#include "vex/base/buffer.h"
#include "vex/base/rand.h"
#include "vex/sys/system_info.h"

namespace {

// For FF FF the word goes 0x00FF, rotated to 0x1FE0, then XOR 0xFF gives 0x1F1F. Inputs with zero
// bytes carry an explicit length, as a plain literal would end at the first zero.
TEST(MachineHash, RotatesLeftByFiveWithinSixteenBits) {
    struct Case {
        std::string input;
        uint16_t hash;
    } cases[] = {
        {"", 0x0000},
        {"\x01", 0x0001},
        {std::string("\x01\x02", 2), 0x0022},           // (1 rol 5) ^ 2
        {std::string("\xFF\xFF", 2), 0x1F1F},           // (0xFF rol 5) ^ 0xFF
        // 0x80 -> 0x1000 -> 0x0002 (bit 17 wraps to bit 1) -> 0x0040
        {std::string("\x80\x00\x00\x00", 4), 0x0040},
    };
    for (const Case& c : cases) EXPECT_EQ(MachineHashOf(c.input.data(), c.input.size()), c.hash) << c.input.size();
}

TEST(MachineHash, ThisComputerFromItsNameAndProcessor) {
    std::string input = Vex::GetComputerName();
    const Vex::SystemInfo info = Vex::GetSystemInfo();
    // Low byte first, so 8 processors add 08 00 00 00. Byte order matters because the word is
    // rotated before each byte.
    for (int i = 0; i < 4; ++i) input += static_cast<char>(info.numberOfProcessors >> (8 * i));
    for (uint16_t v : {info.processorArchitecture, info.processorLevel, info.processorRevision}) {
        input += static_cast<char>(v & 0xFF);
        input += static_cast<char>(v >> 8);
    }
    // This also clears the identifier and its flag, so the last two checks hold even after a test
    // that left one set.
    ComputeMachineHash();
    const uint16_t w = MachineHashOf(input.data(), input.size());
    EXPECT_EQ(GetMachineHash(), (std::array<uint8_t, 4>{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), 0, 0}));
    EXPECT_EQ(GetInstallationId(), InstallationIdBytes{});
    EXPECT_FALSE(InstallationIdIsValid());
}

TEST(InstallationId, TextIsSixteenLowerCaseHexDigits) {
    SetInstallationId({0x01, 0x02, 0x03, 0x04, 0xa0, 0xb1, 0x00, 0x00}, true);
    EXPECT_EQ(InstallationIdText(), "01020304a0b10000");
}

TEST(InstallationId, CreatedFromRandomBytesAndTheMachineHash) {
    ComputeMachineHash();
    // A zeroed identifier (a rebuilt index) matches only a zero hash.
    EXPECT_EQ(InstallationIdMatchesMachine(), (GetMachineHash() == std::array<uint8_t, 4>{}));
    // A fixed seed makes the generator's draws repeatable, so comparing two of them does not hang
    // on chance.
    Vex::Rand::Seed(7);
    CreateInstallationId();
    const InstallationIdBytes a = GetInstallationId();
    const std::array<uint8_t, 4> hash = GetMachineHash();
    EXPECT_TRUE(InstallationIdIsValid());
    EXPECT_TRUE(InstallationIdMatchesMachine());
    EXPECT_EQ(a[3], 0);
    EXPECT_TRUE(std::equal(hash.begin(), hash.end(), a.begin() + 4));
    CreateInstallationId();
    const InstallationIdBytes b = GetInstallationId();
    EXPECT_NE(std::vector<uint8_t>(a.begin(), a.begin() + 3), std::vector<uint8_t>(b.begin(), b.begin() + 3));
    // Another computer's hash no longer matches.
    InstallationIdBytes moved = b;
    // Flipping one bit of the first hash byte gives a mismatch whatever this computer's hash is.
    moved[4] ^= 0x01;
    SetInstallationId(moved, true);
    EXPECT_FALSE(InstallationIdMatchesMachine());
}

TEST(InstallationId, EachWriteRaisesTheCounterBeforeWritingAndReadsBack) {
    SetInstallationId({9, 8, 7, 255, 1, 2, 0, 0}, true);
    TBuffer s;
    WriteInstallationId(s);
    WriteInstallationId(s);
    ASSERT_EQ(s.GetBuffer()->Length(), 24u);
    const uint8_t* raw = s.GetBuffer()->Data();
    const uint8_t expect[24] = {0x0D, 0xD0, 0xAD, 0xDE, 9, 8, 7, 0, 1, 2, 0, 0,
                                0x0D, 0xD0, 0xAD, 0xDE, 9, 8, 7, 1, 1, 2, 0, 0};
    EXPECT_EQ(0, std::memcmp(raw, expect, 24));  // 255 wraps to 0, then 1

    // The state is cleared so that the values checked below can come only from the stream. The
    // first block is read, hence counter 0 although the last write left 1.
    SetInstallationId({}, false);
    s.Seek(0, 0);
    EXPECT_TRUE(ReadInstallationId(s));
    EXPECT_EQ(GetInstallationId(), (InstallationIdBytes{9, 8, 7, 0, 1, 2, 0, 0}));
    EXPECT_TRUE(InstallationIdIsValid());
    EXPECT_EQ(s.Tell(), 12);
}

TEST(InstallationId, WrongMagicConsumesItsBytesAndKeepsTheIdentifier) {
    TBuffer s;
    s.WriteInt32(0xDEADBEEFu);
    s.Write("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    s.WriteInt32(0x12345678u);  // the next item
    s.Seek(0, 0);
    const InstallationIdBytes before{1, 1, 1, 1, 1, 1, 1, 1};
    SetInstallationId(before, false);
    EXPECT_FALSE(ReadInstallationId(s));
    EXPECT_EQ(GetInstallationId(), before);
    EXPECT_FALSE(InstallationIdIsValid());
    // Four bytes of magic and eight of identifier are consumed, which leaves the next item
    // readable.
    EXPECT_EQ(s.Tell(), 12);
    uint32_t next = 0;
    s.ReadInt32(next);
    EXPECT_EQ(next, 0x12345678u);
    // A block cut short leaves it too.
    TBuffer cut;
    // Only 7 of the 12 bytes are present.
    cut.WriteInt32(kInstallationIdMagic);
    cut.Write("\x01\x02\x03", 3);
    cut.Seek(0, 0);
    EXPECT_FALSE(ReadInstallationId(cut));
    EXPECT_EQ(GetInstallationId(), before);
}

} // namespace
