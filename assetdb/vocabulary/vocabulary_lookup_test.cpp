/*
 * Runs the look-ups against the real tables, so a change to a row or to the row order can fail
 * here as well as a change to the code. Many cases are chosen so that more than one row could
 * answer, and the expected value tells which one must win.
 */
#include "assetdb/vocabulary/vocabulary_lookup.h"

#include <gtest/gtest.h>

namespace {

TEST(VocabularyLookup, Regions) {
    EXPECT_TRUE(IsRegionCode("UK"));
    // "00" is the code of the Generic row and passes like a country's.
    EXPECT_TRUE(IsRegionCode("00"));
    EXPECT_TRUE(IsRegionCode("DEx"));    // only the first two characters count
    EXPECT_FALSE(IsRegionCode("D"));
    EXPECT_FALSE(IsRegionCode("uk"));    // codes compare exactly
    EXPECT_FALSE(IsRegionCode("XX"));

    EXPECT_EQ(RegionCodeForName("United Kingdom"), "UK");
    EXPECT_EQ(RegionCodeForName("uNITED kINGDOM"), "UK");
    // "GB" is looked up here as a name, and the row with that name carries the code "UK"; the code
    // "GB" belongs to the name on the next line.
    EXPECT_EQ(RegionCodeForName("GB"), "UK");
    EXPECT_EQ(RegionCodeForName("Great Britain"), "GB");
    EXPECT_EQ(RegionCodeForName("RSA"), "RU");
    EXPECT_EQ(RegionCodeForName("generic"), "00");
    EXPECT_EQ(RegionCodeForName("Atlantis"), "");
    EXPECT_EQ(RegionCodeForName(""), "");
}

TEST(VocabularyLookup, LegacyCodes) {
    // An empty kind accepts either of the two "AS" rows, so the earlier one answers.
    EXPECT_EQ(LookupCategoryClass("", "AS"), "TR;TV;TDR");
    EXPECT_EQ(LookupCategoryClass("traincar", "RP"), "TR;TV;RCR;DIES");
    EXPECT_EQ(LookupCategoryClass("TrainCar", "rp"), "TR;TV;RCR;DIES");
    EXPECT_EQ(LookupCategoryClass("scenery", "BR"), "BD;RRD");
    EXPECT_EQ(LookupCategoryClass("spline", "SP"), "RD;SPLN");       // past the track row
    EXPECT_EQ(LookupCategoryClass("texture-group", "JO"), "TX;NEV");
    EXPECT_EQ(LookupCategoryClass("anything", "FT"), "FL;SCEN");     // a row for any kind
    // The code exists, but its row is for "traincar", so a scenery asset gets nothing.
    EXPECT_EQ(LookupCategoryClass("scenery", "AA"), "");
    EXPECT_EQ(LookupCategoryClass("", "QQ"), "");
}

TEST(VocabularyLookup, KindClasses) {
    // Both elements are present, so the row asking for "road;tunnels" answers before the one
    // asking for "road" alone.
    EXPECT_EQ(GetKindCategoryClass("bridge", "road;tunnels"), "SPLN;TUN");
    EXPECT_EQ(GetKindCategoryClass("Bridge", "ROAD"), "SPLN;BRG");
    // Without "road" the first two bridge rows fail and the walk goes on to the "tunnels" row.
    EXPECT_EQ(GetKindCategoryClass("bridge", "tunnels"), "TK;TUN");
    // No bridge row names "canal", so the last one, with its empty type expression, answers.
    EXPECT_EQ(GetKindCategoryClass("bridge", "canal"), "SPLN;BRG");
    EXPECT_EQ(GetKindCategoryClass("traincar", "locomotive"), "TR;TV;LOCO");
    EXPECT_EQ(GetKindCategoryClass("traincar", ""), "TR;TV");
    EXPECT_EQ(GetKindCategoryClass("track", "rails"), "TK");
    EXPECT_EQ(GetKindCategoryClass("unheard-of", ""), "");

    EXPECT_EQ(KindForCategoryClass("TR;TV;LOC"), "traincar");
    EXPECT_EQ(KindForCategoryClass("SPLN;TUN"), "bridge");
    // "TO" of the scenery row comes first, so the speed-board row is never reached.
    EXPECT_EQ(KindForCategoryClass("TO;?WS"), "scenery");
    // The "?" is part of the element, which is why the same letters without it find no row.
    EXPECT_EQ(KindForCategoryClass("?EW"), "water2");
    EXPECT_EQ(KindForCategoryClass("EW"), "");
}

TEST(VocabularyLookup, CategoryGroups) {
    EXPECT_EQ(CategoryGroupName("TR;TV;LOC"), "train");
    // "ENV" decides between the two texture groups: this list satisfies "TX;ENV", the next one
    // does not.
    EXPECT_EQ(CategoryGroupName("TX;ENV;GRND"), "textureenv");
    EXPECT_EQ(CategoryGroupName("TX;NEV"), "texturenonenv");
    EXPECT_EQ(CategoryGroupName("BD;TR"), "building");   // first among equal priorities
    // Only the catch-all holds here, since its empty expression accepts any list, even the empty
    // one below.
    EXPECT_EQ(CategoryGroupName("ZZZ"), "misc");
    EXPECT_EQ(CategoryGroupName(""), "misc");
}

} // namespace
