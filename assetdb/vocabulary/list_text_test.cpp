/*
 * Checks the list and expression functions against literal cases, so each row or line is a rule
 * the functions must keep. Three tests walk tables of one shared row type and print the failing
 * row's two texts, since a bare true or false would not tell which row broke. The append test is a
 * sequence: its first steps act on one string that carries over from line to line, so their order
 * matters.
 */
#include "assetdb/vocabulary/list_text.h"

#include <gtest/gtest.h>

namespace {

// One row serves three functions: the first text is an expression, an element or a set of
// substrings, and the second is the list or text searched.
struct MatchCase {
    const char* expression;
    const char* list;
    bool holds;
};

// In the first row "TR" is present and "CMP" absent, so the first alternative holds and "SY" is
// not needed. The bare "-" negates the false that an empty element gives.
TEST(ListText, MatchListExpressionCases) {
    const MatchCase cases[] = {
        {"TR;-CMP|SY", "TR;TV;LOC", true},
        {"TR;CMP", "TR;TV", false},
        {"", "TR;TV", true},
        {"", "", true},
        {"CMP|TV", "TR;TV", true},          // a later alternative holds
        {"CMP|LOC", "TR;TV", false},
        {"TR;;;TV", "TR;TV", true},          // runs of ";" are skipped
        {"T", "TR;TV", false},               // elements compare whole
        {"TRX", "TR;TV", false},
        {"tr", "TR;TV", false},              // case-sensitive
        {"-CMP", "TR;CMP", false},
        {"-CMP", "TR", true},
        {"-", "TR", true},                   // negated empty element
        {"SY", "TR;TV|SY", false},           // "|" ends the list
        {"TV", "TR;TV|SY", true},
        {"?EW", "?EW", true},                // "?" is an ordinary character
        {"?EW", "EW", false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(MatchListExpression(c.expression, c.list), c.holds) << c.expression << " on " << c.list;
    }
}

TEST(ListText, ListContainsElementCases) {
    const MatchCase cases[] = {
        // {element, list, contained}
        {"TV", "TR;TV", true},
        {"T", "TR;TV", false},
        {"TV;XX", "TR;TV", true},     // the element ends at ";"
        {"TV|XX", "TR;TV", true},     // and at "|"
        {"", "TR;TV", false},
        {"-", "TR;TV", true},
        {"|TV", "TR;TV", false},
        {"-|TV", "TR;TV", true},
        {"-TV", "TR;TV", false},
        {"SY", "TR|SY", false},
        {"TR", "TR|SY", true},
        {"", ";;", false},
        {"TV", ";;TV;", true},
    };
    for (const MatchCase& c : cases) {
        // The list is the first argument here but the second field of the row.
        EXPECT_EQ(ListContainsElement(c.list, c.expression), c.holds) << c.expression << " in " << c.list;
    }
}

// The empty cases go the other way from MatchListExpression: with no non-empty element to find, ""
// and ";;" give false.
TEST(ListText, ContainsAllSubstringsCases) {
    const MatchCase cases[] = {
        {"T", "TR;TV", true},
        {"R;V", "TR;TV", true},
        {"R;X", "TR;TV", false},
        {"X|V", "TR;TV", true},
        {"", "TR;TV", false},
        {";;", "TR;TV", false},
        {";R;", "TR;TV", true},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(ContainsAllSubstrings(c.expression, c.list), c.holds) << c.expression << " in " << c.list;
    }
}

TEST(ListText, NormaliseAndFirstElement) {
    // The comma and blank form one run, and so do the blank and "(", while the closing ")" leaves
    // the trailing ";".
    EXPECT_EQ(NormaliseListText("Steam, Diesel (UK)"), "steam;diesel;uk;");
    EXPECT_EQ(NormaliseListText("  \"A\"|\t'b'\r\nc"), "a;b;c");
    EXPECT_EQ(NormaliseListText(" ,() "), "");
    EXPECT_EQ(NormaliseListText("a;b"), "a;b");  // ";" is kept as it is
    // Only A-Z changes: the byte above the ASCII range passes through and the "Z" after it is
    // lowered.
    EXPECT_EQ(NormaliseListText("\xC4Z"), "\xC4z");

    EXPECT_EQ(FirstListElement("TR;TV"), "TR");
    EXPECT_EQ(FirstListElement("TR|TV"), "TR");
    EXPECT_EQ(FirstListElement(";TR"), "");
    EXPECT_EQ(FirstListElement("TR"), "TR");
}

TEST(ListText, AppendOperations) {
    Vex::String list;
    AppendFirstElement("TR;TV", list);
    EXPECT_EQ(list, "TR");
    AppendFirstElement("LOC|X", list);
    EXPECT_EQ(list, "TR;LOC");
    AppendFirstElement("", list);
    AppendFirstElement(";X", list);
    AppendFirstElement("|X", list);
    EXPECT_EQ(list, "TR;LOC");

    // The additions are compared with the reference, not with the target: "TV" is left out
    // although the target "A" lacks it.
    Vex::String target = "A";
    AppendMissingElements(&target, "TR;TV", "TV;X;;Y|Z");
    EXPECT_EQ(target, "A;X;Y");

    // The second "X" is dropped because the first has already joined the target, which is what
    // this form compares with.
    Vex::String merged;
    AppendMissingElements("TR;TV", &merged, "TV;X;X;TR;Y|Z");
    EXPECT_EQ(merged, "TR;TV;X;Y");

    // "#a" is already there in tagged form, but plain "b" does not count as "#b", so "#b" is
    // added.
    Vex::String tags;
    AppendMissingTags(tags, "#a;b", "a;b;c;c|d");
    EXPECT_EQ(tags, "#a;b;#b;#c");
    // The target is replaced by the empty source first, so the earlier tags vanish.
    AppendMissingTags(tags, "", "x");
    EXPECT_EQ(tags, "#x");
}

} // namespace
