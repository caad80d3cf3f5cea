#pragma once
// Critical sections and events. Both have constexpr constructors so global objects can be
// used by other static constructors regardless of initialisation order.
#include <pthread.h>

#include <cstdint>

namespace Vex {

// Recursive mutual exclusion.
class CriticalSection {
public:
    constexpr CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() { pthread_mutex_lock(&m_); }
    void Unlock() { pthread_mutex_unlock(&m_); }
    bool TryLock() { return pthread_mutex_trylock(&m_) == 0; }

private:
    pthread_mutex_t m_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// Event with manual or automatic reset. Time-outs are in milliseconds; 0 is a try and -1
// waits without limit. Pulse wakes the threads waiting at that moment and leaves it reset.
class WEvent {
public:
    constexpr WEvent(bool manualReset = true, bool initialState = false)
        : manual_(manualReset), state_(initialState) {}
    WEvent(const WEvent&) = delete;
    WEvent& operator=(const WEvent&) = delete;

    void Set();
    void Reset();
    void Pulse();
    // True when the event was signalled before the time-out.
    bool Wait(int32_t timeoutMs = -1);
    bool IsSet();

private:
    pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c_ = PTHREAD_COND_INITIALIZER;
    bool manual_;
    bool state_;
    uint64_t generation_ = 0;
};

// Scoped holder of a critical section.
class SingleLock {
public:
    explicit SingleLock(CriticalSection& cs, bool lockNow = true) : cs_(cs) {
        if (lockNow) Lock();
    }
    ~SingleLock() { Unlock(); }
    SingleLock(const SingleLock&) = delete;
    SingleLock& operator=(const SingleLock&) = delete;
    void Lock() {
        if (!held_) { cs_.Lock(); held_ = true; }
    }
    void Unlock() {
        if (held_) { held_ = false; cs_.Unlock(); }
    }

private:
    CriticalSection& cs_;
    bool held_ = false;
};

} // namespace Vex
