/*
 * Runs a table of texts through ParseFloatList and compares whole lists, covering empty input,
 * doubled and trailing separators and a piece that is no number.
 */
#include "content/tags/float_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KexLib {
namespace {

TEST(ParseFloatList, SeparatorsEndNumbersAndEmptyPiecesAreZero) {
    struct Case {
        const char* text;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"", {0.0f}},
        {"1,2,3", {1.0f, 2.0f, 3.0f}},
        {"1 2 3", {1.0f, 2.0f, 3.0f}},
        {"1, 2, 3", {1.0f, 0.0f, 2.0f, 0.0f, 3.0f}},
        {"1,", {1.0f, 0.0f}},
        {"-1.5,x,2e1", {-1.5f, 0.0f, 20.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Exact comparison works because values such as -1.5 and 20 have exact float forms.
        EXPECT_EQ(ParseFloatList(c.text), c.expected);
    }
}

} // namespace
} // namespace KexLib
