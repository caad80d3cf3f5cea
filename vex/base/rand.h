#pragma once
// The process-wide random generator (PCG32). Seeded once at first use from the real-time
// clock's nanoseconds XOR the pid, or from VEX_RANDOM_SEED when that is set.
#include <cstdint>

namespace Vex {

class Rand {
public:
    static void Seed(uint64_t seed);
    // Seeds from VEX_RANDOM_SEED when set, else from the real-time clock XOR the pid.
    static void SeedDefault();
    static uint32_t Next();
    // Uniform in [lo, hi], both inclusive.
    static int32_t NextInt(int32_t lo, int32_t hi);
};

} // namespace Vex
