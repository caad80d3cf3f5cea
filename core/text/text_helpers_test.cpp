/*
 * Checks the text functions against tables of inputs and expected results, with null, empty and
 * high-byte cases among them. High and control bytes are written as hex escapes, so the expected
 * bytes do not depend on the source encoding. The buffer tests pass chosen capacities, because the
 * result depends on them as much as on the text.
 */
#include "core/text/text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(TextHelpers, CollationPutsLettersFirstAndControlsLast) {
    // The literal is split after \x01 because the letter "a" would otherwise be read as a further
    // hex digit.
    std::vector<std::string> names = {"Z", "b_1", "\x01" "a", "a", "B2", "1a", "_a", "\xE9t\xE9", "Ab"};
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
        return CompareTextNoCase(x.c_str(), y.c_str()) < 0;
    });
    // "a" precedes "Ab" as its prefix. "B2" precedes "b_1" because the first letters tie and "2"
    // (0x32) is below "_" (0x5F). No two names compare equal, so the order is fully determined.
    const std::vector<std::string> expected = {"a", "Ab", "B2", "b_1", "Z", "1a", "_a",
                                               "\xE9t\xE9", "\x01" "a"};
    EXPECT_EQ(names, expected);

    struct Case { const char* a; const char* b; int result; };
    const Case cases[] = {
        {"abc", "ABC", 0}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0},
        {nullptr, nullptr, 0}, {nullptr, "", -1}, {"", nullptr, 1},
        {"\x1F", "\xFE", 1}, {"\x1F", "\xFF", 0},    // controls collate as 0xFF
        {"Z", "[", -1}, {"z", "0", -1},
    };
    for (const Case& c : cases) {
        // Streaming a null char pointer is undefined, so the message prints a word instead.
        EXPECT_EQ(CompareTextNoCase(c.a, c.b), c.result)
            << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    }
}

TEST(TextHelpers, WildcardAndCaselessMatching) {
    struct Wild { const char* pattern; const char* text; bool prefix; bool result; };
    // The prefix flag forgives text left over after the pattern, as with "XaY", but not pattern
    // left over after the text, as with "X".
    const Wild wild[] = {
        {"?a", "Xa", false, true}, {"?a", "XaY", false, false}, {"?a", "XaY", true, true},
        {"?a", "X", true, false},  {"KUID?", "kuid2", false, true}, {"", "", false, true},
        {"", "x", false, false},   {"\xC9", "\xE9", false, false},   // no case above 0x7F
    };
    for (const Wild& w : wild) {
        EXPECT_EQ(WildcardMatch(w.pattern, w.text, w.prefix), w.result) << w.pattern << " ~ " << w.text;
    }

    struct Partial { const char* text; const char* pattern; int32_t length; bool atStart; };
    // "help" scores 3 for "Hel" at the very start, yet atStart is false because the whole pattern
    // did not match. "lox" scores 2 from the "lo" at offset 3.
    const Partial partial[] = {
        {"Hello", "ell", 3, false}, {"Hello", "help", 3, false}, {"Hello", "HELLO", 5, true},
        {"Hello", "lox", 2, false}, {"Hello", "xyz", 0, false},  {"abab", "abx", 2, false},
        {"", "a", 0, false},        {nullptr, "a", 0, false},    {"a", nullptr, 0, false},
    };
    for (const Partial& p : partial) {
        // Starts true so that the function has to write false itself, null texts included.
        bool atStart = true;
        EXPECT_EQ(MatchTextCaseless(p.text, p.pattern, atStart), p.length)
            << (p.text ? p.text : "null") << " / " << (p.pattern ? p.pattern : "null");
        EXPECT_EQ(atStart, p.atStart);
    }
}

