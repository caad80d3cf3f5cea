/*
 * Keeps one identifier per thread, so access to it needs no lock.
 */
#include "vex/sys/locale.h"

namespace Vex {

namespace {
thread_local uint32_t t_locale = kDefaultThreadLocale;
}

bool SetThreadLocale(uint32_t lcid) {
    t_locale = lcid;
    return true;
}

uint32_t GetThreadLocale() { return t_locale; }

} // namespace Vex
