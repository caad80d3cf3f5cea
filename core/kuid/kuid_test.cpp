#include "core/kuid/kuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

const KUID N = KUID::Null;

struct ParseCase {
    const char* text;
    KUID strict;
    KUID lenient;
};

// Every text in both modes; N is the null KUID.
const ParseCase kParseCases[] = {
    {"<kuid:1234:5678>", {1234, 5678, 0}, {1234, 5678, 0}},
    {"<KUID:1234:5678>", {1234, 5678, 0}, {1234, 5678, 0}},
    {"<kuid2:1:2:3>", {1, 2, 3}, {1, 2, 3}},
    {"<KUID2:1:2:3>", {1, 2, 3}, {1, 2, 3}},
    {"<kuid2:0:0:0>", {0, 0, 0}, {0, 0, 0}},
    {"<kuid2:-1:2:3>", N, N},
    {"<kuid:-1:2>", {-1, 2, 127}, {-1, 2, 127}},
    {"<kuid:-5:10>", {-5, 10, 127}, {-5, 10, 127}},
    {"<kuid2:1:2:128>", N, N},
    {"<kuid2:1:2:-1>", N, N},
    {"<kuid2:33554432:1:0>", N, N},
    // Only user ids the packed word carries survive.
    {"<kuid2:16777215:1:0>", {16777215, 1, 0}, {16777215, 1, 0}},
    {"<kuid2:16777216:1:0>", N, N},
    {"<kuid:16777216:1>", N, N},
    {"<kuid:-16777216:1>", {-16777216, 1, 127}, {-16777216, 1, 127}},
    {"<kuid:-16777217:1>", N, N},
    // Strict shapes; numbers a text does not supply keep their null values.
    {"<kuid:1:2", N, {1, 2, 0}},
    {"<kuid:1:2>trailing", {1, 2, 0}, {1, 2, 0}},
    {"<kuid:1:>", {1, -1, 0}, {1, -1, 0}},
    {"<kuid:1>", N, {1, -1, 0}},
    {"<kuid::5>", N, N},
    {"<kuid:--1:2>", N, N},
    {"<kuid:1:-2>", N, {1, -2, 0}},
    {"<kuid: 1:2>", N, {1, 2, 0}},
    {"<kuid2:1:2:3:4>", N, {1, 2, 3}},
    {"<kuid2:1:2>", N, {1, 2, 127}},
    // Keyword forms without the bracket.
    {"kuid:1:2", {1, 2, 0}, {1, 2, 0}},
    {"KUID:-3:4", {-3, 4, 127}, {-3, 4, 127}},
    {"kuid2:1:2:3", {1, 2, 3}, {1, 2, 3}},
    {"kuid2:1:2", {1, 2, 127}, {1, 2, 127}},
    {"kuid2:-1:2:127", N, N},
    {"kuid:1", N, {1, -1, 0}},
    {"kuid:x", N, N},
    {"kuid 1 2", N, N},
    // Bare numbers, lenient only.
    {"1:2", N, {1, 2, 0}},
    {"-4:2", N, {-4, 2, 127}},
    {"<1:2>", N, {1, 2, 0}},
    {"<1:2", N, {1, 2, 0}},
    {"<1:2>>", N, N},
    {"5", N, {-1, 5, 127}},
    {"-3", N, {-1, -3, 127}},
    {"1:2:3", N, N},
    {"", N, N},
    // Null forms.
    {"<NULL>", N, N},
    {"<null>", N, N},
    {"<nuxyz", N, N},
    {"NULLKUID", N, N},
    // Numbers outside int32, however long the digit run.
    {"<kuid:1:2147483647>", {1, 2147483647, 0}, {1, 2147483647, 0}},
    {"<kuid:1:2147483648>", N, N},
    {"<kuid:99999999999:1>", N, N},
    {"<kuid:1:99999999999999999999999999999999>", N, N},
    {"1:-2147483648", N, {1, INT32_MIN, 0}},
    {"1:-2147483649", N, N},
};

TEST(KuidParse, TableInBothModes) {
    for (const ParseCase& c : kParseCases) {
        EXPECT_EQ(KUID::Parse(c.text, true), c.strict) << "strict: " << c.text;
        EXPECT_EQ(KUID::Parse(c.text, false), c.lenient) << "lenient: " << c.text;
    }
    EXPECT_EQ(KUID::Parse(nullptr, true), N);
    EXPECT_EQ(KUID::Parse(nullptr, false), N);
}

