/*
 * Walks the shared string table and checks that its entries are non-null, interned and distinct,
 * then spells out a few whose text is easy to get wrong.
 */
#include "content/kex_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace KexLib {
namespace {

TEST(KexNames, AreDistinctInternedTextsEqualToTheirSpelling) {
    size_t count = 0;
    const Vex::PString* const* all = Names::All(count);
    std::set<std::string> texts;
    for (size_t i = 0; i < count; ++i) {
        ASSERT_FALSE(all[i]->IsNull()) << i;
        // Interned: the same spelling made anew is the same identity.
        EXPECT_TRUE(*all[i] == Vex::PString(all[i]->View())) << all[i]->View();
        texts.insert(std::string(all[i]->View()));
    }
    // A set keeps one copy of equal texts, so a spelling defined twice makes this smaller than
    // count.
    EXPECT_EQ(texts.size(), count);
    EXPECT_EQ(count, 175u);
    EXPECT_TRUE(Names::kEmpty == Vex::PString(""));
    EXPECT_EQ(Names::kDoubleQuote.View(), "\"");
    EXPECT_EQ(Names::kKorvalBuild.View(), "korval-build");
    EXPECT_EQ(Names::kContainerType0.View(), "container-type0");
    EXPECT_EQ(Names::kDirEntry.View(), "__dir");
}

} // namespace
} // namespace KexLib
