/*
 * Pins down BlockList's exact block layout as well as its item order. The int lists are filled
 * with 0, 1, 2 and so on, so at first an item's value equals its index and a misplaced item shows
 * at once. Blocks reads the layout straight from the ring, while Items goes through the iterators,
 * so links and iteration are checked separately. Each test builds its own lists and shares no
 * state with the others.
 */
#include "core/containers/block_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using List13 = BlockList<int, 13>;

// The contents of each block, in ring order.
template <typename T, int N>
std::vector<std::vector<T>> Blocks(const BlockList<T, N>& list) {
    std::vector<std::vector<T>> out;
    auto* first = list.FirstBlock();
    if (!first) return out;
    auto* b = first;
    // A ring has no null link to stop at, so the walk ends on coming back to the first block; the
    // empty list had to be handled before it.
    do {
        out.emplace_back(b->items, b->items + b->count);
        // Going forward alone would miss a broken back link, which PushBack depends on to find the
        // last block. A single block must point to itself.
        EXPECT_EQ(b->next->prev, b);
        b = b->next;
    } while (b != first);
    return out;
}

template <typename T, int N>
std::vector<T> Items(const BlockList<T, N>& list) {
    std::vector<T> out;
    for (const T& v : list) out.push_back(v);
    return out;
}

// Appends from, from + 1 and so on after whatever the list already holds.
template <int N>
void Fill(BlockList<int, N>& list, int count, int from = 0) {
    for (int i = 0; i < count; ++i) list.PushBack(from + i);
}

using Layout = std::vector<std::vector<int>>;

TEST(BlockList, KuidBlocksHold128AndNewSlotsReadAsNull) {
    BlockList<KUID, 128> list;
    for (int i = 0; i < 128; ++i) list.PushBack(KUID(1, i));
    ASSERT_EQ(Blocks(list).size(), 1u);
    list.PushBack(KUID(1, 128));
    EXPECT_EQ(list.Size(), 129);
    ASSERT_EQ(Blocks(list).size(), 2u);
    auto* second = list.FirstBlock()->next;
    EXPECT_EQ(second->items[0], KUID(1, 128));
    // Reads slots past the block's count on purpose: they hold values from the moment the block is
    // created, though they are not items of the list.
    for (int i = 1; i < 128; ++i) ASSERT_EQ(second->items[i], KUID::Null) << i;

    // AddUniqueKuid skips the null KUID and KUIDs already present.
    list.AddUniqueKuid(KUID::Null);
    list.AddUniqueKuid(KUID(1, 5));
    EXPECT_EQ(list.Size(), 129);
    list.AddUniqueKuid(KUID(2, 5));
    // At takes the first block's 128 items off the index, so 129 becomes slot 1 of the second
    // block, right after KUID(1, 128).
    EXPECT_EQ(*list.At(129), KUID(2, 5));
}

// With 13 slots, N / 2 is 6, so items 6 to 12 move out. Inserting at 7 puts the value in slot 1 of
// the new block, giving 6, 99, 7; inserting at 6 puts it after item 5 in the old one. Slot 0 is
// not among the cases because InsertBefore hands the very first position to PushFront, which does
// not split.
TEST(BlockList, InsertIntoFullBlockSplitsKeepingHalf) {
    struct Case { int slot; size_t keptInFirst; };
    // Six items stay; the insertion goes to the old block up to slot 6, to the new one after.
    const Case cases[] = {{1, 7}, {3, 7}, {6, 7}, {7, 6}, {9, 6}, {12, 6}};
    for (const Case& c : cases) {
        List13 list;
        Fill(list, 13);
        auto it = list.InsertBefore(list.Begin().Advance(c.slot), 99);
        EXPECT_EQ(*it, 99);
        const Layout blocks = Blocks(list);
        ASSERT_EQ(blocks.size(), 2u) << c.slot;
        EXPECT_EQ(blocks[0].size(), c.keptInFirst) << c.slot;
        EXPECT_EQ(blocks[1].size(), 14 - c.keptInFirst) << c.slot;
        std::vector<int> expected(13);
        std::iota(expected.begin(), expected.end(), 0);
        expected.insert(expected.begin() + c.slot, 99);
        EXPECT_EQ(Items(list), expected) << c.slot;
        // The iterator must name the block the item landed in, since Slot and Advance compute from
        // that block.
        EXPECT_EQ(it.GetBlock(), c.slot <= 6 ? list.FirstBlock() : list.FirstBlock()->next);
    }
}

