#include "vex/base/string.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(String, TokenSkipsRunsOfSeparators) {
    struct Case { const char* text; int index; const char* separators; const char* token; };
    const Case cases[] = {
        {"a,b;c", 0, ",;", "a"},
        {"a,b;c", 2, ",;", "c"},
        {",,a,,b", 1, ",", "b"},   // leading separators skipped, a run counts as one
        {"a,b", 2, ",", ""},       // missing tokens are empty
        {"a,b", -1, ",", ""},
        {"", 0, ",", ""},
        {"a b", 0, "", "a b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vex::String(c.text).Token(c.index, c.separators), c.token)
            << c.text << " #" << c.index;
    }
}

TEST(String, TokenTreatsAnEmbeddedNulAsAnOrdinaryByte) {
    // A NUL is never a separator: it stays inside its token, and looking far past the last
    // token ends at once instead of counting up to the index.
    const Vex::String text(std::string("a\0b,c", 5));
    EXPECT_EQ(text.Token(0, ","), std::string("a\0b", 3));
    EXPECT_EQ(text.Token(1, ","), "c");
    EXPECT_EQ(text.Token(INT_MAX, ","), "");
}

} // namespace
