/*
 * Checks ScriptSourceFile from outside: the tests write scripts under a content root, load and
 * save them through the class, and compare the bytes on disk with bytes worked out by small
 * helpers. The helpers build and unmask the file layout on their own, so a mistake made alike in
 * enciphering and deciphering still shows. They use DefaultGseMask, so the class has to be working
 * with that same mask. Two plain tests at the end cover the CRC functions and the parser of the
 * mask setting.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/compress/lzss_compress.h"
#include "script/source/gse_mask.h"
#include "script/source/script_crc.h"
#include "script/source/script_source_file.h"
#include "vex/testing/content_root.h"

namespace {

// Reads a little-endian word from its highest byte down, so 10 00 00 00 gives 16. Without the cast
// to uint8_t a byte such as 0xF0 could be sign-extended and set all the upper bits. The caller
// makes sure that four bytes exist at that position.
uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// The inverse of U32 for four words: each is written low byte first, whatever the byte order of
// the host, giving 16 bytes.
std::string Words(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    std::string out;
    for (uint32_t w : {a, b, c, d})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(w >> (8 * i)));
    return out;
}

// XOR undoes itself, so this one helper both masks and unmasks. The mask restarts at the first
// body byte, not at the start of the file, and repeats after 32 bytes; callers therefore cut off
// the 16 header bytes first.
std::string Masked(std::string body) {
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(body[i] ^ DefaultGseMask()[i % 32]);
    return body;
}

// A ".gse" file made by hand: header words, then the masked body.
std::string GseFile(const std::string& plainBody, uint32_t n) { return Words(1, 0, n, 0) + Masked(plainBody); }

class ScriptSourceFileTest : public ::testing::Test {
protected:
    // Returns a string by value, so a c_str() taken from it is valid only until the end of the
    // full expression, here the Load or Save call.
    std::string Path(const char* name) { return root.Path(name); }
    Vex::Testing::ContentRoot root;
    const Vex::PString plain{""};
};

TEST_F(ScriptSourceFileTest, EncipheredFileIsTheMaskedLengthAndCompressedTextAndReadsBack) {
    std::string text;
    // The repeated words let the compressor shorten the 6090 bytes, which the size comparison
    // further down relies on. The \r\n endings would expose a translation of line ends.
    for (int i = 0; i < 200; ++i) text += "class Valve" + std::to_string(i) + " { int open; };\r\n";
    root.WriteFile("valve.gs", text);

    ScriptSourceFile source;
    ASSERT_TRUE(source.Load(plain, Path("valve.gs").c_str()));
    EXPECT_EQ(source.GetSize(), text.size());
    ASSERT_TRUE(source.Save(plain, Path("valve.gse").c_str()));
    EXPECT_TRUE(source.IsEnciphered());   // a save as ".gse" leaves the body in the object

    // Unmask and expand the file by hand.
    const std::string file = root.ReadFile("valve.gse");
    // 16 header bytes, 4 of plain length and at least 1 of compressed text make 21. The check also
    // keeps the U32 reads below within the strings.
    ASSERT_GE(file.size(), 21u);
    EXPECT_EQ(U32(file, 0), 1u);
    EXPECT_EQ(U32(file, 4), 0u);
    // The body length counts the masked length word as well as the compressed text.
    EXPECT_EQ(U32(file, 8), file.size() - 16);
    EXPECT_EQ(U32(file, 12), 0u);
    const std::string body = Masked(file.substr(16));
    EXPECT_EQ(U32(body, 0), text.size());   // the length word is masked too
    EXPECT_LT(body.size(), text.size());
    std::string expanded(text.size(), '\0');
    Vex::LZSSCompress coder;
    EXPECT_EQ(coder.DecompressBlock(expanded.data(), expanded.size(), body.data() + 4, body.size() - 4),
              static_cast<int64_t>(text.size()));
    EXPECT_EQ(expanded, text);

    // Loading stays masked until the text is asked for.
    ScriptSourceFile back;
    ASSERT_TRUE(back.Load(plain, Path("valve.gse").c_str()));
    // These two checks must come before GetData, which deciphers in place and so changes both the
    // flag and the length.
    EXPECT_TRUE(back.IsEnciphered());
    EXPECT_EQ(back.Length(), file.size() - 16);
    ASSERT_NE(back.GetData(), nullptr);
    EXPECT_FALSE(back.IsEnciphered());
    EXPECT_EQ(std::string(back.GetData(), back.GetSize()), text);

    // And back to a plain file, byte for byte.
    ASSERT_TRUE(back.Save(plain, Path("copy.gs").c_str()));
    EXPECT_EQ(root.ReadFile("copy.gs"), text);
}

TEST_F(ScriptSourceFileTest, EncipherTwiceIsANoOpAndAnEmptyTextRoundTrips) {
    ScriptSourceFile source;
    ASSERT_TRUE(source.SetText("abc", 3));
    ASSERT_TRUE(source.Encipher());
    // A copy is needed because the second call could change the buffer, and it is built with an
    // explicit length because masked bytes may include NUL.
    const std::string once(reinterpret_cast<const char*>(source.RawData()), source.Length());
    ASSERT_TRUE(source.Encipher());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.RawData()), source.Length()), once);

    root.WriteFile("empty.gs", "");
    ScriptSourceFile empty;
    ASSERT_TRUE(empty.Load(plain, Path("empty.gs").c_str()));
    ASSERT_TRUE(empty.Save(plain, Path("empty.gse").c_str()));
    ScriptSourceFile back;
    ASSERT_TRUE(back.Load(plain, Path("empty.gse").c_str()));
    // Null is the sign of failure, so an empty text has to give a real pointer to "". The size
    // cannot tell the two apart, being 0 in both cases.
    ASSERT_NE(back.GetData(), nullptr);
    EXPECT_STREQ(back.GetData(), "");
    EXPECT_EQ(back.GetSize(), 0u);
}

TEST_F(ScriptSourceFileTest, DamagedFilesFailCleanly) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "class A" + std::to_string(i) + " { int x; };\n";
    root.WriteFile("good.gs", text);
    ScriptSourceFile good;
    ASSERT_TRUE(good.Load(plain, Path("good.gs").c_str()));
    ASSERT_TRUE(good.Save(plain, Path("good.gse").c_str()));
    const std::string file = root.ReadFile("good.gse");
    // The body is kept unmasked so that the cases can damage a chosen field; GseFile masks it
    // again afterwards.
    const std::string body = Masked(file.substr(16));

    struct Case {
        const char* name;
        std::string bytes;
        bool loads;   // false: Load refuses; true: Load accepts but the text cannot be had
    };
    std::string corrupt = body;
    corrupt[4] = static_cast<char>(0xFF);   // no such compressor header
    std::string wrongLength = body;
    // The text is 2190 bytes (0x88E), so the low byte goes from 0x8E to 0x8F and the file claims
    // 2191 while its stream still expands to 2190.
    wrongLength[0] = static_cast<char>(wrongLength[0] + 1);
    // Load can judge only the unmasked header against the file size, so the first seven cases fail
    // there and the other four fail once the text is asked for. Body lengths 0, 3 and 4 leave no
    // byte of compressed text. 0xFFFFFFF0 plus the 16 header bytes wraps to 0 in 32 bits, which
    // would slip past a size check done in that width. 0x4000001 is one more than kMaxPlainLength.
    const Case cases[] = {
        {"last byte missing", file.substr(0, file.size() - 1), false},
        {"header only", file.substr(0, 16), false},
        {"shorter than a header", file.substr(0, 10), false},
        {"zero body length", Words(1, 0, 0, 0) + "xxxx", false},
        {"body too short for the length word", Words(1, 0, 3, 0) + "xxx", false},
        {"body of the length word alone", Words(1, 0, 4, 0) + "xxxx", false},
        {"huge body length", Words(1, 0, 0xFFFFFFF0u, 0) + body, false},
        {"plain length beyond the limit", GseFile(Words(0x4000001, 0, 0, 0).substr(0, 4) + body.substr(4), static_cast<uint32_t>(body.size())), true},
        {"compressed stream cut short", GseFile(body.substr(0, body.size() / 2), static_cast<uint32_t>(body.size() / 2)), true},
        {"damaged compressed stream", GseFile(corrupt, static_cast<uint32_t>(body.size())), true},
        {"stored length differs from the text", GseFile(wrongLength, static_cast<uint32_t>(body.size())), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.WriteFile("bad.gse", c.bytes);
        ScriptSourceFile source;
        ASSERT_EQ(source.Load(plain, Path("bad.gse").c_str()), c.loads);
        if (c.loads) {
            EXPECT_EQ(source.GetData(), nullptr);
            EXPECT_EQ(source.GetSize(), 0u);
        }
    }

    // A stored length of 0 is the empty text.
    root.WriteFile("zero.gse", GseFile(Words(0, 0, 0, 0).substr(0, 4) + std::string(1, '\0'), 5));
    // Its body length of 5 is the smallest that loads: the length word and one byte after it.
    ScriptSourceFile zero;
    ASSERT_TRUE(zero.Load(plain, Path("zero.gse").c_str()));
    ASSERT_NE(zero.GetData(), nullptr);
    EXPECT_EQ(zero.GetSize(), 0u);
}

TEST_F(ScriptSourceFileTest, RefusesOtherExtensionsMissingFilesAndOversizeText) {
    root.WriteFile("a.gs", "x");
    ScriptSourceFile source;
    EXPECT_FALSE(source.Load(plain, Path("missing.gs").c_str()));
    EXPECT_FALSE(source.Load(plain, Path("missing.gse").c_str()));
    root.WriteFile("a.txt", "x");
    EXPECT_FALSE(source.Load(plain, Path("a.txt").c_str()));
    ASSERT_TRUE(source.Load(plain, Path("a.gs").c_str()));
    // The source holds a loaded text by now, so the extension is the reason for the refusal.
    EXPECT_FALSE(source.Save(plain, Path("a.gsx").c_str()));
    EXPECT_FALSE(root.Exists("a.gsx"));
    // The name has 303 characters, more than the 260-byte path field takes.
    EXPECT_FALSE(source.Load(plain, (std::string(300, 'p') + ".gs").c_str()));

    // One byte over the limit, as a sparse file.
    const std::string big = Path("big.gs");
    std::FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Seeking to 0x4000000 and writing one byte makes a file of 0x4000001 bytes without writing
    // the rest. The file must be closed before Load, or the byte may still sit in the stdio
    // buffer.
    std::fseek(f, static_cast<long>(ScriptSourceFile::kMaxPlainLength), SEEK_SET);
    std::fputc('x', f);
    std::fclose(f);
    EXPECT_FALSE(source.Load(plain, big.c_str()));
}

TEST(ScriptCrc, IsTheStandardCrc32AndTheLowerCasedForm) {
    EXPECT_EQ(Crc32("", 0), 0u);
    // This is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32Lower("VALVE.GS"), Crc32("valve.gs", 8));
    // The hex escape ends at the x, which is no hex digit, so the string is two bytes long.
    EXPECT_EQ(Crc32Lower("\xC4x"), Crc32("\xC4x", 2));   // only A to Z change
}

TEST(GseMask, SettingIsExactly64HexDigits) {
    GseMask mask{};
    // Two digits make one byte, so 64 digits fill indices 0 to 31 and the last pair "aa" gives
    // 0xAA.
    EXPECT_TRUE(ParseGseMask(std::string(64, 'a').c_str(), mask));
    EXPECT_EQ(mask[31], 0xAA);
    EXPECT_FALSE(ParseGseMask(std::string(63, 'a').c_str(), mask));
    EXPECT_FALSE(ParseGseMask((std::string(63, 'a') + "g").c_str(), mask));
    EXPECT_FALSE(ParseGseMask(nullptr, mask));
}

} // namespace
