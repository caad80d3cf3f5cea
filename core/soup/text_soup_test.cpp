/*
 * Compares the text form of chunk trees with expected results in both directions: the writer
 * against exact bytes, the reader against a one-line dump of the tree it builds. Written and Read
 * are the two directions, and Read starts outside UTF-8 so that the signature decides how texts
 * are taken. Further tests cover the length and depth limits, the stream position after a read,
 * and what a tree loses on its way out and back.
 */
#include "core/soup/text_soup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/soup/db_tags.h"
#include "core/streams/stream.h"
#include "core/soup/test_soup_dump.h"
#include "vex/base/buffer.h"

namespace {

const std::string kSig = "\xEF\xBB\xBF";

std::string Blanks(size_t n) { return std::string(n, ' '); }

std::string Written(const ACSChunkRef& tree) {
    TBuffer stream;
    WriteSoupText(tree, stream);
    const Vex::DynamicBuffer* b = stream.GetBuffer();
    return std::string(reinterpret_cast<const char*>(b->Data()), b->Length());
}

// Because utf8 is passed as false, bytes without kSig in front are re-coded from ANSI; a case that
// wants its bytes left alone has to prepend it.
ACSChunkRef Read(const std::string& bytes) {
    ACSChunkRef out;
    ReadTextSoupBytes(out, bytes.data(), bytes.size(), false);
    return out;
}

ACSChunkRef Value(ChunkKind kind, const std::string& bytes) {
    return CreateTagChunk(kind, MakeRawDataCopy(static_cast<int32_t>(bytes.size()), bytes.data()));
}

} // namespace

// Values line up whatever their depth: mesh has 4 blanks of indentation, 4 letters and 32 blanks,
// auto-create 4, 11 and 25. A container that follows a sibling gets a separating line carrying its
// own indentation, hence the two blanks before lod, while default, as a first child, gets none.
TEST(TextSoupWriter, NestedTreeGoldenBytes) {
    ACSChunkRef root;
    root.SetKUID("kuid", KUID(12, 34, 0));
    root.SetString("name", "My asset");
    ACSChunkRef meshes;
    ACSChunkRef mesh;
    mesh.SetString("mesh", "a.im");
    mesh.SetInt("auto-create", 1);
    meshes.SetChild("default", mesh);
    ACSChunkRef lod;
    meshes.SetChild("lod", lod);
    root.SetChild("mesh-table", meshes);
    root.SetFloat("Track Name", 2.5f);
    root->AddChild("raw", Value(kChunkRaw, "abc"));
    root->AddChild("second-text", Value(kChunkText2, "abc\0"));
    root.SetFloats("values", {1.0f, 2.0f});
    root.SetString("quote", "x\"y");
    // The E9 byte and the blank each become one underscore and X is lower-cased, giving caf__x;
    // the tab in the value is kept, because the replacement applies to names.
    root.SetString("caf\xE9 X", "two\tparts");
    root.SetKUID("none", KUID::Null);

    const std::string expected = kSig + "\r\n" +
        "kuid" + Blanks(36) + "<kuid:12:34>\r\n" +
        "name" + Blanks(36) + "\"My asset\"\r\n" +
        "\r\n" +
        "mesh-table\r\n" +
        "{\r\n" +
        "  default\r\n" +
        "  {\r\n" +
        "    mesh" + Blanks(32) + "\"a.im\"\r\n" +
        "    auto-create" + Blanks(25) + "1\r\n" +
        "  }\r\n" +
        "  \r\n" +
        "  lod\r\n" +
        "  {\r\n" +
        "  }\r\n" +
        "}\r\n" +
        "track_name" + Blanks(30) + "2.5\r\n" +
        "raw" + Blanks(37) + "\r\n" +
        "second-text" + Blanks(29) + "\r\n" +
        "values" + Blanks(34) + "1,2\r\n" +
        "quote" + Blanks(35) + "\"x'y\"\r\n" +
        "caf__x" + Blanks(34) + "\"two\tparts\"\r\n" +
        "none" + Blanks(36) + "<NULL>\r\n";
    EXPECT_EQ(Written(root), expected);

    // AppendSoupText and PrintSoup give the same bytes.
    std::string appended;
    AppendSoupText(root, appended);
    EXPECT_EQ(appended, expected);
    testing::internal::CaptureStdout();
    PrintSoup(root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected + "\n");
}

