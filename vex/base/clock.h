#pragma once
// The clock that long waits measure their time on. Code that waits for seconds (worker idle,
// timed locks, the wait screen) takes a Clock so tests can run those waits on a fake one.
#include <cstdint>

#include "vex/base/sync.h"

namespace Vex {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds.
    virtual int64_t Ms() = 0;
    // Sleeps ms milliseconds; 0 yields.
    virtual void Delay(int32_t ms) = 0;
    // Waits for the event as WEvent::Wait does, the time-out counted on this clock.
    virtual bool Wait(WEvent& event, int32_t timeoutMs) = 0;

    // The real clock (Vex::Time).
    static Clock& System();
};

} // namespace Vex