TEST(KuidText, ThreeFormsWithTheShortFormRule) {
    struct Case {
        KUID k;
        const char *compact, *keyword, *tag;
        bool strictReadsBack;  // strict "<kuid2:" allows no minus sign
    } cases[] = {
        {{1234, 5678, 0}, "1234:5678", "kuid 1234 5678", "<kuid:1234:5678>", true},
        {{1234, 5678, 3}, "1234:5678:3", "kuid2 1234 5678 3", "<kuid2:1234:5678:3>", true},
        {{-5, 10, 127}, "-5:10", "kuid -5 10", "<kuid:-5:10>", true},
        {{-5, 10, 0}, "-5:10:0", "kuid2 -5 10 0", "<kuid2:-5:10:0>", false},
        {{7, -1, 127}, "7:-1:127", "kuid2 7 -1 127", "<kuid2:7:-1:127>", false},
        {N, "NULLKUID", "NULLKUID", "<NULL>", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.k.ToCompactText(), c.compact);
        EXPECT_EQ(c.k.ToKuidText(), c.keyword);
        EXPECT_EQ(c.k.ToTagText(), Vex::PString(c.tag));
        // The tag form reads back (unless strict refuses its minus); the others are not meant to.
        EXPECT_EQ(KUID::Parse(c.k.ToTagText().c_str(), true) == c.k, c.strictReadsBack) << c.tag;
    }
}

TEST(KuidPack, SignExtendsTwentyFiveBits) {
    EXPECT_EQ(KUID(-1, 7, 127).Pack(), 0xffffffffu);
    EXPECT_EQ(KUID::Unpack(0xffffffffu, 7), KUID(-1, 7, 127));
    EXPECT_EQ(KUID(1, 2, 3).Pack(), 0x06000001u);
    EXPECT_EQ(KUID::Unpack(0x06000001u, 2), KUID(1, 2, 3));
    for (const KUID& k : {KUID(16777215, 1, 0), KUID(-16777216, 1, 127), KUID(0, 0, 127), KUID(42, -9, 64)}) {
        EXPECT_EQ(KUID::Unpack(k.Pack(), k.contentId), k);
    }
    // Bit 24 is the sign: 0x1000000 comes back negative, which is why parsing refuses it.
    EXPECT_EQ(KUID(0x1000000, 5, 0).Pack(), 0x01000000u);
    EXPECT_EQ(KUID::Unpack(0x01000000u, 5), KUID(-16777216, 5, 0));
    EXPECT_EQ(KUID::Parse("<kuid:16777216:5>", false), N);
}

TEST(KuidStream, EightBytesContentIdFirst) {
    TBuffer s;
    const KUID a(1234, 5678, 3), b(-1, 7, 127), c(16777215, -1, 0);
    a.Write(s);
    b.Write(s);
    c.Write(s);
    ASSERT_EQ(s.GetBuffer()->Length(), 24u);
    const uint8_t expect[8] = {0x2E, 0x16, 0x00, 0x00, 0xD2, 0x04, 0x00, 0x06};
    EXPECT_EQ(0, std::memcmp(s.GetBuffer()->Data(), expect, 8));
    s.Seek(0, 0);
    EXPECT_EQ(KUID::Read(s), a);
    EXPECT_EQ(KUID::Read(s), b);
    EXPECT_EQ(KUID::Read(s), c);  // the last eight bytes of the stream
    EXPECT_EQ(s.GetError(), 0);
    EXPECT_EQ(KUID::Read(s), N);
    // Fewer than eight bytes left.
    s.Seek(17, 0);
    EXPECT_EQ(KUID::Read(s), N);
}

TEST(KuidOrder, UnsignedWordByWord) {
    // Negative words sort after positive ones.
    std::set<KUID> sorted = {KUID(-1, 0, 127), KUID(5, 0, 0), KUID(5, -1, 0), KUID(5, 2, 0), KUID(5, 2, 1)};
    std::vector<KUID> order(sorted.begin(), sorted.end());
    const std::vector<KUID> expect = {KUID(5, 0, 0), KUID(5, 2, 0), KUID(5, 2, 1), KUID(5, -1, 0), KUID(-1, 0, 127)};
    EXPECT_EQ(order, expect);
    EXPECT_FALSE(KUID(1, 2, 3) < KUID(1, 2, 3));
}

} // namespace
