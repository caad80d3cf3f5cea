/*
 * Tests the scrambling stream at two levels: the byte functions against a separately written
 * formula, and whole streams over memory buffers and a file. The stream tests mostly write through
 * one instance, rewind or reopen the inner stream, and read through a second instance that has to
 * pick up the seed from the stored bytes. Raw inner bytes are checked as well, since a round trip
 * alone would also pass if both directions shared the same mistake. Error codes are checked
 * separately on the wrapper and on the inner stream.
 */
#include "core/streams/stream_obfuscated.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vex/base/buffer.h"
#include "vex/base/rand.h"
#include "vex/testing/temp_folder.h"

namespace {

// The scrambling as a fixture writer would spell it out, with the divisor 1024.
uint8_t Reference(uint8_t b, uint32_t p, uint32_t seed) {
    auto rotr = [](uint8_t x, unsigned r) { return static_cast<uint8_t>(r ? (x >> r) | (x << (8 - r)) : x); };
    const uint8_t k = rotr(static_cast<uint8_t>(seed & 0xFF), (p / 1024) % 8);
    const unsigned r = static_cast<uint32_t>(p + seed) % 8;
    return static_cast<uint8_t>(rotr(b, r) ^ (p & 0xFF) ^ k);
}

// The i / 97 term breaks the 256-byte period that i * 13 alone would have, so data shifted by a
// whole period does not compare equal.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + i / 97) & 0xFF);
    return s;
}

// Copies the word out because the offset need not be aligned; the caller must make sure 4 bytes
// exist from there on.
uint32_t WordAt(const Vex::DynamicBuffer& b, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, b.Data() + at, 4);
    return v;
}

TEST(ObfuscatedStream, ScrambleMatchesTheFormulaAndInverts) {
    const uint32_t seeds[] = {0, 1, 0x80, 0xDEADBEEF, 0xFFFFFFFF};
    // 1023 and 1024 lie on either side of a key rotation step, 8 * 1024 brings the rotation back
    // to 0, and 0xFFFFFFFF makes position + seed wrap: with seed 1 the sum is 0.
    const uint32_t positions[] = {0, 1, 7, 255, 1023, 1024, 2048, 7 * 1024 + 5, 8 * 1024, 0xFFFFFFFF};
    for (uint32_t seed : seeds) {
        for (uint32_t p : positions) {
            // Steps of 17 give the 16 values 0x00, 0x11 up to 0xFF.
            for (int b = 0; b < 256; b += 17) {
                const uint8_t s = TStreamObfuscated::Scramble(static_cast<uint8_t>(b), p, seed);
                EXPECT_EQ(s, Reference(static_cast<uint8_t>(b), p, seed)) << seed << " " << p << " " << b;
                EXPECT_EQ(TStreamObfuscated::Unscramble(s, p, seed), b);
            }
        }
    }
}

TEST(ObfuscatedStream, AttachAtInnerPositionTwelve) {
    TBuffer inner;
    inner.Write("plain header", 12);
    TStreamObfuscated w;
    w.Attach(true, &inner, 1);
    EXPECT_EQ(w.Tell(), 16);
    const std::string data = Pattern(3000);
    EXPECT_EQ(w.Write(data.data(), static_cast<int32_t>(data.size())), 3000);
    EXPECT_EQ(w.Tell(), 3016);
    EXPECT_EQ(w.Size(), 3016);

    // Bytes 12 to 15 hold the seed in plain; data bytes are scrambled by their inner position.
    const Vex::DynamicBuffer& raw = *inner.GetBuffer();
    const uint32_t seed = static_cast<uint32_t>(w.GetSeed());
    EXPECT_EQ(WordAt(raw, 12), seed);
    for (uint32_t i = 0; i < data.size(); ++i) {
        ASSERT_EQ(raw.Data()[16 + i], Reference(static_cast<uint8_t>(data[i]), 16 + i, seed)) << i;
    }

    // Reading: the plain header goes through the inner stream first, which leaves its own
    // read-ahead full, then the seed is consumed and unscrambling starts at 16.
    inner.Seek(0, 0);
    char header[12];
    ASSERT_EQ(inner.Read(header, 12), 12);
    // Makes sure the case is the intended one: Attach must take the inner stream's logical
    // position, not the point its read-ahead has reached.
    EXPECT_GT(inner.Unread(), 0);
    TStreamObfuscated r;
    r.Attach(false, &inner, 1);
    EXPECT_EQ(r.GetSeed(), w.GetSeed());
    EXPECT_EQ(r.Tell(), 16);
    std::string back(3000, '\0');
    EXPECT_EQ(r.Read(back.data(), 3000), 3000);
    EXPECT_EQ(back, data);
    EXPECT_TRUE(r.Eof());

    // Seek back to the first byte after the seed: within the buffer, then after the buffer
    // has moved on, through the inner stream.
    r.SeekBuffered(16, 0);
    char c = 0;
    ASSERT_EQ(r.Read(&c, 1), 1);
    EXPECT_EQ(c, data[0]);
    r.Seek(16, 0);
    EXPECT_EQ(r.Tell(), 16);
    ASSERT_EQ(r.Read(&c, 1), 1);
    EXPECT_EQ(c, data[0]);
    r.SeekBuffered(-1, 1);
    ASSERT_EQ(r.Read(&c, 1), 1);
    EXPECT_EQ(c, data[0]);
    // A relative seek of the back end counts from the logical position, not the inner one.
    ASSERT_GT(r.Unread(), 0);
    // The stream stands at 17 here. If all 2999 later bytes are buffered, the inner stream is at
    // 3016 and must be moved by -1 - 2999 = -3000 to reach 16.
    r.Seek(-1, 1);
    EXPECT_EQ(r.Tell(), 16);
    ASSERT_EQ(r.Read(&c, 1), 1);
    EXPECT_EQ(c, data[0]);
    EXPECT_EQ(r.GetError(), 0);
    EXPECT_EQ(inner.GetError(), 0);
}

