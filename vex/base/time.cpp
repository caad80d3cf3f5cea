/*
 * Measures intervals on the monotonic clock, so a change of the system time affects TimeStamp but
 * not Ms, Delay or GetSeconds.
 */
#include "vex/base/time.h"

#include <sched.h>
#include <ctime>

namespace Vex {
namespace Time {

int64_t Ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Delay(int32_t ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in ts, so the next
    // pass sleeps just the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

float GetSeconds() {
    static const int64_t start = Ms();
    return static_cast<float>(Ms() - start) / 1000.0f;
}

uint64_t TimeStamp() { return static_cast<uint64_t>(::time(nullptr)); }

} // namespace Time
} // namespace Vex
