/*
 * Checks the hash table of record pointers through its bucket numbers, the record order inside a
 * bucket and the walk across buckets. The expected positions are worked out from the bucket
 * formula, and a helper finds a second key for the same bucket, so that collisions are certain.
 * The records are locals of each test and the table holds only their addresses.
 */
#include "core/containers/kuid_hash_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Record {
    KUID kuid;
    int tag = 0;
};
using Table = KuidHashTable<Record, KuidMember<&Record::kuid>>;
using ObsoleteTable = KuidHashTable<ObsoleteMapRecord, KuidMember<&ObsoleteMapRecord::obsolete>>;

// A KUID other than `key` that falls into the same bucket of a 97-bucket table.
KUID Collider(const KUID& key) {
    // Content ids are tried upwards until one lands in the same bucket. For KUID(1, 2, 3) the hash
    // is 2 + 32c, and since 32 and 97 share no factor the bucket repeats only every 97 ids: c = 2
    // is the key itself, so the result is KUID(1, 99, 3), where 3170 % 97 = 66.
    for (int c = 0;; ++c) {
        KUID k(key.userId, c, key.version);
        if (k != key && Table::BucketOf(k, 97) == Table::BucketOf(key, 97)) return k;
    }
}

TEST(KuidHashTable, BucketFormulaIsUnsigned) {
    struct Case { KUID key; int32_t buckets; uint32_t bucket; };
    const Case cases[] = {
        {KUID(1, 2, 3), 97, 66},            // 1 ^ 64 ^ 3 = 66
        {KUID(-5, 10, 127), 97, 10},        // 0xFFFFFFFB ^ 0x140 ^ 0x7F, not a negative remainder
        {KUID(-5, 10, 127), 4093, 1988},
        {KUID(1234, 5678, 2), 4093, 404},
        {KUID::Null, 97, (0xFFFFFFFFu ^ 0xFFFFFFE0u ^ 127u) % 97},
    };
    // The static formula and the bucket that Insert really uses must agree. Signed arithmetic
    // would show up in the second case: 0xFFFFFEC4 is -316 as a signed number, and -316 % 97 is
    // -25, no valid index.
    for (const Case& c : cases) {
        EXPECT_EQ(Table::BucketOf(c.key, c.buckets), c.bucket) << c.key.ToCompactText();
        Table table(c.buckets);
        Record r{c.key};
        EXPECT_EQ(table.Insert(&r).BucketIndex(), static_cast<int32_t>(c.bucket));
        EXPECT_EQ(table.GetBucket(c.bucket).Size(), 1);
    }
}

TEST(KuidHashTable, PlainInsertKeepsOrderGroupedInsertPutsNewestFirst) {
    const KUID key(1, 2, 3);
    const KUID other = Collider(key);
    Record first{key, 1}, second{key, 2}, neighbour{other, 3};

    Table plain(Table::kSmallBucketCount);
    plain.Insert(&first);
    plain.Insert(&neighbour);
    plain.Insert(&second);
    EXPECT_EQ(plain.Count(), 3);
    // Find stops at the first equal key, so after plain inserts the oldest record wins, even with
    // a colliding neighbour standing between the two.
    EXPECT_EQ(plain.Find(key).Get(), &first);

    ObsoleteMapRecord a{key, KUID(9, 9), KUID(9, 9)};
    ObsoleteMapRecord b{other, KUID(8, 8), KUID(8, 8)};
    ObsoleteMapRecord c{key, KUID(7, 7), KUID(7, 7)};
    ObsoleteMapRecord d{key, KUID(6, 6), KUID(6, 6)};
    ObsoleteTable grouped(ObsoleteTable::kSmallBucketCount);
    for (ObsoleteMapRecord* r : {&a, &b, &c, &d}) grouped.InsertGrouped(r);
    std::vector<ObsoleteMapRecord*> bucket;
    for (ObsoleteMapRecord* r : grouped.GetBucket(66)) bucket.push_back(r);
    // The bucket grows as a, then a b, then c a b, then d c a b. The colliding key matches nothing
    // and goes to the back, so it cannot split the group.
    EXPECT_EQ(bucket, (std::vector<ObsoleteMapRecord*>{&d, &c, &a, &b}));

    // Collecting a key's records: Find, then Next while the key matches.
    std::vector<ObsoleteMapRecord*> found;
    for (auto it = grouped.Find(key); !it.IsEnd() && it->obsolete == key; it.Next()) {
        found.push_back(*it);
    }
    EXPECT_EQ(found, (std::vector<ObsoleteMapRecord*>{&d, &c, &a}));
    EXPECT_TRUE(grouped.Find(KUID(5, 5)).IsEnd());
}

TEST(KuidHashTable, WalkAndEraseGoBucketByBucket) {
    Table table(Table::kSmallBucketCount);
    // Buckets 3 (two records), 10 and 96 of 97.
    Record r3a{KUID(3, 0, 0)}, r3b{Collider(KUID(3, 0, 0))}, r10{KUID(10, 0, 0)}, r96{KUID(96, 0, 0)};
    for (Record* r : {&r96, &r10, &r3a, &r3b}) table.Insert(r);
    std::vector<Record*> order;
    for (Record* r : table) order.push_back(r);
    // Insertion order matters only within a bucket, so r96 comes last although it was inserted
    // first.
    EXPECT_EQ(order, (std::vector<Record*>{&r3a, &r3b, &r10, &r96}));
    EXPECT_EQ(table.SeekBucket(4).Get(), &r10);
    EXPECT_TRUE(table.SeekBucket(97).IsEnd());

    auto it = table.Erase(table.Find(r3a.kuid));   // the next record of the same bucket
    EXPECT_EQ(it.Get(), &r3b);
    it = table.Erase(it);                          // on to the next non-empty bucket
    EXPECT_EQ(it.Get(), &r10);
    it = table.Erase(table.Find(r96.kuid));        // the last bucket: the end
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(table.Count(), 1);

    // This record was erased above, so its bucket is empty and the count must stay at 1.
    EXPECT_FALSE(table.EraseRecord(&r96));
    EXPECT_TRUE(table.EraseRecord(&r10));
    EXPECT_EQ(table.Count(), 0);
    EXPECT_TRUE(table.Begin().IsEnd());

    table.Insert(&r3a);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_TRUE(table.Find(r3a.kuid).IsEnd());
}

} // namespace