TEST(ObfuscatedStream, TwoWritersScrambleDifferentlyAndBothReadBack) {
    // A fixed generator state keeps the two drawn seeds the same from run to run, so the
    // inequality checks below do not depend on chance.
    Vex::Rand::Seed(12345);
    const std::string data = Pattern(100);
    TBuffer a, b;
    TStreamObfuscated wa, wb;
    wa.Attach(true, &a, 1);
    wb.Attach(true, &b, 1);
    wa.Write(data.data(), 100);
    wb.Write(data.data(), 100);
    EXPECT_NE(wa.GetSeed(), wb.GetSeed());
    ASSERT_EQ(a.GetBuffer()->Length(), 104u);
    ASSERT_EQ(b.GetBuffer()->Length(), 104u);
    // Skipping the 4 seed bytes compares the bodies alone; the differing seeds would otherwise be
    // enough to satisfy the check.
    EXPECT_NE(0, std::memcmp(a.GetBuffer()->Data() + 4, b.GetBuffer()->Data() + 4, 100));
    EXPECT_NE(0, std::memcmp(a.GetBuffer()->Data() + 4, data.data(), 100));
    for (TBuffer* inner : {&a, &b}) {
        inner->Seek(0, 0);
        TStreamObfuscated r;
        r.Attach(false, inner, 1);
        std::string back(100, '\0');
        EXPECT_EQ(r.Read(back.data(), 100), 100);
        EXPECT_EQ(back, data);
    }
}

TEST(ObfuscatedStream, ModeZeroPassesBytesAndOtherModesMoveNothing) {
    TBuffer inner;
    inner.Write("ab", 2);
    TStreamObfuscated w;
    w.Attach(true, &inner, 0);
    EXPECT_EQ(w.GetSeed(), 0);
    EXPECT_EQ(w.Write("hello", 5), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inner.GetBuffer()->Data()), inner.GetBuffer()->Length()),
              "abhello");
    // Mode 0 stores no seed, so the body begins right behind "ab" at 2, and the reader has to be
    // attached exactly there.
    inner.Seek(2, 0);
    TStreamObfuscated r;
    r.Attach(false, &inner, 0);
    char out[5];
    EXPECT_EQ(r.Read(out, 5), 5);
    EXPECT_EQ(std::string(out, 5), "hello");

    TStreamObfuscated odd;
    odd.Attach(true, &inner, 2);
    EXPECT_EQ(odd.Write("x", 1), 0);
    // Still 2 + 5 bytes: neither attaching in mode 2 nor the write added anything, and the refusal
    // is not recorded as an error.
    EXPECT_EQ(inner.GetBuffer()->Length(), 7u);
    EXPECT_EQ(odd.GetError(), 0);
}

