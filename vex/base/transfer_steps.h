#pragma once
// Moving a large byte count through a call whose counts are 32-bit: at most 1 GiB per call.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Vex {

constexpr size_t kTransferStep = size_t(1) << 30;

// Calls step(offset, count) with counts of at most kTransferStep until `size` bytes have
// moved, a call moves nothing, or a call moves less than it was asked (the end of a file or a
// failure). `step` returns the bytes it moved. Returns the bytes moved in all.
template <class Step>
size_t TransferInSteps(size_t size, Step&& step) {
    size_t done = 0;
    while (done < size) {
        const int32_t want = static_cast<int32_t>(std::min(size - done, kTransferStep));
        const int32_t moved = step(done, want);
        if (moved <= 0) break;
        done += static_cast<size_t>(moved);
        if (moved < want) break;
    }
    return done;
}

} // namespace Vex
