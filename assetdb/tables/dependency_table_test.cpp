/*
 * Checks the dependency graph through its public calls: links in both directions, record bits,
 * dependents found through obsolete links, and blocks written, read back and damaged. Most changes
 * go to the process-wide table, with a TestIndex made first to supply the records and the obsolete
 * map that the table consults. Blocks are read back into separate local tables, so the two can be
 * compared node by node. Damaged blocks are either put together by hand or cut from a good one.
 */
#include "assetdb/tables/dependency_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assetdb/records/test_index.h"
#include "assetdb/tables/block_reader.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

KUID K(int n) { return KUID(200, n); }

KUIDList List(std::initializer_list<int> ns) {
    KUIDList list;
    for (int n : ns) list.PushBack(K(n));
    return list;
}

std::vector<KUID> ToVector(const KUIDList& list) {
    std::vector<KUID> v;
    for (const KUID& k : list) v.push_back(k);
    return v;
}

std::vector<KUID> Kuids(const QDBDependencyTable::NodeSet& set) {
    std::vector<KUID> v;
    for (const auto* node : set) v.push_back(node->kuid);
    return v;
}

std::string Bytes(TBuffer& b) {
    const Vex::DynamicBuffer* d = b.GetBuffer();
    return std::string(reinterpret_cast<const char*>(d->Data()), static_cast<size_t>(d->Length()));
}

bool ReadFrom(QDBDependencyTable& table, const std::string& bytes) {
    TBuffer b;
    b.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    b.Seek(0, 0);
    return table.ReadDependencyTable(b);
}

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// Content id first and then the packed word, the order in which BlockReader::ReadKuid takes them.
void PutKuid(std::string& s, const KUID& k) {
    Put32(s, static_cast<uint32_t>(k.contentId));
    Put32(s, k.Pack());
}

// Two bytes of version and four of count, so the first node starts at byte 6.
std::string Header(uint16_t version, uint32_t count) {
    std::string s{static_cast<char>(version), static_cast<char>(version >> 8)};
    Put32(s, count);
    return s;
}

// Both bits are wanted together, so the tests compare the masked value with this one; a mere
// non-zero test would pass with one bit set.
constexpr uint8_t kBothKnown = kStatusMissingKnown | kStatusFaultyKnown;

TEST(DependencyTable, ReplacingAListKeepsBothDirectionsInStep) {
    TestIndex index;
    QDBAssetRecord& p = index.Add(K(1));
    QDBAssetRecord& q = index.Add(K(2));
    QDBAssetRecord& r = index.Add(K(3));
    QDBDependencyTable& table = GetDependencyTable();

    table.SetAssetDependencies(K(1), List({2, 3}));
    EXPECT_TRUE(p.privilegeFlags.Test(kPrivRequiresOthers));
    EXPECT_FALSE(p.privilegeFlags.Test(kPrivRequiredByOthers));
    EXPECT_TRUE(q.privilegeFlags.Test(kPrivRequiredByOthers));
    EXPECT_EQ(q.statusFlags & kBothKnown, kBothKnown);   // Q requires nothing: both states known
    EXPECT_EQ(p.statusFlags & kBothKnown, 0);            // P's states still to be computed
    EXPECT_EQ(index.noted, kIndexChangedDependencyStates);

    // 2 is dropped and 3 stays. The back link in 2 has to go, while the one in 3 is taken out and
    // made again and must be there once.
    table.SetAssetDependencies(K(1), List({3}));
    EXPECT_EQ(Kuids(table.FindDependencyInfo(K(1))->requiresSet), std::vector<KUID>{K(3)});
    EXPECT_TRUE(table.FindDependencyInfo(K(2))->requiredBySet.empty());
    EXPECT_EQ(Kuids(table.FindDependencyInfo(K(3))->requiredBySet), std::vector<KUID>{K(1)});
    EXPECT_TRUE(q.privilegeFlags.Test(kPrivRequiredByOthers));   // a dropped dependency keeps its bits
    EXPECT_TRUE(r.privilegeFlags.Test(kPrivRequiredByOthers));

    // The list holds 3 already, so the asset's only requirement adds nothing to it.
    KUIDList deps = List({3});
    table.GetAssetDependencies(K(1), deps);
    EXPECT_EQ(ToVector(deps), std::vector<KUID>{K(3)});

    // Set by hand to give the next call a bit to clear: with nothing required, the missing bit
    // goes off and both known bits come on.
    p.statusFlags.Set(kStatusMissingDeps);
    table.SetAssetDependencies(K(1), KUIDList());
    EXPECT_FALSE(p.privilegeFlags.Test(kPrivRequiresOthers));
    EXPECT_EQ(p.statusFlags & (kBothKnown | kStatusMissingDeps | kStatusFaultyDeps), kBothKnown);
    EXPECT_FALSE(p.HasMissingDependencies());
    EXPECT_TRUE(table.FindDependencyInfo(K(3))->requiredBySet.empty());

    // A null asset is turned away before a node is made for it or for its dependency.
    table.SetAssetDependencies(KUID::Null, List({1}));
    EXPECT_EQ(table.FindDependencyInfo(KUID::Null), nullptr);
}

