/*
 * Checks ObsoleteMap through its public methods, its block format byte by byte, and the free
 * functions that resolve KUIDs through an installed index. Small numbers stand for KUIDs that
 * differ only in their second part, so chains can be written as pairs of integers. The block tests
 * build or cut raw byte strings and feed them back through a memory stream, which lets them cover
 * input that Write would not produce.
 */
#include "assetdb/tables/obsolete_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assetdb/records/test_index.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

KUID K(int n) { return KUID(100, n); }

std::vector<KUID> ToVector(const KUIDList& list) {
    std::vector<KUID> v;
    for (const KUID& k : list) v.push_back(k);
    return v;
}

std::string Bytes(TBuffer& b) {
    Vex::DynamicBuffer* d = b.GetBuffer();
    return std::string(reinterpret_cast<const char*>(d->Data()), static_cast<size_t>(d->Length()));
}

void Put32(std::string& s, uint32_t v) {
    // Lowest byte first, whatever the byte order of the machine running the test.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

void PutKuid(std::string& s, const KUID& k) {
    // Eight bytes per KUID: the content ID, then the packed remainder.
    Put32(s, static_cast<uint32_t>(k.contentId));
    Put32(s, k.Pack());
}

bool ReadFrom(ObsoleteMap& map, const std::string& bytes) {
    TBuffer b;
    b.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound before the map reads it.
    b.Seek(0, 0);
    return map.Read(b);
}

TEST(ObsoleteMap, AddFollowsChainsAndRefusesCycles) {
    struct Step { int obsolete, replacement; bool ok; };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::pair<int, int>> finals;   // (kuid, final replacement; 0 = none)
    };
    const Case cases[] = {
        {"chain repointed", {{1, 2, true}, {2, 3, true}}, {{1, 3}, {2, 3}, {3, 0}}},
        {"replacement resolved", {{1, 2, true}, {3, 1, true}}, {{3, 2}, {1, 2}}},
        {"cycle refused", {{1, 2, true}, {2, 1, false}}, {{1, 2}, {2, 0}}},
        {"long cycle refused", {{1, 2, true}, {2, 3, true}, {3, 1, false}}, {{1, 3}, {2, 3}, {3, 0}}},
        {"self refused", {{1, 1, false}}, {{1, 0}}},
        {"later entry wins", {{1, 2, true}, {1, 3, true}}, {{1, 3}}},
        {"many repointed", {{1, 5, true}, {2, 5, true}, {5, 6, true}}, {{1, 6}, {2, 6}, {5, 6}}},
    };
    for (const Case& c : cases) {
        ObsoleteMap map;
        // The outcome is checked at each step, and the finals only after the last one, so a
        // refused step must also have left the earlier records as they were.
        for (const Step& s : c.steps) EXPECT_EQ(map.Add(K(s.obsolete), K(s.replacement), K(s.replacement)), s.ok) << c.what;
        for (auto [kuid, final] : c.finals) {
            EXPECT_EQ(map.Lookup(K(kuid)), final ? K(final) : KUID::Null) << c.what << " " << kuid;
        }
    }
    ObsoleteMap map;
    EXPECT_FALSE(map.Add(KUID::Null, K(1), K(1)));
    EXPECT_FALSE(map.Add(K(1), KUID::Null, KUID::Null));
    EXPECT_EQ(map.Count(), 0);
}

TEST(ObsoleteMap, ListAndRemoveByEitherKey) {
    ObsoleteMap map;
    map.Add(K(1), K(5), K(5));
    map.Add(K(2), K(5), K(5));
    map.Add(K(5), K(6), K(6));
    map.Add(K(7), K(8), K(8));
    KUIDList list;
    map.ListByReplacement(list, K(6));
    // 2 stands before 1 in the group of 5; both move to 6 in that order, and the record for 5 is
    // then put in front of them.
    EXPECT_EQ(ToVector(list), (std::vector<KUID>{K(5), K(2), K(1)}));   // newest first

    map.RemoveByObsolete(K(2));
    EXPECT_EQ(map.Lookup(K(2)), KUID::Null);
    // Takes out the records of 5 and 1 together, which leaves only 7 -> 8.
    map.RemoveByReplacement(K(6));
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Lookup(K(7)), K(8));
    KUIDList none;
    map.ListByReplacement(none, K(6));
    EXPECT_TRUE(none.IsEmpty());
}

