#pragma once
// Monotonic milliseconds, delays and wall-clock time stamps.
#include <cstdint>

namespace Vex {
namespace Time {

int64_t Ms();                 // 64-bit CLOCK_MONOTONIC milliseconds
void Delay(int32_t ms);       // 0 yields the processor
float GetSeconds();           // monotonic seconds since the first call
uint64_t TimeStamp();         // seconds since the Unix epoch, UTC

} // namespace Time
} // namespace Vex
