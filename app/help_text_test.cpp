#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/dispatcher.h"

// The help as the program prints it (the text and one line end) against the hand-written
// reference, byte for byte: tabs, double blanks and spelling included.
TEST(HelpText, MatchesReferenceByteForByte) {
    std::ifstream file(std::string(KORVAL_SOURCE_DIR) + "/tests/e2e/golden/help.txt", std::ios::binary);
    ASSERT_TRUE(file.is_open());
    std::stringstream golden;
    golden << file.rdbuf();

    const std::string printed = std::string(GetHelpText()) + "\n";
    EXPECT_EQ(printed, golden.str());
}
