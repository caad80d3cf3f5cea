/*
 * Each block is filled with a byte pattern and checked later, so memory handed out twice shows up
 * as a wrong byte. Threads are joined before their vectors are read, since the vectors have no
 * lock of their own.
 */
#include "core/soup/soup_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Block {
    unsigned char* bytes;
    size_t size;
    unsigned char mark;
};

void Fill(std::vector<Block>& blocks, size_t count, unsigned char mark) {
    for (size_t i = 0; i < count; ++i) {
        // 37 and 320 share no factor, so 320 rounds in a row yield each size from 0 to 319 once;
        // 257 and up bypass the pool.
        const size_t size = (i * 37) % (SoupPool::kLargestPooled + 64);   // pooled and not
        auto* p = static_cast<unsigned char*>(SoupPool::Allocate(size));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, mark, size);
        blocks.push_back({p, size, mark});
    }
}

bool Intact(const std::vector<Block>& blocks) {
    for (const Block& b : blocks) {
        for (size_t i = 0; i < b.size; ++i) {
            if (b.bytes[i] != b.mark) return false;
        }
    }
    return true;
}

} // namespace

// Blocks made on one thread and freed on another are reused without ever overlapping a live
// block, also after the thread that made them has ended.
TEST(SoupPool, BlocksNeverOverlapAcrossThreadsAndReuse) {
    std::vector<Block> made;
    std::thread maker([&] { Fill(made, 20000, 0x11); });
    maker.join();
    std::vector<Block> mine;
    Fill(mine, 5000, 0x22);
    EXPECT_TRUE(Intact(made));
    std::thread freer([&] {
        for (size_t i = 0; i < made.size(); i += 2) SoupPool::Free(made[i].bytes);
    });
    // About 500 blocks per size class were freed, below the 4096 limit, so they reach the shared
    // lists only as this thread ends.
    freer.join();
    std::vector<Block> kept;
    for (size_t i = 1; i < made.size(); i += 2) kept.push_back(made[i]);
    std::vector<Block> again;
    std::thread user([&] { Fill(again, 20000, 0x33); });
    // Runs alongside `user`, so both threads compete for the freed blocks.
    Fill(mine, 5000, 0x44);
    user.join();
    EXPECT_TRUE(Intact(kept));
    EXPECT_TRUE(Intact(mine));
    EXPECT_TRUE(Intact(again));
    for (auto* list : {&kept, &mine, &again}) {
        for (const Block& b : *list) SoupPool::Free(b.bytes);
    }
    SoupPool::Free(nullptr);
}