// The blanks after a name are 40 - 2 * depth - name length, but at least one, so that the name
// stays apart from its value. Depth 3 with 30 letters leaves 40 - 6 - 30 = 4; depth 2 with 40
// letters would give -4 and gets 1.
TEST(TextSoupWriter, ColumnRuleAndEmptyTrees) {
    struct Case {
        int depth;
        size_t nameLength;
        size_t blanks;
    };
    for (const Case& c : std::vector<Case>{{0, 4, 36}, {1, 4, 34}, {3, 30, 4}, {0, 38, 2}, {0, 39, 1}, {0, 45, 1}, {2, 40, 1}}) {
        ACSChunkRef root;
        ACSChunkRef inner = root.AsContainer();
        for (int d = 0; d < c.depth; ++d) {
            ACSChunkRef next;
            inner.SetChild("c", next);
            // SetChild has made next the container that now hangs in the tree, so what is set
            // through inner from here on shows up one level deeper under root.
            inner = next;
        }
        inner.SetInt(Vex::PString(std::string(c.nameLength, 'n')), 7);
        const std::string text = Written(root);
        const std::string entry = Blanks(2 * c.depth) + std::string(c.nameLength, 'n') + Blanks(c.blanks) + "7\r\n";
        // The leading line feed ties the match to the start of a line; without it, surplus
        // indentation would go unnoticed.
        EXPECT_NE(text.find("\n" + entry), std::string::npos) << c.depth << " " << c.nameLength;
    }
    // Names are cut at 1024 bytes.
    ACSChunkRef longName;
    longName.SetInt(Vex::PString(std::string(1500, 'x')), 1);
    EXPECT_EQ(Written(longName), kSig + "\r\n" + std::string(1024, 'x') + " 1\r\n");

    EXPECT_EQ(Written(ACSChunkRef()), "");
    EXPECT_EQ(Written(GetNullChunk()), "");
    // A container without children is still a tree, so it gets the signature and the first line
    // end, unlike the two cases above.
    EXPECT_EQ(Written(CreateTagChunk(kChunkContainer, {})), kSig + "\r\n");
}

