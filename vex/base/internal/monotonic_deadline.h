#pragma once
// The CLOCK_MONOTONIC time a timed wait gives up at: now plus a positive millisecond timeout.
// A zero or negative timeout leaves the deadline at now; callers treat those cases themselves.
#include <cstdint>
#include <ctime>

namespace Vex {
namespace internal {

inline timespec MonotonicDeadline(int32_t timeoutMs) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (timeoutMs > 0) {
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    return deadline;
}

} // namespace internal
} // namespace Vex
