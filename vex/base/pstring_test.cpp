#include "vex/base/pstring.h"

#include <gtest/gtest.h>

TEST(PString, InterningIsByteExactAndNullDiffersFromEmpty) {
    Vex::PString a("Abc"), b(std::string_view("Abc")), c("abc");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.c_str(), b.c_str());
    Vex::PString null, empty("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_NE(null, empty);
    EXPECT_LT(null.Compare(empty), 0);
    EXPECT_LT(Vex::PString("ab").Compare(Vex::PString("abc")), 0);
}