// The dump marks a value with its kind: i for an integer, f for one or more floats, t for text, k
// for a KUID and e for a name without a value.
TEST(TextSoupReader, ValueClassesAndEdgeCases) {
    struct Case {
        std::string text;  // after the signature unless `ansi`
        std::string tree;
        bool ansi = false;
    };
    // Some results need a second look. 4294967297 is 2^32 + 1 and wraps to 1. A list of nothing
    // but commas leaves no entry, whereas a lone minus counts as 0. Two lower-case KUID forms in a
    // value make it text; with one, it is the KUID it starts with. LF CR is one line end and CR CR
    // two. A signature inside a container holds for that container alone: b keeps its E9 byte
    // while c, back outside, is re-coded.
    const std::vector<Case> cases = {
        // Numbers by their characters, never by trying a conversion.
        {"a 12", "{a=i:12}"},
        {"a -12\t \r\nb 3", "{a=i:-12;b=i:3}"},
        {"a\t\t12  ", "{a=i:12}"},
        {"a \"12\"", "{a=t:\"12\"}"},
        {"a 12x", "{a=t:\"12x\"}"},
        {"a 1.5", "{a=f:1.5}"},
        {"a -.5", "{a=f:-0.5}"},
        {"a 1.2.3", "{a=f:1.2}"},
        {"a 1 2", "{a=f:1,2}"},
        {"a 1,2", "{a=f:1,2}"},
        {"a 1, 2,,3 ", "{a=f:1,2,3}"},
        {"a 1,-,3", "{a=f:1,0,3}"},
        {"a -", "{a=i:0}"},
        {"a .", "{a=f:0}"},
        {"x 1\r\na ,,", "{x=i:1}"},
        {"a 4294967297", "{a=i:1}"},
        {"a 1e5", "{a=t:\"1e5\"}"},
        // Texts: quoted, unquoted with inner and trailing blanks, line ends and escapes.
        {"a hello world  ", "{a=t:\"hello world  \"}"},
        {"a say \"hi\"", "{a=t:\"say \"hi\"\"}"},
        {"a \"\"", "{a=t:\"\"}"},
        {"a \"x\ny\rz\n\rw\r\r\"", "{a=t:\"x\\r\\ny\\r\\nz\\r\\nw\\r\\n\\r\\n\"}"},
        {"a x\\ny", "{a=t:\"x\\r\\ny\"}"},
        {"a \"x\\ny\"", "{a=t:\"x\\\\ny\"}"},
        {"a \"open to the end", "{a=t:\"open to the end\"}"},
        {"a \"x\" b 2", "{a=t:\"x\";b=i:2}"},
        // KUIDs by their start and by counting the lower-case forms.
        {"a <kuid:1:2>", "{a=k:<kuid:1:2>}"},
        {"a \"<KUID2:1:2:3>\"", "{a=k:<kuid2:1:2:3>}"},
        {"a <NuLl>", "{a=k:<NULL>}"},
        {"a <kuid:1:2> and <kuid2:3:4:5>", "{a=t:\"<kuid:1:2> and <kuid2:3:4:5>\"}"},
        {"a <KUID:1:2> and <kuid:3:4>", "{a=k:<kuid:1:2>}"},
        {"a see <kuid:1:2>", "{a=t:\"see <kuid:1:2>\"}"},
        // Empty values and containers, with the look-ahead for "{" across blank lines.
        {"a", "{a=e}"},
        {"a\r\nb 1", "{a=e;b=i:1}"},
        {"a   \r\n\r\n  \t\r\n {\r\n b 1\r\n }\r\nc 2", "{a={b=i:1};c=i:2}"},
        {"a {}", "{a={}}"},
        {"a\r\n{\r\n}\r\n", "{a={}}"},
        {"a { b 1 }", "{a={b=t:\"1 \"}}"},
        {"a { b { c 1\r\n}}\r\nd 2", "{a={b={c=i:1}};d=i:2}"},
        {"a {\r\nb 1", "{a={b=i:1}}"},
        // Names: lower-cased, cut at 511 bytes.
        {"Track_Name 1", "{track_name=i:1}"},
        {std::string(600, 'N') + " 1\r\nb 2", "{" + std::string(511, 'n') + "=i:1;b=i:2}"},
        // A repeated name keeps its last value, after the children set in between.
        {"a 1\r\nb 2\r\na 3", "{b=i:2;a=i:3}"},
        // A stray "}" or a NUL ends the file; a NUL inside quotes only ends that text.
        {"a 1\r\n}\r\nb 2", "{a=i:1}"},
        {"a 1\r\n" + std::string(1, '\0') + "b 2", "{a=i:1}"},
        {"a x" + std::string(1, '\0') + "y\r\nb 2", "{a=t:\"x\"}"},
        {"a \"x" + std::string(1, '\0') + "y\"\r\nb 2", "{a=t:\"x\";b=i:2}"},
        {"a {\r\nb 1\r\n" + std::string(1, '\0') + "}\r\nc 2", "{a={b=i:1}}"},
        // Without the signature texts are ANSI and re-coded; with it they stay as they are.
        {"a \"caf\xE9\"", "{a=t:\"caf\\xC3\\xA9\"}", true},
        {"a \"caf\xE9\"", "{a=t:\"caf\\xE9\"}"},
        {"a \x81\x8D", "{a=t:\"\\xC2\\x81\\xC2\\x8D\"}", true},
        {"a {\xEF\xBB\xBF b \xE9\r\n}\r\nc \xE9", "{a={b=t:\"\\xE9\"};c=t:\"\\xC3\\xA9\"}", true},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.ansi ? c.text : kSig + c.text;
        EXPECT_EQ(DumpSoup(Read(bytes)), c.tree) << c.text;
    }
    // No entries at all: an empty reference.
    EXPECT_EQ(DumpSoup(Read("")), "none");
    EXPECT_EQ(DumpSoup(Read(kSig + "\r\n  \r\n")), "none");
}

TEST(TextSoupReader, ListsKeep255BytesAndNumbers31) {
    std::string list;
    for (int i = 0; i < 200; ++i) list += "1,";
    std::vector<float> values;
    EXPECT_TRUE(Read("a " + list).GetFloats("a", values));
    EXPECT_EQ(values.size(), 128u);  // "1," 127 times and one more "1" fill 255 bytes
    // Digits past the 31st are read and dropped.
    EXPECT_EQ(Read("a " + std::string(40, '1') + "\r\nb 2").GetFloat("b", 0), 2.0f);
    EXPECT_EQ(Read("a 1." + std::string(29, '0') + "55").GetFloat("a", 0), 1.0f);
}

TEST(TextSoupReader, DepthAbove256EndsTheRead) {
    auto nested = [](int levels) {
        std::string text = kSig + "first 1\r\n";
        for (int i = 0; i < levels; ++i) text += "c {\r\n";
        text += "leaf 1\r\n";
        for (int i = 0; i < levels; ++i) text += "}\r\n";
        return text + "last 2\r\n";
    };
    auto depthOfLeaf = [](ACSChunkRef tree) {
        int depth = 0;
        while (tree.GetContainer("c")) {
            tree = tree.GetContainer("c");
            ++depth;
        }
        return tree.HasChild("leaf") ? depth : -1;
    };
    // 256 levels equal kMaxTextSoupDepth and are still read in full, including what follows the
    // closing braces.
    ACSChunkRef full = Read(nested(256));
    EXPECT_EQ(depthOfLeaf(full), 256);
    EXPECT_EQ(full.GetInt("last", 0), 2);

    ACSChunkRef deep = Read(nested(100000));
    EXPECT_EQ(deep.GetInt("first", 0), 1);
    // Going too deep ends the whole read and not just that branch, so last is missing although it
    // stands at the top level.
    EXPECT_FALSE(deep.HasChild("last"));
    int depth = 0;
    // The containers down to the limit stay in the tree; the 257th is the one that ends the read.
    for (ACSChunkRef c = deep.GetContainer("c"); c; c = c.GetContainer("c")) ++depth;
    EXPECT_EQ(depth, 256);
}

