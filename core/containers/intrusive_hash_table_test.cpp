/*
 * Exercises the hash table with int-keyed nodes whose bucket can be worked out by hand. Node
 * counts its Compare calls and reports its destruction, which shows how far a search went and
 * which nodes the table deleted. Walk turns the order given by Begin and Next into a list of keys.
 */
#include "core/containers/intrusive_hash_table.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// A node keyed by an int; its hash is the key divided by 100, so keys 0-99 share bucket 0 of
// any table, 100-199 hash to 1, and so on.
struct Node : Utils::IHashNode {
    explicit Node(int k, int* deleted = nullptr) : key(k), deletedCount(deleted) {}
    ~Node() override {
        if (deletedCount) ++*deletedCount;
    }
    uint32_t Hash() const override { return static_cast<uint32_t>(key / 100); }
    int32_t Compare(const IHashNode& other) const override {
        // Insert and Find call Compare on the new node or the probe, not on the chained ones, so a
        // probe's counter gives the length of its search.
        ++compares;
        const int o = static_cast<const Node&>(other).key;
        return key < o ? -1 : key > o ? 1 : 0;
    }
    int key;
    int* deletedCount;
    mutable int compares = 0;
};

std::vector<int> Walk(Utils::HashTable& table) {
    std::vector<int> keys;
    Utils::HashTable::Iterator it;
    for (bool ok = table.Begin(it); ok; ok = table.Next(it)) {
        keys.push_back(static_cast<Node*>(it.Node())->key);
    }
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(it.bucket, -1);
    return keys;
}

TEST(IntrusiveHashTable, ChainsStaySortedAndRefuseEqualKeys) {
    Utils::HashTable table(7);
    // The table keeps the nodes' addresses, and a deque does not move its elements when it grows
    // at the end.
    std::deque<Node> nodes;
    for (int k : {50, 10, 250, 90, 30, 120, 701}) nodes.emplace_back(k);
    for (Node& n : nodes) EXPECT_TRUE(table.Insert(&n));
    Node duplicate(30);
    EXPECT_FALSE(table.Insert(&duplicate));
    EXPECT_EQ(duplicate.next, nullptr);
    EXPECT_EQ(table.Count(), 7);
    // Bucket 0 holds 10..90 and 701 (701 / 100 = 7, 7 mod 7 = 0), in Compare order.
    EXPECT_EQ(Walk(table), (std::vector<int>{10, 30, 50, 90, 701, 120, 250}));
    EXPECT_FALSE(table.Insert(nullptr));
}

TEST(IntrusiveHashTable, FindStopsAtTheFirstLargerKey) {
    Utils::HashTable table(7);
    std::deque<Node> nodes;
    for (int k : {90, 70, 50, 30}) nodes.emplace_back(k);   // descending: each goes to the front
    for (Node& n : nodes) table.Insert(&n);

    struct Case { int key; bool found; int compares; };
    // The chain is 30, 50, 70, 90. Looking for 60 passes 30 and 50 and stops at 70, three
    // compares; 95 sorts after all four and runs to the end.
    const Case cases[] = {{10, false, 1}, {30, true, 1}, {60, false, 3}, {90, true, 4}, {95, false, 4}};
    for (const Case& c : cases) {
        Node probe(c.key);
        Utils::HashTable::Iterator it;
        EXPECT_EQ(table.Find(probe, it), c.found) << c.key;
        EXPECT_EQ(probe.compares, c.compares) << c.key;
        if (c.found) {
            EXPECT_EQ(static_cast<Node*>(it.Node())->key, c.key);
            EXPECT_EQ(it.bucket, 0);
        } else {
            EXPECT_TRUE(it.IsEnd());
        }
    }
}

TEST(IntrusiveHashTable, EmptyFreedAndDeletedTables) {
    Utils::HashTable table(5);
    Utils::HashTable::Iterator it;
    EXPECT_FALSE(table.Begin(it));
    EXPECT_EQ(it.bucket, -1);

    Node a(1), b(2);
    ASSERT_TRUE(table.Insert(&a));
    table.Free();
    EXPECT_EQ(table.BucketCount(), 0);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_FALSE(table.Insert(&b));       // no buckets: refused, not a division by zero
    EXPECT_FALSE(table.Find(a, it));
    EXPECT_FALSE(table.Begin(it));

    ASSERT_TRUE(table.SetBuckets(3));     // the owner supplies a new bucket array
    EXPECT_FALSE(table.SetBuckets(3));
    EXPECT_TRUE(table.Insert(&b));
    EXPECT_EQ(Walk(table), std::vector<int>{2});
    // Takes b out of the table before DeleteNodes runs, as b is a local object and must not be
    // deleted.
    table.Free();

    int deleted = 0;
    table.SetBuckets(3);
    // With 3 buckets, 1 and 999 share bucket 0 while 150 and 420 share bucket 1, so deletion has
    // to follow chains past their heads.
    for (int k : {1, 150, 420, 999}) table.Insert(new Node(k, &deleted));
    table.DeleteNodes();
    EXPECT_EQ(deleted, 4);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_FALSE(table.Begin(it));
}

} // namespace
