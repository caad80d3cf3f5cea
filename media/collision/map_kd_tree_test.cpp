/*
 * Tests the point map together with the array and block allocator it is built on. The array and
 * allocator tests pin exact capacities and block counts, which follow from their growth rules. The
 * map test mixes inserts with queries, so both the built tree and the linearly scanned tail have
 * to give answers.
 */
#include "media/collision/map_kd_tree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "media/collision/grow_array.h"
#include "media/collision/memory_chain.h"

namespace {

TEST(GrowArray, GrowsByItsStepZeroFillsAndShrinks) {
    GrowArray<int32_t> a(0);
    a.Resize(-1, 3);
    EXPECT_EQ(a.Capacity(), 4);  // a step of 0 means count / 8 within 4..1024
    EXPECT_EQ(a[0] + a[1] + a[2], 0);
    a[2] = 7;
    // Five items exceed the capacity of 4, so it grows by the new step to 4 + 10 = 14.
    a.Resize(10, 5);  // the override replaces the step
    EXPECT_EQ(a.Step(), 10);
    EXPECT_EQ(a.Capacity(), 14);
    EXPECT_EQ(a[2], 7);
    EXPECT_EQ(a[4], 0);
    a.Resize(-1, 1);  // smaller: only the count drops
    EXPECT_EQ(a.Capacity(), 14);
    a.Push(9);
    a.Push(8);
    // Removing the 9 shifts the 8 down into index 1.
    a.RemoveAt(1);
    ASSERT_EQ(a.Size(), 2);
    EXPECT_EQ(a[1], 8);
    a.ShrinkToFit();
    EXPECT_EQ(a.Capacity(), 2);
    a.Resize(-1, 0);
    a.ShrinkToFit();
    EXPECT_EQ(a.Data(), nullptr);
}

TEST(QVMemoryChain, CutsItemsFromBlocksAndReusesThemAfterReset) {
    QVMemoryChain chain(100, 20);
    for (int i = 0; i < 11; ++i) ASSERT_NE(chain.Take(), nullptr);
    EXPECT_EQ(chain.BlockCount(), 3u);  // five items a block
    chain.Reset();
    EXPECT_EQ(chain.BlockCount(), 0u);
}

TEST(QVMapKDTree, FindsEveryValueStoredAtAPointAcrossLazyRebuilds) {
    QVMapKDTree<int32_t, float, 3, 4000> tree;
    GrowArray<int32_t> out;
    // A grid with every point stored twice; queries between the inserts trigger rebuilds and
    // leave a tail of unbuilt points.
    int32_t value = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int x = 0; x < 40; ++x) {
            for (int y = 0; y < 40; ++y) {
                const float p[3] = {static_cast<float>(x), static_cast<float>(y), 1.5f};
                tree.Insert(value++, p);
                // The query at 776 points rebuilds, as 97 * 8 exceeds the 679 built; the one at
                // 873 does not, as 776 is not above 776, and scans the last 97.
                if (value % 97 == 0) tree.QueryExact(p, out);
            }
        }
    }
    EXPECT_GT(tree.BuiltCount(), 0);
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 40; ++y) {
            const float p[3] = {static_cast<float>(x), static_cast<float>(y), 1.5f};
            ASSERT_EQ(tree.QueryExact(p, out), 2) << x << "," << y;
            // Matches arrive in an order that depends on the tree's layout, so they are sorted
            // before comparing.
            std::sort(out.begin(), out.end());
            EXPECT_EQ(out[0], x * 40 + y);
            EXPECT_EQ(out[1], 1600 + x * 40 + y);
        }
    }
    const float absent[3] = {0.5f, 0, 1.5f};
    EXPECT_EQ(tree.QueryExact(absent, out), 0);
}

} // namespace