// 125 / 2 rounds down to 62, so 63 items move and the new block starts with 62 in both cases. Slot
// 62 is the last position that still goes to the old block, and slot 63 the first that goes to the
// new one.
TEST(BlockList, LargeBlocksSplitAt62) {
    for (int slot : {62, 63}) {
        BlockList<int, 125> list;
        for (int i = 0; i < 125; ++i) list.PushBack(i);
        list.InsertBefore(list.Begin().Advance(slot), -1);
        const auto blocks = Blocks(list);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].size(), slot == 62 ? 63u : 62u);
        EXPECT_EQ(blocks[1].front(), 62);
        if (slot == 62) EXPECT_EQ(blocks[0].back(), -1);
        else EXPECT_EQ(blocks[1][1], -1);
    }
}

TEST(BlockList, InsertBeforeSlotZeroOfLaterFullBlock) {
    // The previous block has room: the value goes to its end.
    List13 list;
    Fill(list, 26);
    // Leaves 12 items in the first block, so index 12 now falls on the second block, which is
    // still full.
    list.Erase(list.Begin().Advance(5));
    auto it = list.InsertBefore(list.Begin().Advance(12), 99);   // slot 0 of the second block
    EXPECT_EQ(it.GetBlock(), list.FirstBlock());
    Layout blocks = Blocks(list);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size(), 13u);
    EXPECT_EQ(blocks[0].back(), 99);
    // The second block is untouched: the end of the previous block and the place before slot 0 are
    // the same position in list order, so no item has to move.
    EXPECT_EQ(blocks[1].front(), 13);

    // Both full: a new one-item block goes between them.
    List13 full;
    Fill(full, 26);
    it = full.InsertBefore(full.Begin().Advance(13), 99);
    blocks = Blocks(full);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1], std::vector<int>{99});
    EXPECT_EQ(it.GetBlock(), full.FirstBlock()->next);
}

TEST(BlockList, InsertAtTheEndsAndPushFront) {
    List13 list;
    Fill(list, 13);
    auto it = list.InsertBefore(list.End(), 100);   // appends
    EXPECT_EQ(*it, 100);
    EXPECT_EQ(Items(list).back(), 100);
    it = list.InsertBefore(list.Begin(), -1);       // first block full: a new first block
    EXPECT_EQ(*it, -1);
    Layout blocks = Blocks(list);
    // The blocks are now {-1}, {0 to 12} and {100}: both insertions met a full block at their end
    // of the list, and neither split it.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], std::vector<int>{-1});
    list.PushFront(-2);                             // room: items move up
    EXPECT_EQ(Blocks(list)[0], (std::vector<int>{-2, -1}));
}

