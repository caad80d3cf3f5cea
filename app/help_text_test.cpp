#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/dispatcher.h"

// The help text against the hand-written reference, byte for byte: tabs, double blanks,
// spelling and the line feed that ends its last line included.
TEST(HelpText, MatchesReferenceByteForByte) {
    std::ifstream file(std::string(KORVAL_SOURCE_DIR) + "/tests/e2e/golden/help.txt", std::ios::binary);
    ASSERT_TRUE(file.is_open());
    std::stringstream golden;
    golden << file.rdbuf();

    EXPECT_EQ(std::string(GetHelpText()), golden.str());
}
