#include "vex/base/buffer.h"
#include "vex/testing/temp_folder.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

TEST(DynamicBuffer, GrowsZeroFillsAndSeeksNoFurtherThanTheLimit) {
    Vex::DynamicBuffer b;
    EXPECT_EQ(b.Write("abcdef", 6), 6);
    EXPECT_EQ(b.Length(), 6u);
    EXPECT_EQ(b.Position(), 6u);
    b.Seek(2);
    EXPECT_EQ(b.Write("XY", 2), 2);  // overwrite inside
    EXPECT_EQ(b.Length(), 6u);
    b.Seek(100);  // clamps to the limit
    EXPECT_EQ(b.Position(), 6u);
    b.Seek(static_cast<uint32_t>(-1));  // a negative target compared unsigned
    EXPECT_EQ(b.Position(), 6u);
    b.Seek(0);
    char out[8] = {};
    EXPECT_EQ(b.Read(out, 8), 6);
    EXPECT_EQ(std::string(out, 6), "abXYef");
    EXPECT_EQ(b.Read(out, 1), 0);
    // A gap left by shrinking then growing reads as zeros.
    b.SetLength(3);
    EXPECT_EQ(b.Position(), 3u);
    b.SetLength(5);
    b.Seek(5);
    EXPECT_EQ(b.Write("!", 1), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()), 6), std::string("abX\0\0!", 6));
    // Large writes keep every byte.
    std::string big(100000, 'q');
    EXPECT_EQ(b.Write(big.data(), static_cast<int32_t>(big.size())), 100000);
    EXPECT_EQ(b.Length(), 100006u);
}

TEST(MemoryFile, ReadsTheWholeFileAndClampsSeeks) {
    Vex::Testing::TempFolder temp("vex-memfile");
    const std::string path = temp / "m.bin";
    { std::ofstream(path) << "0123456789"; }
    Vex::MemoryFile m;
    ASSERT_TRUE(m.Open((temp.Path() + "\\m.bin").c_str()));
    EXPECT_EQ(m.Size(), 10);
    char out[16];
    m.Seek(-3, 2);
    EXPECT_EQ(m.Read(out, 16), 3);
    EXPECT_EQ(std::string(out, 3), "789");
    m.Seek(-50, 1);
    EXPECT_EQ(m.Tell(), 0);
    m.Seek(50, 0);
    EXPECT_EQ(m.Tell(), 10);
    // Offsets from outside bytes may be anything: the sum must not wrap.
    m.Seek(3, 0);
    m.Seek(INT64_MAX, 1);
    EXPECT_EQ(m.Tell(), 10);
    m.Seek(INT64_MAX, 2);
    EXPECT_EQ(m.Tell(), 10);
    m.Seek(INT64_MIN, 1);
    EXPECT_EQ(m.Tell(), 0);
    EXPECT_FALSE(m.Open((temp / "none").c_str()));
}