TEST(BlockList, EraseForms) {
    // Lists of `count` items 0..count-1 in blocks of 13; next = -1 means the end iterator.
    struct Case { const char* name; int count; int index; int next; std::vector<size_t> sizes; };
    // 27 items make blocks of 13, 13 and 1. Index 25 is slot 12 of the second block; once it is
    // gone the block has 12 items, so the returned iterator moves on to item 26 in the next block.
    // Index 26 empties its block, which is unlinked, and nothing follows.
    const Case ordered[] = {
        {"last item of last block", 25, 24, -1, {13, 11}},
        {"only item of last block", 27, 26, -1, {13, 13}},
        {"last item of a middle block", 27, 25, 26, {13, 12, 1}},
        {"last item of the first block", 27, 12, 13, {12, 13, 1}},
        {"middle item keeps the order", 27, 3, 4, {12, 13, 1}},
    };
    // Differs from the ordered table only in the last row: item 12 moves into slot 3 and the
    // iterator stays there, so 12 comes next instead of 4. Erasing a block's last item moves
    // nothing, so both forms then agree.
    const Case swapped[] = {
        {"last item of last block", 25, 24, -1, {13, 11}},
        {"only item of last block", 27, 26, -1, {13, 13}},
        {"last item of a middle block", 27, 25, 26, {13, 12, 1}},
        {"last item of the first block", 27, 12, 13, {12, 13, 1}},
        {"middle item takes the block's last", 27, 3, 12, {12, 13, 1}},
    };
    for (bool swapLast : {false, true}) {
        // Both tables must have the same number of rows: arrays of different lengths would turn
        // into pointers here, and the loop would not compile.
        for (const Case& c : swapLast ? swapped : ordered) {
            List13 list;
            Fill(list, c.count);
            auto at = list.Begin().Advance(c.index);
            auto it = swapLast ? list.EraseSwapLast(at) : list.Erase(at);
            std::vector<size_t> sizes;
            for (const auto& b : Blocks(list)) sizes.push_back(b.size());
            const std::string what = std::string(c.name) + (swapLast ? " (swap)" : "");
            EXPECT_EQ(sizes, c.sizes) << what;
            if (c.next < 0) {
                EXPECT_TRUE(it.IsEnd()) << what;
            } else {
                ASSERT_FALSE(it.IsEnd()) << what;
                EXPECT_EQ(*it, c.next) << what;
            }
        }
    }
    List13 list;
    Fill(list, 13);
    list.EraseSwapLast(list.Begin().Advance(3));
    EXPECT_EQ(Blocks(list), (Layout{{0, 1, 2, 12, 4, 5, 6, 7, 8, 9, 10, 11}}));
    // Removes the 12 that was just moved in, and the items after it close up in order.
    list.Erase(list.Begin().Advance(3));
    EXPECT_EQ(Blocks(list), (Layout{{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}}));
}

TEST(BlockList, ErasingEmptiesBlocksAndTheList) {
    for (bool swapLast : {false, true}) {
        List13 list;
        list.PushBack(7);
        auto it = swapLast ? list.EraseSwapLast(list.Begin()) : list.Erase(list.Begin());
        EXPECT_TRUE(it.IsEnd());
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(list.Size(), 0);

        // Emptying the first block makes the next one first.
        Fill(list, 14);
        // The thirteenth erase empties the first block, so the iterator it returns points into the
        // block that takes its place. Starting from an emptied list also shows that PushBack can
        // form the ring again.
        for (int i = 0; i < 13; ++i) it = swapLast ? list.EraseSwapLast(list.Begin()) : list.Erase(list.Begin());
        ASSERT_FALSE(it.IsEnd());
        EXPECT_EQ(*it, 13);
        EXPECT_EQ(Blocks(list), Layout{{13}});
    }
}

TEST(BlockList, EraseWhileWalkingVisitsEveryItem) {
    List13 list;
    Fill(list, 40);
    std::vector<int> seen;
    for (auto it = list.Begin(); !it.IsEnd();) {
        seen.push_back(*it);
        // After a swap erase the same slot holds an item not seen yet, so the walk must not step
        // on. At the start, erasing 0 brings 12 into slot 0, and 12 is examined next. The value is
        // recorded beforehand because the erase overwrites it.
        it = (*it % 2 == 0) ? list.EraseSwapLast(it) : it.Next();
    }
    EXPECT_EQ(seen.size(), 40u);
    for (int v : list) EXPECT_EQ(v % 2, 1);
    EXPECT_EQ(list.Size(), 20);
}

