#include "core/compress/lzss_compress.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/compress/lzss_test_data.h"
#include "core/compress/lzss_tree.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace Vex::LZSSTestData;

Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int c : v) b.push_back(static_cast<uint8_t>(c));
    return b;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

void Append(Bytes& a, const Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

Bytes Compress(const Bytes& in, int level) {
    Vex::LZSSCompress c;
    Bytes out(in.size() * 2 + 64);
    size_t n = c.CompressBlock(out.data(), out.size(), in.data(), in.size(), level);
    out.resize(n);
    return out;
}

// The decoded bytes with the given cap, or "failed".
std::string Decode(const Bytes& stream, size_t cap = 1 << 20) {
    Vex::LZSSCompress c;
    Bytes out(cap);
    int64_t n = c.DecompressBlock(out.data(), out.size(), stream.data(), stream.size());
    if (n < 0) return "failed";
    return std::string(out.begin(), out.begin() + n);
}

TEST(LZSSCompress, HeaderFollowsLevelAndInputLength) {
    struct Case {
        int level;
        size_t length;
        int header;
    } cases[] = {
        {9, 200, 0x06},   {9, 3000, 0x19},  {9, 10000, 0x29}, {1, 256, 0x01}, {1, 257, 0x11},
        {7, 255, 0x06},   {7, 256, 0x17},   {4, 4096, 0x14},  {4, 4097, 0x24}, {3, 100000, 0x13},
        {-1, 10000, 0x29}, {42, 300, 0x19}, {9, 7, 0x06},
    };
    for (const Case& c : cases) {
        Bytes in = Text(c.length, 3);
        Bytes s = Compress(in, c.level);
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s[0], c.header) << "level " << c.level << ", " << c.length << " bytes";
        EXPECT_EQ(Decode(s), std::string(in.begin(), in.end()));
    }
}

TEST(LZSSCompress, ShortInputsAndLevelZeroAreStored) {
    for (size_t n : {0, 1, 6}) {
        Bytes in = Str(std::string("abcdef").substr(0, n));
        Bytes expect = {0};
        Append(expect, in);
        EXPECT_EQ(Compress(in, 9), expect);
    }
    Bytes in = Text(5000, 1);
    Bytes expect = {0};
    Append(expect, in);
    EXPECT_EQ(Compress(in, 0), expect);
}

TEST(LZSSCompress, LongRunIsOneLiteralAndMatchesOfAtMost258) {
    // Form B at level 6 shows the parse byte for byte: literal, then 258, 258, 258 and 225
    // bytes at distance 1, each with the all-ones length escape.
    Bytes run(1000, 'x');
    EXPECT_EQ(Compress(run, 6), B({0x16, 0x3C, 0, 0, 0, 'x', 0x01, 0xF0, 0xFF, 0x01, 0xF0, 0xFF, 0x01, 0xF0, 0xFF,
                                   0x01, 0xF0, 0xDE}));
    EXPECT_EQ(Decode(Compress(run, 9)), std::string(1000, 'x'));
}

TEST(LZSSCompress, RoundTripsAtEveryLevel) {
    const size_t sizes[] = {1, 6, 7, 8, 255, 256, 257, 258, 259, 4095, 4096, 4097, 8449, 8450, 8451,
                            33025, 33026, 33027, 40000, 140000};
    uint32_t seed = 11;
    for (size_t n : sizes) {
        const Bytes inputs[] = {Random(n, seed), Text(n, seed + 1), Runs(n, seed + 2), Mesh(n, seed + 3),
                                SmallAlphabet(n, seed + 4, 3)};
        seed += 5;
        for (const Bytes& in : inputs) {
            for (int level = 0; level <= 9; ++level) {
                Bytes s = Compress(in, level);
                ASSERT_EQ(Decode(s, in.size()), std::string(in.begin(), in.end()))
                    << n << " bytes, level " << level;
            }
        }
    }
}

TEST(LZSSCompress, LongOutputsPassThroughTheDecodingBufferIntact) {
    // The decoder keeps 32 KB of history plus a part that grows with the stream; outputs far
    // beyond that drain it many times, on literals (image-like data is mostly literals) and
    // in the middle of back-references (runs are mostly references).
    const Bytes inputs[] = {Image(1 << 20, 5), Runs(1 << 20, 6), Text(600000, 7)};
    for (const Bytes& in : inputs) {
        for (int level : {6, 9}) {
            Bytes s = Compress(in, level);
            ASSERT_GT(s.size(), 1u);
            ASSERT_EQ(s[0] & 15, level);
            ASSERT_EQ(Decode(s, in.size()), std::string(in.begin(), in.end())) << "level " << level;
        }
    }
}

