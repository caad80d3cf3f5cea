#pragma once
// Sizes a benchmark takes from its environment, for profiling at other sizes.
#include <cstdlib>

// The positive whole number in the variable, or the fallback when it is unset or not one.
inline int BenchSetting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}
