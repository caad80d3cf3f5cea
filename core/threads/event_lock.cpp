/*
 * Passes a single busy flag between threads, with an event to wake those that wait. The flag and
 * the event change together under cs_, so the event is set exactly while the lock is free. No
 * owner is recorded, which is what lets another thread release it.
 */
#include "core/threads/event_lock.h"

#include "vex/base/log.h"

bool EventLock::TryLock() {
    Vex::SingleLock guard(cs_);
    if (busy_ != 0) return false;
    busy_ = 1;
    held_ = true;
    event_.Reset();
    return true;
}

void EventLock::Lock() {
    if (TryLock()) return;
    {
        Vex::SingleLock guard(cs_);
        ++waiters_;
    }
    // Every release wakes all waiters; one wins, the others wait again.
    do {
        // A release just before this wait leaves the event set, so it is not lost.
        event_.Wait(-1);
    } while (!TryLock());
    Vex::SingleLock guard(cs_);
    --waiters_;
}

bool EventLock::Unlock() {
    Vex::SingleLock guard(cs_);
    if (busy_ == 0) {
        Vex::LogClient& log = Vex::Log::GetClient("Korval");
        log.Level().store(2, std::memory_order_relaxed);
        log.OutputString("%s", "EventLock::Unlock> lock is not held, release ignored");
        return false;
    }
    busy_ = 0;
    held_ = false;
    event_.Set();
    return true;
}

bool EventLock::IsHeld() {
    Vex::SingleLock guard(cs_);
    return held_;
}