TEST(LZSSCompress, CoderFallsBackToStoredWhenTheCodedFormDoesNotFit) {
    Bytes in = Random(3000, 5);
    Vex::LZSSCompress c;
    Bytes out(in.size() + 1);
    ASSERT_EQ(c.CompressBlock(out.data(), out.size(), in.data(), in.size(), 9), in.size() + 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin() + 1));
    EXPECT_EQ(c.CompressBlock(out.data(), in.size(), in.data(), in.size(), 9), 0u);

    // Through slaves, the stored form starts where the output and the input stood.
    Bytes src = Str("0123");
    Append(src, in);
    Bytes dst(10 + in.size() + 1, 0xEE);
    Vex::MemorySlave inSlave(src.data(), src.size());
    Vex::MemorySlave outSlave(dst.data(), dst.size(), 0);
    ASSERT_TRUE(inSlave.Seek(4));
    ASSERT_TRUE(outSlave.Seek(10));
    ASSERT_TRUE(c.Compress(outSlave, inSlave, in.size(), 9));
    EXPECT_EQ(outSlave.Tell(), dst.size());
    EXPECT_EQ(dst[9], 0xEE);
    EXPECT_EQ(dst[10], 0);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), dst.begin() + 11));
}

TEST(LZSSCompress, DecodesHandBuiltFormAStream) {
    // Literals 'a' 'b'; a reference of 3 bytes 2 back; one of 13 bytes 1 back through the
    // L = 7 escape. Flag bits 0 0 | 1 000 | 1 111.
    Bytes s = B({0x01, 0xC4, 0x03, 0x00, 0x00, 'a', 'b', 2, 10, 1});
    EXPECT_EQ(Decode(s), "ababa" + std::string(13, 'a'));

    // 31 literals fill bits 0-30; the reference flag takes bit 31, so its length bits come
    // from the next flag word and its distance byte from the next group's data.
    Bytes t = B({0x01, 0x00, 0x00, 0x00, 0x80});
    std::string lits;
    for (int i = 0; i < 31; ++i) lits += char('A' + i % 26);
    Append(t, Str(lits));
    Append(t, B({0x01, 0x00, 0x00, 0x00, 4}));  // L = 1: 4 bytes from 4 back
    EXPECT_EQ(Decode(t), lits + lits.substr(27, 4));
}

TEST(LZSSCompress, DecodesHandBuiltFormBStreams) {
    // Window 1 (12 distance bits): 15 literals (bits 0-29), a reference with the all-ones
    // length escape (bit 30: 23 bytes from 3 back), a raw run whose two flags straddle the
    // group (bit 31, then bit 0 of the next word) and a plain reference of 5 bytes 5 back.
    Bytes s = B({0x11, 0x00, 0x00, 0x00, 0x40});
    Append(s, Str("ABCDEFGHIJKLMNO"));
    Append(s, B({0x03, 0xF0, 20}));
    Append(s, B({0x03, 0x00, 0x00, 0x00}));
    Append(s, B({3}));
    Append(s, Str("pqrstu"));
    Append(s, B({0x05, 0x20}));
    std::string expect = "ABCDEFGHIJKLMNO";
    for (int i = 0; i < 23; ++i) expect += expect[expect.size() - 3];
    expect += "pqrstu";
    expect += "qrstu";
    EXPECT_EQ(Decode(s), expect);

    // Window 2 (14 distance bits, all-ones length 3): a literal, then 103 bytes 1 back; a
    // raw run of 258 bytes and a reference 300 back.
    Bytes t = B({0x24, 0x34, 0x00, 0x00, 0x00, 'z', 0x01, 0xC0, 100});  // flags 00 1 01 1
    Append(t, B({255}));
    std::string run;
    for (int i = 0; i < 258; ++i) run += char(i * 7);
    Append(t, Str(run));
    Append(t, B({0x2C, 0x41}));  // 1 << 14 | 300: 4 bytes from 300 back
    std::string text = "z" + std::string(103, 'z') + run;
    std::string want = text + text.substr(text.size() - 300, 4);
    EXPECT_EQ(Decode(t), want);
}

TEST(LZSSCompress, DecoderRefusesDamagedStreams) {
    const std::string lits = "abcdefg";
    Bytes good9 = Compress(Text(3000, 9), 9);
    Bytes cut9(good9.begin(), good9.begin() + good9.size() / 2);
    // A Huffman stream whose first symbol is the unused 274th leaf, then the end symbol as a
    // decoder that counted it would see it.
    Vex::LZSSTree tree;
    uint64_t code, end;
    int bits = tree.Code(273, code);
    tree.Update(273);
    int endBits = tree.Code(272, end);
    code |= end << bits;
    bits += endBits;
    Bytes unused = {0x19};
    for (int i = 0; i < (bits + 15) / 16 * 2; ++i) unused.push_back(static_cast<uint8_t>(code >> (8 * i)));

    struct Case {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"empty stream", {}},
        {"window index 3", B({0x31, 0, 0, 0, 0, 'a'})},
        {"window index 3, stored", B({0x30, 'a'})},
        {"form A distance 0", B({0x01, 0x02, 0, 0, 0, 'a', 0})},
        {"form A distance beyond the output", B({0x01, 0x02, 0, 0, 0, 'a', 2})},
        {"form B distance 0", B({0x11, 0x04, 0, 0, 0, 'a', 0x00, 0x00})},
        {"form B distance beyond the output", B({0x21, 0x04, 0, 0, 0, 'a', 0x02, 0x00})},
        {"form A cut inside a reference", B({0x01, 0x02, 0, 0, 0, 'a'})},
        {"form B cut inside a raw run", B({0x11, 0x02, 0, 0, 0, 5, 'a', 'b'})},
        {"cut flag word", B({0x11, 0x00, 0x00})},
        {"Huffman cut before the end symbol", cut9},
        {"Huffman unused symbol", unused},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.stream), "failed") << c.what;
}

