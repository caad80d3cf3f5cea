#pragma once
// A clock for tests: time stands still until the test advances it, or a caller sleeps on it
// (Delay moves it forward by the delay). Waits on it end by their event or when the test has
// moved the time past their deadline, so a 5 s idle needs no real 5 s.
#include <atomic>
#include <cstdint>

#include "vex/base/clock.h"

namespace Vex {
namespace Testing {

class FakeClock final : public Clock {
public:
    explicit FakeClock(int64_t startMs = 1000000) : now_(startMs) {}

    int64_t Ms() override { return now_.load(std::memory_order_acquire); }
    // Moves the time forward by ms (Delay(0) only yields).
    void Delay(int32_t ms) override;
    bool Wait(WEvent& event, int32_t timeoutMs) override;

    void Advance(int64_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }
    // Threads now inside a timed Wait on this clock.
    int32_t TimedWaiters() const { return waiters_.load(std::memory_order_acquire); }
    // Blocks (in real time, at most realLimitMs) until at least n threads are in a timed
    // Wait. False when that did not happen in time.
    bool AwaitTimedWaiters(int32_t n, int32_t realLimitMs = 10000) const;
    // How often a timed Wait has compared the time with its deadline. A check counted after
    // a test read this number may have read the time before; the one after it did not. A
    // waiter whose time is up has left TimedWaiters before its check is counted.
    int64_t DeadlineChecks() const { return checks_.load(std::memory_order_acquire); }
    // Blocks (in real time, at most realLimitMs) until a single timed waiter has surely
    // compared the time as it is now with its deadline: two more checks than when called.
    // False when that did not happen in time.
    bool AwaitDeadlineChecks(int32_t realLimitMs = 10000) const;

private:
    std::atomic<int64_t> now_;
    std::atomic<int32_t> waiters_{0};
    std::atomic<int64_t> checks_{0};
};

} // namespace Testing
} // namespace Vex
