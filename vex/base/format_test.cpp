#include "vex/base/format.h"

#include <gtest/gtest.h>

namespace {

using Vex::FormatChecked;
using Kind = Vex::FormatArg::Kind;

TEST(FormatChecked, MatchingConversionsAreFormatted) {
    EXPECT_EQ(FormatChecked("Tag '%s' in '%s' is missing", {"mesh", "kuid 1 2"}),
              "Tag 'mesh' in 'kuid 1 2' is missing");
    EXPECT_EQ(FormatChecked("%d faces, %5.2f%%, %g m", {1200, 12.5, 0.25f}),
              "1200 faces, 12.50%, 0.25 m");
    EXPECT_EQ(FormatChecked("[%-4s|%04d|%x|%u|%c]", {"ab", -7, 255, -1, 'Z'}),
              "[ab  |-007|ff|4294967295|Z]");
    EXPECT_EQ(FormatChecked("%lld %ld %hd", {int64_t(1) << 40, 5, 70000}),
              "1099511627776 5 4464");
    EXPECT_EQ(FormatChecked("%f", {3}), "3.000000");   // an integer may fill a float
    EXPECT_EQ(FormatChecked("%s", {static_cast<const char*>(nullptr)}), "(null)");
    EXPECT_EQ(FormatChecked("no conversions", {}), "no conversions");
}

TEST(FormatChecked, MismatchesAndUnknownConversionsArePrintedLiterally) {
    struct Case { const char* templ; std::initializer_list<Vex::FormatArg> args; const char* out; };
    const Case cases[] = {
        // Wrong kind: the conversion stays as written and its argument is used up.
        {"%d then %s", {"text", "second"}, "%d then second"},
        {"%s", {42}, "%s"},
        {"%d", {1.5}, "%d"},
        // Missing arguments; extra arguments are ignored.
        {"%s and %s", {"one"}, "one and %s"},
        {"%d", {1, 2, 3}, "1"},
        // Conversions that would read memory or write through a pointer never run.
        {"%n%p%*d", {1, 2, 3}, "%n%p%*d"},
        {"%ls %hs %#d %0s", {"a", "b", 1, "c"}, "%ls %hs %#d %0s"},
        // Fields beyond the limit, trailing and unknown conversions.
        {"%99999d!", {5}, "%99999d!"},
        {"%.99999f", {1.0}, "%.99999f"},
        {"100%", {}, "100%"},
        {"%q %y", {1}, "%q %y"},
        {"%%d", {1}, "%d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatChecked(c.templ, c.args.begin(), c.args.size()), c.out) << c.templ;
    }
}

TEST(FormatChecked, TemplateMatchesChecksKindsAndCount) {
    EXPECT_TRUE(Vex::TemplateMatches("%s: %d (%.1f)", {Kind::Text, Kind::Int, Kind::Float}));
    EXPECT_TRUE(Vex::TemplateMatches("%f", {Kind::Int}));
    EXPECT_TRUE(Vex::TemplateMatches("100%% done", {}));
    EXPECT_FALSE(Vex::TemplateMatches("%s %s", {Kind::Text}));
    EXPECT_FALSE(Vex::TemplateMatches("%s", {Kind::Text, Kind::Int}));
    EXPECT_FALSE(Vex::TemplateMatches("%d", {Kind::Text}));
    EXPECT_FALSE(Vex::TemplateMatches("%n", {Kind::Int}));
}

} // namespace