TEST(LZSSCompress, DecoderNeverWritesBeyondTheDeclaredLength) {
    Bytes in = Runs(50000, 4);
    for (int level : {0, 1, 6, 9}) {
        Bytes s = Compress(in, level);
        EXPECT_EQ(Decode(s, in.size()), std::string(in.begin(), in.end()));
        EXPECT_EQ(Decode(s, in.size() - 1), "failed") << level;
        // A larger buffer shows the true length, which the caller compares.
        EXPECT_EQ(Decode(s, in.size() + 100).size(), in.size());
    }
    // A reference that would run past the cap fails without touching bytes beyond it.
    Bytes s = B({0x01, 0x02, 0, 0, 0, 'a', 1});
    Bytes out(3, 0xEE);
    out.resize(2);
    Vex::LZSSCompress c;
    EXPECT_EQ(c.DecompressBlock(out.data(), 2, s.data(), s.size()), -1);
}

TEST(LZSSCompress, HuffmanDecodingStopsAtTheEndSymbol) {
    Bytes in = Text(5000, 8);
    Bytes s = Compress(in, 9);
    ASSERT_EQ(s.size() % 2, 1u) << "the bit stream is padded to whole 16-bit words";
    Append(s, B({0xFF, 0x13, 0x77}));
    EXPECT_EQ(Decode(s), std::string(in.begin(), in.end()));
}

TEST(LZSSTree, RebuildsWhenTheRootPassesTheLimitAndStaysOrdered) {
    Vex::LZSSTree tree(274);
    std::mt19937 r(3);
    std::vector<uint32_t> count(274, 1);
    // 32494 updates bring the root from 274 to 32768 without a rebuild.
    for (int i = 0; i < 32494; ++i) {
        int s = r() % 8 == 0 ? int(r() % 273) : int(r() % 6);
        tree.Update(s);
        ++count[s];
    }
    ASSERT_EQ(tree.Frequency(tree.Root()), 32768u);
    for (int s = 0; s < 274; ++s) ASSERT_EQ(tree.Frequency(tree.LeafOf(s)), count[s]);
    ASSERT_TRUE(tree.Consistent());
    // The next update halves every leaf first, then counts the symbol.
    tree.Update(7);
    ++count[7];
    uint32_t total = 0;
    for (int s = 0; s < 274; ++s) {
        uint32_t want = (count[s] - (s == 7) + 1) / 2 + (s == 7);
        EXPECT_EQ(tree.Frequency(tree.LeafOf(s)), want) << s;
        total += want;
    }
    EXPECT_EQ(tree.Frequency(tree.Root()), total);
    EXPECT_TRUE(tree.Consistent());
    // Many more rebuilds under shifting distributions keep a valid tree.
    for (int round = 0; round < 12; ++round) {
        int hot = round * 23 % 273;
        for (int i = 0; i < 20000; ++i) tree.Update(r() % 3 ? hot : int(r() % 273));
        ASSERT_TRUE(tree.Consistent()) << round;
    }
    Vex::LZSSTree small(64);
    for (int i = 0; i < 200000; ++i) small.Update(int(r() % (1 + i % 64)));
    EXPECT_TRUE(small.Consistent());
}

} // namespace

// The decoder's table of the first code bits must follow every exchange near the root, or a
// long stream decodes wrongly only after the distribution shifts.
TEST(LZSSTree, DecodingTableFollowsTheTree) {
    constexpr int kBits = Vex::LZSSTree::kLookupBits;
    std::mt19937 r(5);
    for (int leaves : {274, 64, 16}) {
        Vex::LZSSTree tree(leaves);
        tree.EnableLookup();
        for (int i = 0; i < 150000; ++i) {
            // A few hot symbols that change every few thousand updates, over a spread of others.
            int hot = (i / 3000) * 7 % leaves;
            tree.Update(r() % 4 ? (hot + int(r() % 3)) % leaves : int(r() % leaves));
            if (i % 1499 != 0) continue;
            for (uint32_t x = 0; x < (1u << kBits); ++x) {
                int node = tree.Root();
                int depth = 0;
                while (tree.Link(node) < tree.Nodes() && depth < kBits) {
                    node = tree.Link(node) + static_cast<int>((x >> depth) & 1);
                    ++depth;
                }
                const Vex::LZSSTree::Entry e = tree.Lookup(x);
                ASSERT_EQ(e.node, node) << leaves << " leaves, update " << i << ", bits " << x;
                ASSERT_EQ(e.bits, depth) << leaves << " leaves, update " << i << ", bits " << x;
            }
        }
        EXPECT_TRUE(tree.Consistent());
    }
}
