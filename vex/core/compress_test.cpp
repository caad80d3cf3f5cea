/*
 * Runs the slaves, cursors and block helpers around a coder that merely copies, so the expected
 * output equals the input and a mismatch points at the framework rather than at a coding
 * algorithm. The memory tests probe capacity, length and position limits. The file test makes a
 * round trip through a real file, written and then reopened for reading.
 */
#include "vex/core/compress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vex/base/file.h"

namespace {

// A coder that copies its input, to show what the framework does around a coder.
class CopyCoder : public Vex::Compressor {
public:
    bool Compress(Vex::CompressSlave& out, Vex::CompressSlave& in, uint64_t length, int) override {
        return Copy(out, in, length);
    }
    bool Decompress(Vex::CompressSlave& out, Vex::CompressSlave& in, uint64_t length) override {
        return Copy(out, in, length);
    }

private:
    // Reads the whole input first, then writes it in pieces of 3 through a 5-byte buffer. A second
    // piece does not fit beside the first (3 + 3 > 5), so the cursor flushes repeatedly and a full
    // slave is noticed partway.
    static bool Copy(Vex::CompressSlave& out, Vex::CompressSlave& in, uint64_t length) {
        Vex::CompressReadCursor reader(in, 7);
        Vex::CompressWriteCursor writer(out, 5);
        std::vector<uint8_t> all;
        if (reader.ReadAll(all, length) != length) return false;
        // The results of the single writes can be ignored because a failed cursor stays failed,
        // and the final Flush reports it.
        for (size_t i = 0; i < all.size(); i += 3) writer.Write(all.data() + i, std::min<size_t>(3, all.size() - i));
        return writer.Flush();
    }
};

TEST(Compress, BlockHelpersCapTheOutput) {
    CopyCoder coder;
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // The 8 spare bytes hold a marker value that would show a write past the text.
    std::vector<uint8_t> dst(text.size() + 8, 0xEE);
    EXPECT_EQ(coder.CompressBlock(dst.data(), dst.size(), text.data(), text.size(), 9), text.size());
    EXPECT_EQ(std::string(dst.begin(), dst.begin() + text.size()), text);

    // A short write at the capacity fails the call and nothing lands beyond it.
    std::fill(dst.begin(), dst.end(), 0xEE);
    // Three pieces fill 9 of the 10 bytes and the fourth finds room for 1 of its 3, which is the
    // short write that fails the call.
    EXPECT_EQ(coder.DecompressBlock(dst.data(), 10, text.data(), text.size()), -1);
    EXPECT_EQ(dst[10], 0xEE);
    EXPECT_EQ(coder.DecompressBlock(dst.data(), text.size(), text.data(), text.size()), int64_t(text.size()));
    // Here the second piece is cut short, with 1 byte left of 4. Compression reports that as 0,
    // where decompression uses -1.
    EXPECT_EQ(coder.CompressBlock(dst.data(), 4, text.data(), text.size(), 9), 0u);
}

TEST(Compress, MemorySlaveSeeksWithinItsCapacity) {
    uint8_t buf[8] = {};
    Vex::MemorySlave s(buf, sizeof(buf), 0);
    EXPECT_EQ(s.Write("abcdef", 6), 6u);
    EXPECT_TRUE(s.Seek(2));
    // Six bytes from position 2 end exactly at the capacity of 8. They replace "cdef" and extend
    // the length from 6 to 8.
    EXPECT_EQ(s.Write("XYZWVU", 6), 6u);
    EXPECT_EQ(s.Write("Q", 1), 0u) << "full";
    EXPECT_EQ(s.Length(), 8u);
    // Position 8, the end, would be accepted; 9 lies beyond the capacity.
    EXPECT_FALSE(s.Seek(9));
    EXPECT_TRUE(s.Seek(0));
    char back[9] = {};
    // The request exceeds the array, but the read is capped at the 8 bytes held.
    EXPECT_EQ(s.Read(back, 20), 8u);
    EXPECT_EQ(std::string(back, 8), "abXYZWVU");

    Vex::MemorySlave ro("hello", 5);
    EXPECT_EQ(ro.Write("x", 1), 0u) << "a read-only slave takes no writes";
}

TEST(Compress, FileSlaveReadsAndWritesThroughTheFile) {
    const std::filesystem::path path = std::filesystem::path(KORVAL_BINARY_DIR) / "compress_file_slave.bin";
    std::filesystem::remove(path);
    CopyCoder coder;
    std::string text(100000, '\0');
    // The pattern repeats after 251 bytes, which is no multiple of the 3-byte pieces or of a power
    // of two, so misplaced blocks show up in the comparison.
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 31 % 251);
    {
        // The scope destroys this File before the same path is opened again for reading.
        Vex::File f;
        ASSERT_EQ(f.Open(path.c_str(), Vex::File::ModeWrite | Vex::File::ModeCreate), 0);
        Vex::FileSlave out(f);
        Vex::MemorySlave in(text.data(), text.size());
        ASSERT_TRUE(coder.Compress(out, in, text.size(), 9));
        EXPECT_EQ(out.Tell(), text.size());
    }
    Vex::File f;
    ASSERT_EQ(f.Open(path.c_str(), 0), 0);
    Vex::FileSlave in(f);
    std::vector<uint8_t> back(text.size());
    Vex::MemorySlave out(back.data(), back.size(), 0);
    ASSERT_TRUE(coder.Decompress(out, in, text.size()));
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
    // The decoding above left the file position at the end, so this also checks moving backwards.
    EXPECT_TRUE(in.Seek(5));
    char c;
    EXPECT_EQ(in.Read(&c, 1), 1u);
    EXPECT_EQ(c, text[5]);
}

} // namespace
