#pragma once
// The process-wide random generator (PCG32). Seeded once at first use from the real-time
// clock's nanoseconds XOR the pid, or from VEX_RANDOM_SEED when that is set.
#include <cstdint>
#include <string>

namespace Vex {

class Rand {
public:
    static void Seed(uint64_t seed);
    // Seeds from VEX_RANDOM_SEED when set, else from the real-time clock XOR the pid.
    static void SeedDefault();
    static uint32_t Next();
    // Uniform in [lo, hi], both inclusive.
    static int32_t NextInt(int32_t lo, int32_t hi);
    // `count` characters drawn from "0-9" and "a-z", one NextInt each: the random part of
    // the temporary names that writers and folder claims use.
    static std::string NextNameCharacters(int count);
};

} // namespace Vex
