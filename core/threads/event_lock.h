#pragma once
// A one-holder lock that any thread may release: a busy signal handed between threads.
#include <cstdint>

#include "vex/base/sync.h"

class EventLock {
public:
    EventLock() = default;
    EventLock(const EventLock&) = delete;
    EventLock& operator=(const EventLock&) = delete;

    bool TryLock();
    // Returns when the caller holds it.
    void Lock();
    // Releases it, from any thread. Releasing a lock that nobody holds is ignored (and
    // logged): false then.
    bool Unlock();
    bool IsHeld();

private:
    Vex::CriticalSection cs_;
    int32_t busy_ = 0;     // 0 or 1
    bool held_ = false;
    int32_t waiters_ = 0;  // threads inside Lock
    Vex::WEvent event_{true, true};  // manual reset, signalled while free
};
