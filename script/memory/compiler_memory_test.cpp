/*
 * Exercises the compiler's memory classes at their limits: full frames, double frees, a wrapped
 * ring, duplicate keys, failed growth and overlong names. Each test builds its own objects, so
 * none depends on another's state. Within a test the order matters, because later checks rely on
 * the fill level that earlier calls left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "script/memory/block_memory.h"
#include "script/memory/code_buffer.h"
#include "script/memory/compile_log.h"
#include "script/memory/frame_memory.h"
#include "script/memory/scratch_name.h"
#include "script/memory/string_hash_map.h"

TEST(FrameMemory, ExactRestOfFrameStaysAndOneMoreMovesOn) {
    Utils::FrameMemory memory(2048);
    ASSERT_NE(memory.Allocate(1000, 1), nullptr);
    const auto* first = memory.CurrentFrame();
    // Alignment 1 needs no slack, so 1000 + 1048 fills the 2048 bytes exactly.
    ASSERT_NE(memory.Allocate(1048, 1), nullptr);   // exactly the rest
    EXPECT_EQ(memory.CurrentFrame(), first);
    EXPECT_EQ(memory.CurrentFrame()->used, 2048);
    ASSERT_NE(memory.Allocate(1, 1), nullptr);
    EXPECT_NE(memory.CurrentFrame(), first);
    EXPECT_EQ(memory.AllocationCount(), 3);
}

TEST(FrameMemory, TextsOf2048BytesNeverFitAndAlignmentHolds) {
    Utils::FrameMemory memory(2048);
    EXPECT_NE(memory.StrDup(std::string(2047, 'a').c_str()), nullptr);
    // With its NUL this text needs 2049 bytes.
    EXPECT_EQ(memory.StrDup(std::string(2048, 'a').c_str()), nullptr);
    EXPECT_EQ(memory.Allocate(2048, 2), nullptr);   // needs 2049 with its slack
    // The 2047-character text and its NUL filled the first frame, and the refused requests changed
    // nothing, so this one opens a second frame and reserves 10 + 7 = 17 bytes there.
    void* p = memory.Allocate(10, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    memory.FreeFrames();
    EXPECT_EQ(memory.Allocate(1, 1), nullptr);      // until set up again
}

TEST(BlockMemory, DoubleFreeAndForeignAddressesChangeNothing) {
    Utils::BlockMemory pool;
    // The size 110 is rounded up to 112, a multiple of 4, and the count 100 to 128, which fills
    // four 32-bit bitmap words.
    ASSERT_TRUE(pool.Init(4096, 110, 100));
    EXPECT_EQ(pool.ObjectSize(), 112);
    EXPECT_EQ(pool.ObjectsPerBlock(), 128);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 112);   // lowest free object first
    EXPECT_TRUE(pool.Free(a));
    EXPECT_FALSE(pool.Free(a));
    EXPECT_EQ(pool.InUse(), 1);
    int local = 0;
    EXPECT_FALSE(pool.Free(&local));
    // This address lies inside the block, so a range check alone would not refuse it.
    EXPECT_FALSE(pool.Free(static_cast<char*>(b) + 4));   // not an object's start
    EXPECT_EQ(pool.InUse(), 1);
    EXPECT_EQ(pool.Allocate(), a);   // the freed slot is reused
}

TEST(BlockMemory, ManyBlocksAllocateDistinctObjectsAndEmptyBlocksGoPastTheThreshold) {
    Utils::BlockMemory pool;
    ASSERT_TRUE(pool.Init(32, 16, 32));
    std::vector<void*> objects;
    // 160 objects at 32 a block fill five blocks exactly.
    for (int i = 0; i < 32 * 5; ++i) objects.push_back(pool.Allocate());
    EXPECT_EQ(pool.BlockCount(), 5);
    std::vector<void*> sorted = objects;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, equal addresses would be neighbours, so finding none proves that no object
    // was handed out twice.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // Freed in allocation order, the blocks empty one after another. The free objects elsewhere
    // are then 0, 32, 64, 64 and 64; only 64 exceeds the threshold of 32, so the first two blocks
    // stay and the other three go.
    for (void* p : objects) EXPECT_TRUE(pool.Free(p));
    EXPECT_EQ(pool.InUse(), 0);
    // Blocks left empty are released while more than 32 free objects remain elsewhere.
    EXPECT_EQ(pool.BlockCount(), 2);
}

TEST(CompileLog, RingGrowsAt129AndKeepsOrderAcrossTheWrap) {
    CompileLog log;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(log.AddLine(std::to_string(i).c_str()));
    for (int i = 0; i < 60; ++i) EXPECT_STREQ(log.TakeLine(), std::to_string(i).c_str());
    // 40 held from index 60; the next 88 wrap to the start of the 128 slots.
    for (int i = 100; i < 188; ++i) ASSERT_TRUE(log.AddLine(std::to_string(i).c_str()));
    // 40 + 88 lines fill all 128 slots. The write index is back at 60, equal to the read index, so
    // only the count tells a full ring from an empty one.
    EXPECT_EQ(log.Capacity(), 128);
    // Growth copies the 68 lines from slots 60 to 127 first, then the 60 from slots 0 to 59, and
    // the new line lands in slot 128.
    ASSERT_TRUE(log.AddLine("188"));   // the 129th line held
    EXPECT_EQ(log.Capacity(), 256);
    for (int i = 60; i <= 188; ++i) EXPECT_STREQ(log.TakeLine(), std::to_string(i).c_str());
    EXPECT_EQ(log.TakeLine(), nullptr);
    // Lines are kept with alignment 2, so 2046 characters and the NUL are the most a
    // 2048-byte frame takes.
    EXPECT_FALSE(log.AddLine(std::string(2047, 'x').c_str()));
    EXPECT_TRUE(log.AddLine(std::string(2046, 'x').c_str()));
}

TEST(StringHashMap, DuplicateKeysAreRefusedAndIterationSeesEveryEntry) {
    Utils::StringHashMap map;
    ASSERT_TRUE(map.SetBuckets(61));
    std::vector<std::string> keys;
    for (int i = 0; i < 200; ++i) keys.push_back("key" + std::to_string(i));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(map.Insert(keys[i].c_str(), i));
    // The refused insert must leave the first value in place: the lookup below expects 7, not 99.
    EXPECT_FALSE(map.Insert("key7", 99));
    Utils::StringHashMap::Iterator it;
    ASSERT_TRUE(map.Find("key7", it));
    EXPECT_EQ(it.Get()->value, 7);
    EXPECT_FALSE(map.Find("key200", it));
    int seen = 0;
    for (auto i = map.Begin(); !i.IsEnd(); i.Next()) {
        ++seen;
        // Chains are in ascending unsigned byte order.
        if (Utils::StringHashMap::Entry* next = i.Get()->next) {
            // strcmp compares bytes as unsigned, and the strict test also rules out equal
            // neighbours.
            EXPECT_LT(std::strcmp(i.Get()->key, next->key), 0);
        }
    }
    EXPECT_EQ(seen, 200);
    EXPECT_EQ(Utils::StringHashMap::Hash("\xff"), static_cast<uint32_t>(-1));   // bytes are signed
}

TEST(CodeBuffer, GrowsZeroFilledAndAFailureIsSticky) {
    CodeBuffer code;
    code.Reset(8);
    code.WriteU32(0x04030201);
    // 20 exceeds the capacity of 8, so the block grows to 20 + 8 = 28 bytes. Only the length
    // moves; the position stays at 4, where the next write would start filling the gap.
    code.Reserve(20);   // a gap, filled in later
    EXPECT_EQ(code.Length(), 20);
    EXPECT_EQ(code.Position(), 4);
    for (int i = 4; i < 20; ++i) EXPECT_EQ(code.Data()[i], 0);
    EXPECT_EQ(code.Data()[0], 1);
    EXPECT_EQ(code.Data()[3], 4);

    // Refused by the range check before any allocation is tried, so the old block and its length
    // survive.
    code.Reserve(int64_t{1} << 40);   // cannot be had
    EXPECT_TRUE(code.Failed());
    // These 4 bytes would fit in the gap, yet the sticky flag stops the write.
    code.WriteU32(7);
    EXPECT_EQ(code.Length(), 20);
    EXPECT_EQ(code.Position(), 4);

    CodeBuffer none;
    none.WriteU32(1);   // never reset: no block
    EXPECT_TRUE(none.Failed());
}

TEST(ScratchName, KeepsFileNamesJoinsPathsAndRefusesOverflow) {
    ScratchName s;
    ASSERT_TRUE(s.Set("c:\\a/b\\name.gs"));
    s.KeepFileNameInScratch();
    EXPECT_STREQ(s.c_str(), "name.gs");
    ASSERT_TRUE(s.Set("out"));
    // A slash is inserted here, but not after the trailing backslash or the empty text in the
    // cases below.
    ASSERT_TRUE(s.AppendToScratchPath("lib"));
    EXPECT_STREQ(s.c_str(), "out/lib");
    ASSERT_TRUE(s.Set("out\\"));
    ASSERT_TRUE(s.AppendToScratchPath("lib"));
    EXPECT_STREQ(s.c_str(), "out\\lib");
    ASSERT_TRUE(s.Set(""));
    ASSERT_TRUE(s.AppendToScratchPath("lib"));
    EXPECT_STREQ(s.c_str(), "lib");
    // A refused append leaves the old text whole instead of cutting the new one to fit.
    EXPECT_FALSE(s.AppendToScratchPath(std::string(ScratchName::kSize, 'x').c_str()));
    EXPECT_STREQ(s.c_str(), "lib");
    EXPECT_FALSE(s.Set(std::string(ScratchName::kSize, 'x').c_str()));
}
