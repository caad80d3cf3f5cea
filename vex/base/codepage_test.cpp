#include "vex/base/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CodePage, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const std::string ansi(1, static_cast<char>(b));
        const std::string utf8 = Vex::AnsiToUtf8(ansi);
        EXPECT_EQ(utf8.size(), Vex::AnsiToUtf8Size(ansi)) << b;
        EXPECT_TRUE(Vex::IsValidUtf8(utf8)) << b;
        std::string back;
        ASSERT_TRUE(Vex::Utf8ToAnsi(utf8, back)) << b;
        EXPECT_EQ(back, ansi) << b;
        EXPECT_EQ(Vex::CodePointToAnsi(Vex::AnsiToCodePoint(static_cast<uint8_t>(b))), b);
    }
}

TEST(CodePage, TableValuesAndTheFiveUndefinedBytes) {
    struct Case { uint8_t byte; char32_t cp; const char* utf8; };
    const Case cases[] = {
        {0x41, 0x41, "A"},
        {0x80, 0x20AC, "\xE2\x82\xAC"},
        {0x81, 0x0081, "\xC2\x81"},
        {0x8D, 0x008D, "\xC2\x8D"},
        {0x8F, 0x008F, "\xC2\x8F"},
        {0x90, 0x0090, "\xC2\x90"},
        {0x9D, 0x009D, "\xC2\x9D"},
        {0x92, 0x2019, "\xE2\x80\x99"},
        {0x9F, 0x0178, "\xC5\xB8"},
        {0xA0, 0x00A0, "\xC2\xA0"},
        {0xE9, 0x00E9, "\xC3\xA9"},
        {0xFF, 0x00FF, "\xC3\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vex::AnsiToCodePoint(c.byte), c.cp) << int(c.byte);
        EXPECT_EQ(Vex::AnsiToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
    }
    EXPECT_EQ(Vex::GetACP(), 1252u);
}

TEST(CodePage, CharactersOutsideThePageBecomeQuestionMarks) {
    // U+0080 and U+009E are C1 controls that the page does not hold; U+4E2D is CJK; U+1F600
    // lies beyond the BMP.
    std::string out;
    ASSERT_TRUE(Vex::Utf8ToAnsi("a\xC2\x80" "b\xC2\x9E" "c\xE4\xB8\xAD" "d\xF0\x9F\x98\x80" "e",
                                out));
    EXPECT_EQ(out, "a?b?c?d?e");
    ASSERT_TRUE(Vex::Utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC", out));
    EXPECT_EQ(out, "caf\xE9 \x80");
}

TEST(CodePage, MalformedUtf8IsRefused) {
    const char* malformed[] = {
        "\x80",                 // lone continuation byte
        "\xC3",                 // truncated two-byte form
        "\xE2\x82",             // truncated three-byte form
        "\xF0\x9F\x98",         // truncated four-byte form
        "\xC3(",                // lead byte followed by a non-continuation
        "\xC0\xAF",             // overlong "/"
        "\xC1\xBF",             // overlong
        "\xE0\x80\xAF",         // overlong three-byte
        "\xF0\x80\x80\xAF",     // overlong four-byte
        "\xED\xA0\x80",         // surrogate U+D800
        "\xED\xBF\xBF",         // surrogate U+DFFF
        "\xF4\x90\x80\x80",     // U+110000
        "\xF5\x80\x80\x80",     // lead byte beyond the range
        "\xFF",
        "ok\xE9",               // an ANSI byte read as UTF-8
    };
    for (const char* text : malformed) {
        std::string out;
        EXPECT_FALSE(Vex::Utf8ToAnsi(text, out)) << text;
        EXPECT_FALSE(Vex::IsValidUtf8(text)) << text;
    }
    // The edges of the valid range still decode.
    const char* valid[] = {"\xC2\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                           "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", ""};
    for (const char* text : valid) EXPECT_TRUE(Vex::IsValidUtf8(text)) << text;
}

TEST(CodePage, DecodeReportsLengthAndValue) {
    char32_t cp = 0;
    EXPECT_EQ(Vex::DecodeUtf8("\xF4\x8F\xBF\xBFx", 5, cp), 4u);
    EXPECT_EQ(cp, char32_t(0x10FFFF));
    // The size bounds the read: a complete sequence cut by the size is truncated.
    EXPECT_EQ(Vex::DecodeUtf8("\xE2\x82\xAC", 2, cp), 0u);
    EXPECT_EQ(Vex::DecodeUtf8("", 0, cp), 0u);
}

} // namespace