TEST(TextHelpers, LowerCaseLeavesHighBytesAlone) {
    char buffer[] = "MiXeD \xC9\xE9 Z";
    // sizeof counts the terminator, so it lies within the length and the result is true.
    EXPECT_TRUE(LowerCaseBuffer(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "mixed \xC9\xE9 z");

    char unterminated[4] = {'A', 'B', 'C', 'D'};
    EXPECT_FALSE(LowerCaseBuffer(unterminated, 4));
    EXPECT_STREQ(unterminated, "abc");

    Vex::String s = "Track\xC0Name";
    LowerCaseString(s);
    EXPECT_EQ(s, "track\xC0name");
    Vex::PString p("Kind"), null;
    LowerCasePString(p);
    LowerCasePString(null);
    EXPECT_EQ(p, Vex::PString("kind"));
    EXPECT_TRUE(null.IsNull());

    EXPECT_TRUE(PStringEqualsTextNoCase(Vex::PString("Mesh"), "mESH"));
    EXPECT_FALSE(PStringEqualsTextNoCase(Vex::PString("Mesh"), "Meshes"));
    EXPECT_TRUE(PStringEqualsTextNoCase(null, nullptr));
    // Null and empty are different values here, whichever side the null is on.
    EXPECT_FALSE(PStringEqualsTextNoCase(null, ""));
    EXPECT_FALSE(PStringEqualsTextNoCase(Vex::PString(""), nullptr));
}

TEST(TextHelpers, PStringEditing) {
    Vex::PString s("thumbnail.jpg");
    PStringKeepRight(3, s);
    EXPECT_EQ(s, Vex::PString("jpg"));
    // Asking for more bytes than the text has leaves it unchanged.
    PStringKeepRight(10, s);
    EXPECT_EQ(s, Vex::PString("jpg"));
    PStringTruncate(1, s);
    EXPECT_EQ(s, Vex::PString("j"));
    PStringTruncate(0, s);
    EXPECT_EQ(s, Vex::PString(""));

    Vex::PString target, a("a"), b("b");
    // The target starts null, so the first append just takes over the source.
    AppendPString(target, a);
    AppendPString(target, b);
    EXPECT_EQ(target, Vex::PString("ab"));
    EXPECT_EQ(ConcatPStrings(a, Vex::PString()), a);
    EXPECT_TRUE(ConcatPStrings(Vex::PString(), Vex::PString()).IsNull());
    EXPECT_EQ(CopyPString(a), a);

    // The placeholder occurs twice: the first replacement leaves the second one standing, and the
    // formatted call below then finds it.
    Vex::PString path("$(ROOT)/x/$(ROOT)");
    EXPECT_TRUE(ReplaceFirstInPString("$(ROOT)", path, "local"));
    EXPECT_EQ(path, Vex::PString("local/x/$(ROOT)"));
    EXPECT_FALSE(ReplaceFirstInPString("$(NONE)", path, "x"));
    EXPECT_FALSE(ReplaceFirstInPString("", path, "x"));
    EXPECT_TRUE(ReplaceFirstInPStringF("$(ROOT)", path, "hash-%02X", 0xAB));
    EXPECT_EQ(path, Vex::PString("local/x/hash-AB"));
}

TEST(TextHelpers, SanitiseIdentifier) {
    struct Case { const char* in; const char* out; };
    // In the first case "!", "(" and ")" become underscores, inner blanks stay and the two
    // trailing ones go. In the second the two bytes of the accented letter and the tab give three
    // underscores.
    const Case cases[] = {
        {"my asset! (rev b)  ", "my asset_ _rev b_"},
        {"caf\xC3\xA9\tname_1", "caf___name_1"},
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SanitiseIdentifier(c.in), c.out) << c.in;
}

TEST(TextHelpers, CodePageConversionInPlace) {
    char text[16] = "caf\xC3\xA9 \xE2\x82\xAC";
    // Nine bytes shrink to six: the accented letter goes from two bytes to one and the euro sign
    // from three to one. The way back restores the nine, which still fit in 16.
    EXPECT_EQ(ConvertUTF8ToANSI(text, sizeof text), 0);
    EXPECT_STREQ(text, "caf\xE9 \x80");
    EXPECT_EQ(ConvertANSIToUTF8(text, sizeof text), 0);
    EXPECT_STREQ(text, "caf\xC3\xA9 \xE2\x82\xAC");

    // Not enough room: the needed size, text untouched.
    char tight[7] = "\xE9\x80\x81";
    // The three bytes grow to 2 + 3 + 2, and the terminator makes 8, one more than the capacity.
    EXPECT_EQ(ConvertANSIToUTF8(tight, sizeof tight), 8);
    EXPECT_STREQ(tight, "\xE9\x80\x81");
    char exact[8] = "\xE9\x80";
    EXPECT_EQ(ConvertANSIToUTF8(exact, 6), 0);   // 2 + 3 bytes and the terminator
    EXPECT_STREQ(exact, "\xC3\xA9\xE2\x82\xAC");

    // Malformed UTF-8: every byte above 0x7F becomes "?".
    char bad[16] = "a\xE9" "b\xC3\xA9" "c";
    EXPECT_EQ(ConvertUTF8ToANSI(bad, sizeof bad), -1);
    // One malformed byte spoils the whole text: the valid pair 0xC3 0xA9 is also turned into two
    // question marks.
    EXPECT_STREQ(bad, "a?b??c");

    // A character outside the code page is "?" and still a success.
    char cjk[16] = "x\xE4\xB8\xADy";
    // The three-byte character gives a single "?", unlike the malformed case, which gives one per
    // byte.
    EXPECT_EQ(ConvertUTF8ToANSI(cjk, sizeof cjk), 0);
    EXPECT_STREQ(cjk, "x?y");

    // No terminator within the capacity: the bytes beyond are never read.
    char full[4] = {'a', 'b', 'c', 'd'};
    // Four characters and a terminator need 5. The buffer has no terminator, so it is compared
    // with memcmp.
    EXPECT_EQ(ConvertUTF8ToANSI(full, 4), 5);
    EXPECT_EQ(std::memcmp(full, "abcd", 4), 0);
}

} // namespace
