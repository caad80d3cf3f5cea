/*
 * Tests the ASCII case helpers on single bytes, on pairs of texts and on whole strings. The cases
 * concentrate on bytes above 0x7F and on the punctuation next to the letter ranges, where a
 * locale-aware or signed comparison would give other results.
 */
#include "vex/base/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, CaseChangesOnlyAsciiLetters) {
    // The counter is an int so that it can reach 256 and end the loop.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool upper = b >= 'A' && b <= 'Z';
        const bool lower = b >= 'a' && b <= 'z';
        EXPECT_EQ(Vex::AsciiToLower(c), upper ? static_cast<char>(b + 32) : c) << b;
        EXPECT_EQ(Vex::AsciiToUpper(c), lower ? static_cast<char>(b - 32) : c) << b;
    }
}

TEST(Ascii, StricmpFoldsToLowerCaseAndComparesUnsigned) {
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {
        {"Track", "tRACK", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"", "", 0},
        {nullptr, "", 0},
        {"\xC9", "\xE9", -1},   // bytes above 0x7F are not letters here
        {"\xE9", "z", 1},       // and compare as unsigned
        {"_", "A", -1},         // "A" folds to "a" (0x61), above "_" (0x5F)
        {"[", "z", -1},
    };
    for (const Case& c : cases) {
        const int r = Vex::_stricmp(c.a, c.b);
        // Only the sign is compared, since _stricmp returns a byte difference: "ab" against "abc"
        // gives 0 - 99 = -99. A null text is replaced before it is printed.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " / " << c.b;
    }
    // The first four bytes match without regard to case; the fifth, "x" against "Y", differs.
    EXPECT_EQ(Vex::_strnicmp("KUIDx", "kuidY", 4), 0);
    EXPECT_NE(Vex::_strnicmp("KUIDx", "kuidY", 5), 0);
}

TEST(Ascii, WholeTextsChangeOnlyLetters) {
    EXPECT_EQ(Vex::AsciiLowered("Mesh-Table \xC9@[Z]"), "mesh-table \xC9@[z]");
    EXPECT_EQ(Vex::AsciiUppered("norender \xE9`{a}"), "NORENDER \xE9`{A}");
    EXPECT_TRUE(Vex::AsciiEqualsNoCase("HELP", "help"));
    EXPECT_FALSE(Vex::AsciiEqualsNoCase("help", "hel"));
    EXPECT_FALSE(Vex::AsciiEqualsNoCase("\xC9", "\xE9"));
    EXPECT_FALSE(Vex::AsciiEqualsNoCase("@", "`"));  // 0x40 and 0x60 differ by the case bit only
}

} // namespace