TEST(BlockList, IteratorMovesAcrossBlocks) {
    List13 list;
    EXPECT_TRUE(list.Begin().IsEnd());
    EXPECT_EQ(list.At(0), nullptr);
    Fill(list, 30);
    EXPECT_EQ(list.At(30), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);
    EXPECT_EQ(*list.At(29), 29);

    struct Case { int from; int64_t step; int to; };   // to = -1: the end iterator
    // The 30 items lie in blocks of 13, 13 and 4. From 5, a step of 20 uses 8 to reach the second
    // block and the other 12 to reach its slot 12, which is item 25. Going back from 25, 13 steps
    // lead to item 12 and 7 more to item 5.
    const Case cases[] = {
        {0, -1, -1}, {0, 1, 1}, {12, 1, 13}, {5, 20, 25}, {25, -20, 5}, {13, -1, 12},
        {29, 1, -1}, {0, 30, -1}, {0, 29, 29}, {29, -29, 0}, {29, -30, -1}, {3, 0, 3},
    };
    for (const Case& c : cases) {
        auto it = list.Begin().Advance(c.from);
        auto back = list.Begin().Advance(c.from);
        it.Advance(c.step);
        // Advance and Retreat pass negative counts to each other, so both calls must end at the
        // same item.
        back.Retreat(-c.step);
        if (c.to < 0) {
            EXPECT_TRUE(it.IsEnd()) << c.from << "+" << c.step;
            EXPECT_TRUE(back.IsEnd());
        } else {
            ASSERT_FALSE(it.IsEnd()) << c.from << "+" << c.step;
            EXPECT_EQ(*it, c.to);
            EXPECT_EQ(*back, c.to);
        }
    }
    auto it = list.Begin();
    auto before = it++;
    EXPECT_EQ(*before, 0);
    EXPECT_EQ(*it, 1);
    EXPECT_TRUE(list.End().Advance(1).IsEnd());
}

TEST(BlockList, AddToFirstFreeFillsEarlierHoles) {
    List13 list;
    Fill(list, 39);
    list.Erase(list.Begin().Advance(20));   // a hole in the second block
    list.Erase(list.Begin().Advance(2));    // and one in the first
    // The value goes to the end of the first block, after 12, not to the position where 2 was:
    // erasing closed that gap.
    list.AddToFirstFree(100);
    list.AddToFirstFree(101);
    list.AddToFirstFree(102);               // every block full again: a new last block
    const Layout blocks = Blocks(list);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].back(), 100);
    EXPECT_EQ(blocks[1].back(), 101);
    EXPECT_EQ(blocks[3], std::vector<int>{102});
}

TEST(BlockList, SlotsLeftEmptyReleaseTheirHandles) {
    // Items may be counted handles: a slot that falls empty must not keep a reference.
    auto handle = std::make_shared<int>(1);
    BlockList<std::shared_ptr<int>, 4> list;
    for (int i = 0; i < 9; ++i) list.PushBack(handle);
    EXPECT_EQ(handle.use_count(), 10);
    list.Erase(list.Begin());
    // Index 2 is now the first block's last item, so nothing is moved over it and only the reset
    // of the slot drops the reference.
    list.EraseSwapLast(list.Begin().Advance(2));
    list.InsertBefore(list.Begin().Advance(3), handle);   // splits the full second block
    std::shared_ptr<int> out;
    ASSERT_TRUE(list.PopFront(out));
    // PopFront moved a reference into out; it has to go before the count can equal the local
    // handle plus one for each item.
    out.reset();
    EXPECT_EQ(handle.use_count(), 1 + list.Size());
    list.Clear();
    EXPECT_EQ(handle.use_count(), 1);
}

TEST(BlockList, FindPopFrontAndClear) {
    List13 list;
    int out = -5;
    EXPECT_FALSE(list.PopFront(out));
    EXPECT_EQ(out, -5);
    Fill(list, 20);
    list.PushBack(3);
    // The second 3 sits at index 20, slot 7 of the second block, so slot 3 shows that the search
    // returns the earlier match.
    EXPECT_EQ(list.Find(3).Slot(), 3);
    EXPECT_TRUE(list.FindErase(3));
    EXPECT_EQ(list.Find(3).GetBlock(), list.FirstBlock()->next);   // the later 3 is found next
    EXPECT_FALSE(list.FindErase(77));
    ASSERT_TRUE(list.PopFront(out));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(*list.Begin(), 1);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.PopFront(out));
}

} // namespace
