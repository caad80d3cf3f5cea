/*
 * Feeds literal texts to the configuration parser and reads the resulting trees back through the
 * typed getters. Further tests compare result codes and error lines for bad texts and probe the
 * depth, line length and end-of-text limits from both sides. Tests share no parser; the one thing
 * they could disturb for each other is the log's test sink, which the test that sets it also
 * resets.
 */
#include "vex/base/config.h"

#include <gtest/gtest.h>

#include <string>

#include "vex/base/log.h"

namespace Vex {
namespace {

TEST(ConfigParser, ReadsTheItemTree) {
    ConfigParser parser;
    // Covers both places for a "{", a comment after a value, a "}" that ends a line with an item
    // on it, and an empty block.
    ASSERT_EQ(parser.ParseText("# header comment\n"
                               "version 1.5\n"
                               "mesh 0 { name \"near part.im\"  # trailing comment\n"
                               "  animated 1 }\n"
                               "mesh far\n"
                               "{\n"
                               "  name far.im\n"
                               "}\n"
                               "offset -2.5 single\n"
                               "mesh 25.5 { }\n"),
              ConfigParser::kOk);
    EXPECT_FLOAT_EQ(parser.GetVersion(), 1.5f);
    const ConfigData& root = parser.GetRoot();
    // The version, three meshes, "offset" and "single"; items inside blocks are not counted at
    // this level.
    ASSERT_EQ(root.GetChildren().size(), 6u);

    const ConfigData* first = root.GetChild("mesh");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetValue(), "0");
    EXPECT_EQ(first->GetChildText("name"), "near part.im");
    EXPECT_EQ(first->GetChildInt("animated"), 1);

    // The search goes by name, so following the links from the first mesh visits the meshes alone,
    // in text order.
    const ConfigData* second = first->GetNextSibling();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetValue(), "far");
    EXPECT_EQ(second->GetChildText("name"), "far.im");  // "{" on its own line opens "mesh far"

    const ConfigData* third = second->GetNextSibling();
    ASSERT_NE(third, nullptr);
    EXPECT_FLOAT_EQ(third->GetFloat(), 25.5f);
    EXPECT_TRUE(third->GetChildren().empty());
    EXPECT_EQ(third->GetNextSibling(), nullptr);

    EXPECT_FLOAT_EQ(root.GetChildFloat("offset"), -2.5f);
    ASSERT_NE(root.GetChild("single"), nullptr);  // a third word on a line starts an item
    EXPECT_EQ(root.GetChild("single")->GetValue(), "");
    EXPECT_EQ(root.GetChild("missing"), nullptr);
    EXPECT_EQ(root.GetChildText("missing", "dflt"), "dflt");
}

TEST(ConfigParser, ValueGettersReadWholeValuesOrGiveTheFallback) {
    ConfigParser parser;
    ASSERT_EQ(parser.ParseText("version 1\n"
                               "i 42\nneg -7\nbad 4x\nbig 99999999999\n"
                               "f 0.25\nnotf 1.2.3\n"
                               "v 1,-2.5,3e1\nshort 1,2\nlong 1,2,3,4\nhole 1,,3\n"),
              ConfigParser::kOk);
    const ConfigData& r = parser.GetRoot();
    EXPECT_EQ(r.GetChildInt("i"), 42);
    EXPECT_EQ(r.GetChildInt("neg"), -7);
    // -1 differs from the default fallback of 0, so the result shows that the given fallback was
    // used.
    EXPECT_EQ(r.GetChildInt("bad", -1), -1);
    EXPECT_EQ(r.GetChildInt("big", -1), -1);
    EXPECT_FLOAT_EQ(r.GetChildFloat("f"), 0.25f);
    EXPECT_FLOAT_EQ(r.GetChildFloat("notf", 9.0f), 9.0f);
    const Vector3 v = r.GetChild("v")->GetVector();
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, -2.5f);
    EXPECT_FLOAT_EQ(v.z, 30.0f);
    // "short" lacks its second comma, "long" leaves "3,4" for the last part and "hole" has an
    // empty middle. In each text the first number reads well as 1, so an x of 7 proves that no
    // partly read vector is returned.
    for (const char* name : {"short", "long", "hole"}) {
        EXPECT_FLOAT_EQ(r.GetChild(name)->GetVector({7, 7, 7}).x, 7.0f) << name;
    }
}

