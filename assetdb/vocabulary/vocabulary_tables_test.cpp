/*
 * Pins the size of each constant table and selected rows by index. The look-ups depend on row
 * order, so inserting, removing or moving a row has to be matched here by new counts and indices.
 * The size checks are assertions that end the test on failure, which keeps the fixed indices after
 * them from reading past a shorter table.
 */
#include "assetdb/vocabulary/vocabulary_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives back the two letters from the low bytes and ignores the upper half, which the region test
// checks separately.
std::string CodeText(uint32_t code) {
    return {static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
}

TEST(VocabularyTables, RegionRows) {
    const auto regions = RegionTable();
    ASSERT_EQ(regions.size(), 264u);
    EXPECT_EQ(regions[0].code, 0x20204144u);  // blanks above the two letters "AD"
    EXPECT_STREQ(regions[0].name, "Andorra");
    // Rows 0 to 243 are the countries, 244 is Generic, and 245 to 263 are the 19 further names,
    // 264 in all.
    EXPECT_EQ(CodeText(regions[243].code), "ZW");
    EXPECT_STREQ(regions[243].name, "Zimbabwe");
    EXPECT_EQ(CodeText(regions[244].code), "00");
    EXPECT_STREQ(regions[244].name, "Generic");
    EXPECT_EQ(CodeText(regions[245].code), "US");
    EXPECT_STREQ(regions[245].name, "USA");
    EXPECT_EQ(CodeText(regions[263].code), "ES");
    EXPECT_STREQ(regions[263].name, "ESP");
    // The codes that sit out of alphabetical order among the countries.
    EXPECT_EQ(CodeText(regions[37].code), "CF");
    EXPECT_EQ(CodeText(regions[38].code), "CD");
    EXPECT_EQ(CodeText(regions[2].code), "AF");
    // IsRegionCode compares whole values built with these two blanks, so a row without them could
    // not be found by its code.
    for (const RegionRow& row : regions) EXPECT_EQ(row.code >> 16, 0x2020u) << row.name;
}

TEST(VocabularyTables, LegacyCategoryRows) {
    const auto rows = LegacyCategoryTable();
    ASSERT_EQ(rows.size(), 162u);
    EXPECT_STREQ(rows[0].legacyCode, "AA");
    EXPECT_STREQ(rows[0].kind, "traincar");
    EXPECT_STREQ(rows[0].categoryClass, "TR;TV;LOC;ELEC");
    EXPECT_STREQ(rows[161].legacyCode, "ZY");
    EXPECT_STREQ(rows[161].kind, "colorbarn-skin");
    EXPECT_STREQ(rows[161].categoryClass, "PSS");
    // Codes listed twice: the earlier row is the one a look-up finds.
    EXPECT_STREQ(rows[8].legacyCode, "AS");
    EXPECT_STREQ(rows[8].categoryClass, "TR;TV;TDR");
    EXPECT_STREQ(rows[9].legacyCode, "AS");
    EXPECT_STREQ(rows[9].categoryClass, "TR;TV;LOC;STEM");
    // The empty kind lets this row answer for whichever kind is asked.
    EXPECT_STREQ(rows[27].legacyCode, "FT");
    EXPECT_STREQ(rows[27].kind, "");
}

TEST(VocabularyTables, KindAndGroupRows) {
    const auto kinds = KindClassTable();
    ASSERT_EQ(kinds.size(), 53u);
    EXPECT_STREQ(kinds[0].kind, "fixedtrack");
    EXPECT_STREQ(kinds[0].typeExpression, "");
    EXPECT_STREQ(kinds[52].kind, "tracksound");
    EXPECT_STREQ(kinds[52].categoryClass, "CMP;TSND;SD");
    // The bridge rows run from the most specific type expression to the catch-all.
    const char* bridgeTypes[] = {"road;tunnels", "road", "bridges", "tunnels", "track", "rails", ""};
    // The seven bridge rows follow the single row 0, hence the offset of one. Were the row with
    // the empty expression to move up, it would hide the bridge rows after it.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(kinds[1 + i].kind, "bridge");
        EXPECT_STREQ(kinds[1 + i].typeExpression, bridgeTypes[i]);
    }
    // A list that satisfies this class also satisfies plain "TO", so an earlier row with that
    // class takes it in a look-up by class.
    EXPECT_STREQ(kinds[20].categoryClass, "TO;?WS");

    const auto groups = CategoryGroupTable();
    ASSERT_EQ(groups.size(), 26u);
    EXPECT_STREQ(groups[0].classExpression, "PST");
    EXPECT_STREQ(groups[0].groupName, "colorbarntemplate");
    // A list with both elements also satisfies the "TX" row below, so at equal priority this row
    // has to stand first.
    EXPECT_STREQ(groups[13].classExpression, "TX;ENV");
    EXPECT_EQ(groups[13].priority, 1);
    EXPECT_STREQ(groups[14].classExpression, "TX");
    EXPECT_STREQ(groups[24].classExpression, "MS");
    // The empty expression holds for every list, and the priority of -1 makes this row yield to a
    // matching row of priority 0 or more.
    EXPECT_STREQ(groups[25].classExpression, "");
    EXPECT_STREQ(groups[25].groupName, "misc");
    EXPECT_EQ(groups[25].priority, -1);
}

} // namespace
