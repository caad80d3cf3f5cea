/*
 * Checks at which push the array grows and by how much, that items survive the copy to a new
 * block, and that a freed array can be used again.
 */
#include "core/containers/step_array.h"

#include <gtest/gtest.h>

namespace {

TEST(StepArray, GrowsInWholeSteps) {
    StepArray<uint32_t, 128> array;
    EXPECT_EQ(array.Capacity(), 0);
    struct Step { int pushes; int32_t capacity; };
    // The pushes are running totals. Push 129 gives (128 + 1 + 128) / 128 * 128 = 256 and push 257
    // gives 384.
    const Step steps[] = {{1, 128}, {128, 128}, {129, 256}, {256, 256}, {257, 384}};
    int pushed = 0;
    for (const Step& s : steps) {
        while (pushed < s.pushes) array.PushBack(static_cast<uint32_t>(pushed++ * 3));
        EXPECT_EQ(array.Capacity(), s.capacity) << s.pushes;
        EXPECT_EQ(array.Size(), s.pushes);
    }
    for (int i = 0; i < pushed; ++i) ASSERT_EQ(array[i], static_cast<uint32_t>(i * 3));

    // A value taken from the array itself survives the growth that frees its block.
    StepArray<uint8_t, 4> bytes;
    for (uint8_t i = 0; i < 4; ++i) bytes.PushBack(i + 10);
    // The array is full at 4 items, so this push must grow it while its argument refers into the
    // old block.
    bytes.PushBack(bytes[0]);
    EXPECT_EQ(bytes.Capacity(), 8);
    EXPECT_EQ(bytes[4], 10);

    array.Free();
    EXPECT_EQ(array.Size(), 0);
    EXPECT_EQ(array.Capacity(), 0);
    array.PushBack(7);
    EXPECT_EQ(array.Capacity(), 128);
}

} // namespace