TEST(ObsoleteMap, BlockRoundTripKeepsDirectReplacements) {
    ObsoleteMap map;
    map.Add(K(1), K(2), K(2));
    map.Add(K(2), K(3), K(3));
    // Adds a negative number and a non-zero third part to the round trip.
    map.Add(KUID(-5, 9, 127), KUID(7, 7, 3), KUID(7, 7, 3));
    TBuffer out;
    map.Write(out);
    const std::string bytes = Bytes(out);
    // The format flag, three records of three 8-byte KUIDs, and the closing null KUID: 4 + 72 + 8
    // = 84 bytes.
    ASSERT_EQ(bytes.size(), 4u + 3 * 24 + 8);

    ObsoleteMap back;
    back.Add(K(40), K(41), K(41));   // replaced by the read
    ASSERT_TRUE(ReadFrom(back, bytes));
    EXPECT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Lookup(K(1)), K(3));
    EXPECT_EQ(back.Lookup(KUID(-5, 9, 127)), KUID(7, 7, 3));
    EXPECT_EQ(back.Lookup(K(40)), KUID::Null);
    // The final replacement of 1 is 3, but the direct one must still be 2 after reading.
    EXPECT_EQ(back.Records().FindRecord(K(1))->replacement, K(2));
    TBuffer again;
    back.Write(again);
    // Equal bytes also show that the record order of the first table survives reading and writing.
    EXPECT_EQ(Bytes(again), bytes);

    // Without the format flag a record has no direct KUID: it is the final one.
    std::string plain;
    Put32(plain, 0);
    // The final KUID comes before the obsolete one, so this record says that 8 is replaced by 9.
    PutKuid(plain, K(9));
    PutKuid(plain, K(8));
    PutKuid(plain, KUID::Null);
    ObsoleteMap old;
    ASSERT_TRUE(ReadFrom(old, plain));
    EXPECT_EQ(old.Records().FindRecord(K(8))->replacement, K(9));
}

TEST(ObsoleteMap, DamagedBlocksFailAndLeaveTheMapEmpty) {
    ObsoleteMap map;
    map.Add(K(1), K(2), K(2));
    map.Add(K(3), K(4), K(4));
    TBuffer out;
    map.Write(out);
    const std::string good = Bytes(out);
    // Every cut short of the terminator's end fails: no old values re-added for ever.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        ObsoleteMap back;
        EXPECT_FALSE(ReadFrom(back, good.substr(0, cut))) << cut;
        EXPECT_EQ(back.Count(), 0) << cut;
    }
    std::string self;
    Put32(self, 1);
    PutKuid(self, K(5));
    PutKuid(self, K(5));
    PutKuid(self, K(5));
    // With the terminator present, the failure can only come from Add refusing the record, not
    // from a short read.
    PutKuid(self, KUID::Null);
    ObsoleteMap back;
    EXPECT_FALSE(ReadFrom(back, self));
    // Drops the 8-byte terminator so that another record can follow. The two good records are
    // added before the bad one is met, so the zero count below shows that they were cleared again.
    std::string cycle = good.substr(0, good.size() - 8);
    PutKuid(cycle, K(1));   // 2 replaced by 1, which already leads to 2
    PutKuid(cycle, K(2));
    PutKuid(cycle, K(1));
    PutKuid(cycle, KUID::Null);
    EXPECT_FALSE(ReadFrom(back, cycle));
    EXPECT_EQ(back.Count(), 0);
}

TEST(ObsoleteMap, ResolveThroughTheIndexMaps) {
    // Must come before the TestIndex is created, to cover the path without a map.
    EXPECT_EQ(ResolveObsoletingKuid(K(1)), K(1));   // no index installed
    TestIndex index;
    index.obsolete.Add(K(1), K(2), K(2));
    index.obsolete.Add(K(3), K(2), K(2));
    index.replacements.Add(K(1), K(9), K(9));
    EXPECT_EQ(ResolveObsoletingKuid(K(1)), K(2));
    EXPECT_EQ(ResolveObsoletingKuid(K(2)), K(2));
    EXPECT_EQ(ResolveReplacementKuid(K(1)), K(9));
    EXPECT_EQ(ResolveReplacementKuid(K(2)), K(2));
    EXPECT_EQ(ResolveReplacementKuid(KUID::Null), KUID::Null);

    KUIDList links;
    // 3 is already in the output, so of the links 3, 1, 2, 1 only 1 and 2 are appended.
    links.PushBack(K(3));
    ListObsoleteLinks(K(1), links);
    EXPECT_EQ(ToVector(links), (std::vector<KUID>{K(3), K(1), K(2)}));
}

} // namespace