TEST(ConfigParser, ResultCodesForBadTexts) {
    struct Case {
        const char* text;
        int32_t result;
        uint32_t line;
    };
    const Case cases[] = {
        {"", ConfigParser::kSyntaxError, 1},
        {"# only a comment\n", ConfigParser::kSyntaxError, 1},
        {"mesh 0\nversion 1\n", ConfigParser::kSyntaxError, 1},
        {"version\n", ConfigParser::kSyntaxError, 1},
        {"version one\n", ConfigParser::kSyntaxError, 1},
        {"version 1 { a b }\n", ConfigParser::kSyntaxError, 1},
        {"version 1\nmesh 0 {\n name a\n", ConfigParser::kSyntaxError, 3},
        {"version 1\n}\n", ConfigParser::kSyntaxError, 2},
        {"version 1\n{\n", ConfigParser::kSyntaxError, 2},
        {"version 1\na {\n}\n{\n}\n", ConfigParser::kSyntaxError, 4},
        {"version 1\n\nname \"open\nx\"\n", ConfigParser::kSyntaxError, 3},
        {"version 1\n\"quoted\" name\n", ConfigParser::kSyntaxError, 2},
        {"version 2\n", ConfigParser::kUnsupportedVersion, 0},
        {"version -1\n", ConfigParser::kUnsupportedVersion, 0},
        {"version 1.999\n", ConfigParser::kOk, 0},
        {"version 0\n", ConfigParser::kOk, 0},
    };
    std::string logged;
    // The sink holds a reference to the local string and keeps only the latest line.
    Log::SetTestSink([&](std::string_view line) { logged.assign(line); });
    for (const Case& c : cases) {
        ConfigParser parser;
        // Without this, a message from an earlier case could satisfy the search below.
        logged.clear();
        EXPECT_EQ(parser.ParseText(c.text), c.result) << c.text;
        EXPECT_EQ(parser.GetErrorLine(), c.line) << c.text;
        if (c.result == ConfigParser::kSyntaxError) {
            EXPECT_NE(logged.find("line " + std::to_string(c.line)), std::string::npos) << logged;
        }
    }
    // Must run before the captured string goes out of scope, or later log output would write to a
    // dead object.
    Log::SetTestSink({});
}

TEST(ConfigParser, LimitsDepthAndLineLength) {
    std::string deep = "version 1\n";
    // All 256 openings stand on one line of under 1 KiB, so the line limit plays no part and depth
    // alone decides.
    for (uint32_t i = 0; i < ConfigParser::kMaxDepth; ++i) deep += "a {";
    std::string closing(ConfigParser::kMaxDepth, '}');
    ConfigParser parser;
    EXPECT_EQ(parser.ParseText(deep + closing), ConfigParser::kOk);
    // One block more: the 257th "{" is refused, so the closing braces are never reached.
    EXPECT_EQ(parser.ParseText(deep + "a {" + closing + "}"), ConfigParser::kSyntaxError);

    // One byte over the limit. The word is read in one step, so the text without a newline is
    // caught by the check after the loop and the one with a newline by the check at that newline.
    // Dropping one byte gives exactly 65536, which passes.
    const std::string longLine(ConfigParser::kMaxLineBytes + 1, 'x');
    EXPECT_EQ(parser.ParseText("version 1\n" + longLine), ConfigParser::kSyntaxError);
    EXPECT_EQ(parser.ParseText("version 1\n" + longLine + "\n"), ConfigParser::kSyntaxError);
    EXPECT_EQ(parser.ParseText("version 1\n" + longLine.substr(1) + "\n"), ConfigParser::kOk);
}

TEST(ConfigParser, NeverReadsPastTheGivenText) {
    // The view ends inside a word and inside a quoted text; the bytes after it are not read.
    const std::string buffer = "version 1\nname abc\"def\"";
    ConfigParser parser;
    // The first 18 bytes end right after "abc", with the quote as the next byte in the buffer.
    ASSERT_EQ(parser.ParseText(std::string_view(buffer).substr(0, 18)), ConfigParser::kOk);
    EXPECT_EQ(parser.GetRoot().GetChildText("name"), "abc");
    // 22 bytes end after "def", just before the closing quote, so the quoted text counts as
    // unclosed although the buffer does hold its end.
    EXPECT_EQ(parser.ParseText(std::string_view(buffer).substr(0, 22)), ConfigParser::kSyntaxError);
}

TEST(ConfigParser, MissingFileCannotBeOpened) {
    ConfigParser parser;
    // The result comes from the failed open, before any text is parsed.
    EXPECT_EQ(parser.ParseFile("/nonexistent/folder/file.lm.txt"), ConfigParser::kCannotOpen);
}

} // namespace
} // namespace Vex
