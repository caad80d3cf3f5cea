#pragma once
// The thread locale. Only a per-thread locale identifier is kept: setting it never changes
// the C locale, so number parsing and printing stay in the C locale everywhere.
#include <cstdint>

namespace Vex {

constexpr uint32_t kDefaultThreadLocale = 0x0409;

// Stores the identifier as the calling thread's locale; true.
bool SetThreadLocale(uint32_t lcid);
// The calling thread's locale identifier (kDefaultThreadLocale until one is set).
uint32_t GetThreadLocale();

} // namespace Vex
