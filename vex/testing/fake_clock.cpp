#include "vex/testing/fake_clock.h"

#include "vex/base/time.h"

namespace Vex {
namespace Testing {

void FakeClock::Delay(int32_t ms) {
    if (ms > 0) Advance(ms);
    Time::Delay(0);
}

bool FakeClock::Wait(WEvent& event, int32_t timeoutMs) {
    if (timeoutMs <= 0) return event.Wait(timeoutMs);
    const int64_t deadline = Ms() + timeoutMs;
    waiters_.fetch_add(1, std::memory_order_acq_rel);
    // Short real slices: the event ends the wait at once, the fake time only when advanced.
    for (;;) {
        if (event.Wait(1)) {
            waiters_.fetch_sub(1, std::memory_order_acq_rel);
            return true;
        }
        const bool due = Ms() >= deadline;
        // A waiter whose time is up has left before its check is counted.
        if (due) waiters_.fetch_sub(1, std::memory_order_acq_rel);
        checks_.fetch_add(1, std::memory_order_acq_rel);
        if (due) return false;
    }
}

bool FakeClock::AwaitTimedWaiters(int32_t n, int32_t realLimitMs) const {
    const int64_t limit = Time::Ms() + realLimitMs;
    while (TimedWaiters() < n) {
        if (Time::Ms() > limit) return false;
        Time::Delay(1);
    }
    return true;
}

bool FakeClock::AwaitDeadlineChecks(int32_t realLimitMs) const {
    const int64_t target = DeadlineChecks() + 2;
    const int64_t limit = Time::Ms() + realLimitMs;
    while (DeadlineChecks() < target) {
        if (Time::Ms() > limit) return false;
        Time::Delay(1);
    }
    return true;
}

} // namespace Testing
} // namespace Vex