TEST(ObfuscatedStream, AgainstTheDirectionIsErrorTwo) {
    TBuffer inner;
    TStreamObfuscated w;
    w.Attach(true, &inner, 1);
    char c;
    EXPECT_EQ(w.Read(&c, 1), 0);
    EXPECT_EQ(w.GetError(), 2);
    // The refusal is recorded on the wrapper alone, as the call returns before it reaches the
    // inner stream.
    EXPECT_EQ(inner.GetError(), 0);

    inner.Seek(0, 0);
    TStreamObfuscated r;
    r.Attach(false, &inner, 1);
    EXPECT_EQ(r.Write("x", 1), 0);
    EXPECT_EQ(r.GetError(), 2);
    EXPECT_EQ(inner.GetBuffer()->Length(), 4u);  // the seed only

    // Another code already set stays.
    TStreamObfuscated e;
    // Set before Attach, so this also shows that attaching does not clear an earlier error.
    e.SetError(1);
    e.Attach(true, &inner, 1);
    EXPECT_EQ(e.Read(&c, 1), 0);
    EXPECT_EQ(e.GetError(), 1);

    // Without an inner stream nothing moves and nothing is recorded.
    TStreamObfuscated none;
    EXPECT_EQ(none.Write("x", 1), 0);
    EXPECT_EQ(none.Read(&c, 1), 0);
    EXPECT_EQ(none.GetError(), 0);
    EXPECT_TRUE(none.Eof());
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(none.Tell(), 0);
}

TEST(ObfuscatedStream, InnerEndingBeforeTheSeedLeavesItsMissingBytesZero) {
    TBuffer inner;
    inner.Write("\x11\x22", 2);
    inner.Seek(0, 0);
    TStreamObfuscated r;
    r.Attach(false, &inner, 1);
    // The two bytes present fill the low end of the word, 0x11 first and 0x22 above it; the upper
    // two stay 0.
    EXPECT_EQ(r.GetSeed(), 0x2211);
    // The seed is read directly from the inner stream, so the short read is recorded there.
    EXPECT_EQ(inner.GetError(), 1);
    EXPECT_TRUE(r.Eof());
}

TEST(ObfuscatedStream, LargeRoundTripInOddPiecesOverAFile) {
    Vex::Testing::TempFolder temp("korval-obf");
    const std::string path = temp.Path() + "\\body.bin";
    const std::string data = Pattern(20000);
    // The sizes mix tiny pieces with ones at or above 4080 bytes. One pass adds up to 18315, so
    // the 20000 bytes need a second, partial pass.
    const int32_t pieces[] = {1, 7, 4093, 13, 4100, 3, 5000, 999, 17, 4080, 2};
    {
        // The scope ends the writing before the path is opened for reading. w is declared after f
        // and so is destroyed first, as the inner stream must outlive it.
        TFile f;
        ASSERT_TRUE(f.Open(nullptr, path.c_str(), TFile::kModeWrite));
        // This plain word and the seed take 4 bytes each, which puts the body at 8.
        f.WriteInt32(0xCAFEu);
        TStreamObfuscated w;
        w.Attach(true, &f, 1);
        int32_t at = 0;
        for (size_t i = 0; at < static_cast<int32_t>(data.size()); ++i) {
            // Cuts the last piece to what is left: after 18315 + 1 + 7 bytes, the 4093 becomes
            // 1677.
            const int32_t n = std::min<int32_t>(pieces[i % std::size(pieces)], data.size() - at);
            ASSERT_EQ(w.Write(data.data() + at, n), n);
            at += n;
        }
        EXPECT_EQ(f.GetError(), 0);
    }
    TFile f;
    ASSERT_TRUE(f.Open(nullptr, path.c_str(), TFile::kModeReadPlain));
    uint32_t head = 0;
    f.ReadInt32(head);
    EXPECT_EQ(head, 0xCAFEu);
    TStreamObfuscated r;
    r.Attach(false, &f, 1);
    std::string back;
    int32_t at = 0;
    // Reads of all sizes: served from this stream's buffer, refilled from the file stream's
    // buffer, and straight through both for pieces of 4080 bytes or more.
    for (size_t i = 3; at < static_cast<int32_t>(data.size()); ++i) {
        const int32_t n = std::min<int32_t>(pieces[i % std::size(pieces)], data.size() - at);
        std::string piece(n, '\0');
        ASSERT_EQ(r.Read(piece.data(), n), n) << at;
        ASSERT_EQ(piece, data.substr(at, n)) << at;
        at += n;
        // Holds after each piece however much is buffered, because Tell leaves out the unread
        // bytes.
        EXPECT_EQ(r.Tell(), 8 + at);
    }
    EXPECT_TRUE(r.Eof());
    EXPECT_EQ(f.GetError(), 0);
    EXPECT_EQ(r.GetError(), 0);
    // Reading past the end is a short read of the file stream.
    char c;
    EXPECT_EQ(r.Read(&c, 1), 0);
    EXPECT_EQ(f.GetError(), 1);
    // The size covers the whole file: 4 + 4 + 20000.
    EXPECT_EQ(r.Size(), 20008);
}

} // namespace
