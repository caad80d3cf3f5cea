/*
 * Runs one PCG32 generator for the whole process, guarded by g_lock. SeedNow and EnsureSeeded
 * expect the lock to be held already, since one thread must not lock a std::mutex twice. The first
 * draw seeds the generator unless Seed or SeedDefault came earlier.
 */
#include "vex/base/rand.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace Vex {

namespace {

struct Pcg32 {
    uint64_t state = 0;
    uint64_t inc = 1442695040888963407ull;
    void Seed(uint64_t s) {
        state = 0;
        Step();
        state += s;
        Step();
    }
    uint32_t Step() {
        uint64_t old = state;
        state = old * 6364136223846793005ull + inc;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        // Rotates right by the top five bits of the old state; the mask keeps the left shift below
        // 32 when rot is 0.
        return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
    }
};

std::mutex g_lock;
Pcg32 g_gen;
bool g_seeded = false;

void SeedNow() {
    g_seeded = true;
    if (const char* env = std::getenv("VEX_RANDOM_SEED"); env && *env) {
        // Base 0 honours prefixes: 0x10 seeds 16 and 010 seeds 8, while text without a number
        // seeds 0.
        g_gen.Seed(std::strtoull(env, nullptr, 0));
        return;
    }
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    g_gen.Seed(static_cast<uint64_t>(ts.tv_nsec) ^ static_cast<uint64_t>(ts.tv_sec) << 32 ^
               static_cast<uint64_t>(getpid()));
}

void EnsureSeeded() {
    if (!g_seeded) SeedNow();
}

} // namespace

void Rand::SeedDefault() {
    std::lock_guard<std::mutex> guard(g_lock);
    SeedNow();
}

void Rand::Seed(uint64_t seed) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_seeded = true;
    g_gen.Seed(seed);
}

uint32_t Rand::Next() {
    std::lock_guard<std::mutex> guard(g_lock);
    EnsureSeeded();
    return g_gen.Step();
}

int32_t Rand::NextInt(int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    // The full int32_t range has 2^32 values, which needs 64 bits. For lo -2 and hi 3 the span is
    // 6, so a draw of 10 gives -2 + 4 = 2.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int32_t>(lo + static_cast<int64_t>(Next() % span));
}

std::string Rand::NextNameCharacters(int count) {
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name;
    for (int i = 0; i < count; ++i) name.push_back(kChars[NextInt(0, 35)]);
    return name;
}

} // namespace Vex