TEST(TextSoupReader, StreamIsLeftWhereTheEntriesEnd) {
    const std::string bytes = kSig + "a 1\r\n}\r\nb 2";
    TBuffer stream;
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 0);
    ACSChunkRef out;
    out.SetInt("old", 1);
    ReadTextSoup(out, stream, false);
    EXPECT_EQ(DumpSoup(out), "{a=i:1}");
    // The 3 signature bytes and the 5 of the first line put the brace at offset 8. The reader has
    // to see it to stop there, and still has to leave it unread for whoever uses the stream next.
    EXPECT_EQ(stream.Tell(), static_cast<int32_t>(bytes.find('}')));
    uint8_t next = 0;
    EXPECT_EQ(stream.Read(&next, 1), 1);
    EXPECT_EQ(next, '}');
    // The read-ahead asked the buffer for far more bytes than it holds, and that must not count as
    // a short read.
    EXPECT_EQ(stream.GetError(), 0);
}

// Some values change on the way: 2.0 is written as 2 and returns as an integer, the text
// <kuid:1:2> returns as a KUID, double quotes return as single ones, raw bytes are lost and the
// integer list returns as floats. The text 12 stays a text because its quotes keep it from being
// read as a number.
TEST(TextSoupRoundTrip, WrittenTreesReadBackWithTheTextFormRules) {
    ACSChunkRef root;
    root.SetInt("count", -7);
    root.SetFloat("two", 2.0f);
    root.SetFloat("half", 0.5f);
    root.SetString("number-text", "12");
    root.SetString("lines", "a\r\nb");
    root.SetString("kuid-text", "<kuid:1:2>");
    root.SetString("quoted", "say \"hi\"");
    root.SetString("utf8", "caf\xC3\xA9");
    root.SetKUID("kuid", KUID(-3, 5, 127));
    root.SetKUID("kuid2", KUID(1, 2, 3));
    root->AddChild("raw", Value(kChunkRaw, "abc"));
    const int32_t pair[2] = {1, 2};
    root->AddChild("ints", CreateTagChunk(kChunkInts, MakeRawDataCopy(8, pair)));
    ACSChunkRef inner;
    inner.SetFloats("list", {1.0f, 2.5f});
    ACSChunkRef empty;
    inner.SetChild("empty", empty);
    root.SetChild("inner", inner);
    EXPECT_EQ(DumpSoup(Read(Written(root))),
              "{count=i:-7;two=i:2;half=f:0.5;number-text=t:\"12\";lines=t:\"a\\r\\nb\";kuid-text=k:<kuid:1:2>;"
              "quoted=t:\"say 'hi'\";utf8=t:\"caf\\xC3\\xA9\";kuid=k:<kuid:-3:5>;kuid2=k:<kuid2:1:2:3>;raw=e;ints=f:1,2;"
              "inner={list=f:1,2.5;empty={}}}");
    // What is read back writes the same bytes again.
    const std::string once = Written(Read(Written(root)));
    // The comparison starts at the second writing because the first differs: kuid-text is quoted
    // while it is a text and bare once it has been read as a KUID.
    EXPECT_EQ(Written(Read(once)), once);
}

TEST(TextSoupWriter, TextsStartingWithANulAreWrittenAsEmptyQuotes) {
    // The sizes are given explicitly because a string built from the bare literal would end before
    // its first NUL.
    for (const std::string& bytes : {std::string("\0", 1), std::string("\0abc", 4), std::string("\0\0", 2)}) {
        ACSChunkRef root = CreateTagChunk(kChunkContainer, {});
        root->AddChild("t", Value(kChunkText, bytes));
        EXPECT_EQ(Written(root), kSig + "\r\nt" + Blanks(39) + "\"\"\r\n");
        // Empty quotes read back as a text of no characters, which keeps it apart from the e of a
        // missing value.
        EXPECT_EQ(DumpSoup(Read(Written(root))), "{t=t:\"\"}");
    }
    // A text without bytes, and other kinds without a text form, still write nothing.
    ACSChunkRef root;
    root.SetString("e", "");
    root->AddChild("r", Value(kChunkRaw, std::string("\0", 1)));
    EXPECT_EQ(Written(root), kSig + "\r\ne" + Blanks(39) + "\r\nr" + Blanks(39) + "\r\n");
}