TEST(DependencyTable, DependentsAreCollectedOnceThroughObsoleteLinks) {
    TestIndex index;
    index.obsolete.Add(K(10), K(11), K(11));   // 11 replaces 10
    QDBDependencyTable& table = GetDependencyTable();
    // 1 requires both 10 and 11, so it turns up in two requiredBy sets and is still expected once.
    // 3 requires only the unlinked 12 and must not appear.
    table.SetAssetDependencies(K(1), List({10, 11}));
    table.SetAssetDependencies(K(2), List({11}));
    table.SetAssetDependencies(K(3), List({12}));

    // The link works from either end: the old KUID and its replacement give the same dependents.
    for (int start : {10, 11}) {
        KUIDList out;
        table.CollectDependents(K(start), out);
        EXPECT_EQ(ToVector(out), (std::vector<KUID>{K(1), K(2)})) << start;
    }
    // What the caller put in stays in front, and of the dependents 1 and 2 only 1 is added behind
    // it.
    KUIDList out = List({2});
    table.CollectDependents(K(11), out);
    EXPECT_EQ(ToVector(out), (std::vector<KUID>{K(2), K(1)}));
    KUIDList none;
    table.CollectDependents(KUID::Null, none);
    table.CollectDependents(K(99), none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(DependencyTable, BlockRoundTrip) {
    TestIndex index;
    QDBDependencyTable& table = GetDependencyTable();
    // 1 and 2 require each other, and the third asset has a negative user id. 3 requires nothing
    // but has a node because others require it, which makes four nodes in all.
    table.SetAssetDependencies(K(1), List({2, 3}));
    table.SetAssetDependencies(K(2), List({3, 1}));
    table.SetAssetDependencies(KUID(-3, 5, 127), List({3}));
    TBuffer out;
    table.WriteDependencyTable(out);
    const std::string bytes = Bytes(out);

    QDBDependencyTable back;
    ASSERT_TRUE(ReadFrom(back, bytes));
    EXPECT_EQ(back.Count(), 4);
    table.ForEachNode([&](QDBDependencyTable::DependencyInfo* node) {
        const auto* mirror = back.FindDependencyInfo(node->kuid);
        ASSERT_NE(mirror, nullptr);
        EXPECT_EQ(Kuids(mirror->requiresSet), Kuids(node->requiresSet));
        EXPECT_EQ(Kuids(mirror->requiredBySet), Kuids(node->requiredBySet));
    });
    // Equal bytes also prove that the order of the nodes survived, which the look-ups by KUID
    // above do not show.
    TBuffer again;
    back.WriteDependencyTable(again);
    EXPECT_EQ(Bytes(again), bytes);

    // A block without nodes is valid, and reading it still removes the four nodes held before.
    EXPECT_TRUE(ReadFrom(back, Header(1, 0)));
    EXPECT_EQ(back.Count(), 0);
}

TEST(DependencyTable, AGrownTableWritesInTheOrderOfItsFirstSize) {
    TestIndex index;
    QDBDependencyTable& table = GetDependencyTable();
    constexpr int kNodes = 40000;   // well past two nodes a bucket of 8191
    // Even content ids are the assets and odd ones what they require. The table grows at 16382
    // nodes and again at 32766, so it ends with 32767 buckets.
    for (int i = 0; i < kNodes; i += 2) table.SetAssetDependencies(KUID(i % 13, i, i % 3), List({i + 1}));
    ASSERT_EQ(table.Count(), kNodes);
    EXPECT_GT(table.BucketCount(), QDBDependencyTable::kBuckets);
    for (int i = 0; i < kNodes; i += 2) ASSERT_NE(table.FindDependencyInfo(K(i + 1)), nullptr) << i;

    // The walk of a table that kept 8191 buckets.
    Utils::HashTable reference(QDBDependencyTable::kBuckets);
    // A node has a single next link, already in use by the real table, so the reference table gets
    // nodes of its own with the same KUIDs.
    std::vector<std::unique_ptr<QDBDependencyTable::DependencyInfoBase>> probes;
    table.ForEachNode([&](QDBDependencyTable::DependencyInfo* node) {
        probes.push_back(std::make_unique<QDBDependencyTable::DependencyInfoBase>(node->kuid));
        reference.Insert(probes.back().get());
    });
    std::vector<KUID> expected;
    Utils::HashTable::Iterator it;
    for (bool ok = reference.Begin(it); ok; ok = reference.Next(it)) {
        expected.push_back(static_cast<QDBDependencyTable::DependencyInfoBase*>(it.Node())->kuid);
    }
    // Gives up the buckets only. The nodes belong to probes, which deletes them when the test
    // ends.
    reference.Free();

    TBuffer out;
    table.WriteDependencyTable(out);
    out.Seek(0, 0);
    BlockReader in(out);
    uint16_t version = 0;
    uint32_t count = 0;
    ASSERT_TRUE(in.ReadU16(version) && in.ReadU32(count));
    ASSERT_EQ(count, static_cast<uint32_t>(kNodes));
    std::vector<KUID> written;
    for (uint32_t i = 0; i < count; ++i) {
        KUID kuid, other;
        uint32_t n = 0;
        ASSERT_TRUE(in.ReadKuid(kuid));
        written.push_back(kuid);
        // Each node is followed by its requires set and its requiredBy set. Their entries are read
        // only to reach the next node, as just the node order is compared.
        for (int set = 0; set < 2; ++set) {
            ASSERT_TRUE(in.ReadU32(n));
            for (uint32_t j = 0; j < n; ++j) ASSERT_TRUE(in.ReadKuid(other));
        }
    }
    // Nothing left over means that the counts account for the whole block.
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_TRUE(written == expected);

    table.DeleteAll();
    EXPECT_EQ(table.BucketCount(), QDBDependencyTable::kBuckets);
}

TEST(DependencyTable, DamagedBlocksFailAndLeaveTheTableEmpty) {
    TestIndex index;
    QDBDependencyTable& table = GetDependencyTable();
    table.SetAssetDependencies(K(1), List({2, 3}));
    TBuffer out;
    table.WriteDependencyTable(out);
    const std::string good = Bytes(out);

    // 1 requires 2, but 2 does not list 1 as requiring it.
    std::string oneWay = Header(1, 2);
    // 1 has one requires entry and no requiredBy entry, and both sets of 2 are empty. The block is
    // 6 + 24 + 16 bytes long and every count fits it, so only the mirror check can refuse it.
    PutKuid(oneWay, K(1));
    Put32(oneWay, 1);
    PutKuid(oneWay, K(2));
    Put32(oneWay, 0);
    PutKuid(oneWay, K(2));
    Put32(oneWay, 0);
    Put32(oneWay, 0);
    std::string hugeSet = Header(1, 1);
    PutKuid(hugeSet, K(1));
    Put32(hugeSet, 0x20000000);

    struct Case { const char* what; std::string bytes; };
    std::vector<Case> cases = {
        {"version 2", Header(2, 0)},
        {"version 0", Header(0, 0)},
        {"node count beyond the bytes", Header(1, 0xFFFFFFFF)},
        {"set count beyond the bytes", hugeSet},
        {"one-way link", oneWay},
    };
    // Every shorter start of the good block must fail, from no bytes at all to one byte too few.
    // With three nodes of 16 bytes and four set entries of 8 after the 6 header bytes, that makes
    // 86 cuts.
    for (size_t cut = 0; cut < good.size(); ++cut) cases.push_back({"cut", good.substr(0, cut)});
    for (const Case& c : cases) {
        QDBDependencyTable back;
        // Each case starts from a filled table, so a count of 0 shows that the failed read emptied
        // it.
        ASSERT_TRUE(ReadFrom(back, good));
        EXPECT_FALSE(ReadFrom(back, c.bytes)) << c.what << " " << c.bytes.size();
        EXPECT_EQ(back.Count(), 0) << c.what << " " << c.bytes.size();
    }
}

} // namespace
