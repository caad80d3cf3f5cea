/*
 * Checks how a transfer is split and when it stops, with callbacks that only report counts, so
 * sizes of several GiB need no memory.
 */
#include "vex/base/transfer_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Recorded {
    std::vector<size_t> offsets;
    std::vector<int32_t> counts;
};

} // namespace

TEST(TransferInSteps, LargeCountsGoInGibibyteStepsAndStopAtAShortOrEmptyMove) {
    const size_t gib = Vex::kTransferStep;
    {
        Recorded r;
        // Two full steps and a remainder give three calls, at offsets 0, 1 GiB and 2 GiB, the last
        // for 5 bytes.
        const size_t moved = Vex::TransferInSteps(2 * gib + 5, [&](size_t offset, int32_t count) {
            r.offsets.push_back(offset);
            r.counts.push_back(count);
            return count;
        });
        EXPECT_EQ(moved, 2 * gib + 5);
        EXPECT_EQ(r.offsets, (std::vector<size_t>{0, gib, 2 * gib}));
        EXPECT_EQ(r.counts, (std::vector<int32_t>{int32_t(gib), int32_t(gib), 5}));
    }
    {
        int calls = 0;
        const size_t moved = Vex::TransferInSteps(3 * gib, [&](size_t, int32_t count) {
            ++calls;
            return calls == 1 ? count : 7;  // the second step ends short: the end of the file
        });
        // The 7 bytes of the short step count towards the total, and the third GiB is not
        // requested.
        EXPECT_EQ(moved, gib + 7);
        EXPECT_EQ(calls, 2);
    }
    for (int32_t failed : {0, -1}) {
        int calls = 0;
        // Neither zero nor a negative result is added to the total or retried.
        EXPECT_EQ(Vex::TransferInSteps(10, [&](size_t, int32_t) { ++calls; return failed; }), 0u);
        EXPECT_EQ(calls, 1);
    }
    // An empty transfer must return without reaching the callback.
    EXPECT_EQ(Vex::TransferInSteps(0, [](size_t, int32_t) -> int32_t { ADD_FAILURE(); return 0; }), 0u);
}
