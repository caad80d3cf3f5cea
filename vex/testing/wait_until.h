#pragma once
// Waits for a condition that another thread makes true, in real time, failing after a
// generous limit instead of hanging. Correctness never depends on the limit.
#include <cstdint>

#include "vex/base/time.h"

namespace Vex {
namespace Testing {

template <class Predicate>
bool WaitUntil(Predicate predicate, int32_t limitMs = 10000) {
    const int64_t limit = Time::Ms() + limitMs;
    while (!predicate()) {
        if (Time::Ms() > limit) return false;
        Time::Delay(1);
    }
    return true;
}

} // namespace Testing
} // namespace Vex
