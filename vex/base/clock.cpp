#include "vex/base/clock.h"

#include "vex/base/time.h"

namespace Vex {

namespace {

class SystemClock final : public Clock {
public:
    int64_t Ms() override { return Time::Ms(); }
    void Delay(int32_t ms) override { Time::Delay(ms); }
    bool Wait(WEvent& event, int32_t timeoutMs) override { return event.Wait(timeoutMs); }
};

} // namespace

Clock& Clock::System() {
    static SystemClock clock;  // trivially destructible state; safe during exit
    return clock;
}

} // namespace Vex
