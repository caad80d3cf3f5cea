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

// Something a thread can wait for (a thread, a mutex, a semaphore). Time-outs are in
// milliseconds; 0 is a try and -1 waits without limit. True when the wait was satisfied.
class SyncObject {
public:
    SyncObject() = default;
    SyncObject(const SyncObject&) = delete;
    SyncObject& operator=(const SyncObject&) = delete;
    virtual ~SyncObject() = default;
    virtual bool Wait(int32_t timeoutMs = -1) = 0;

protected:
    friend class MultiLock;
    // What MultiLock needs to take several objects at once: the mutex that guards the
    // object's state (null when it cannot join a MultiLock), and, with that mutex held,
    // whether the thread could take the object now, and taking it.
    virtual pthread_mutex_t* StateMutex() { return nullptr; }
    virtual bool IsAvailableLocked(uint32_t) const { return false; }
    virtual void TakeLocked(uint32_t) {}
    // Wakes the threads waiting in a MultiLock after an object became available.
    static void NotifySyncChanged();
};

// Unnamed mutex owned by one thread at a time and recursive for its owner, with timed waits.
class Mutex : public SyncObject {
public:
    Mutex() = default;
    ~Mutex() override;
    // True when the caller owns the mutex (one level deeper when it already did).
    bool Lock(int32_t timeoutMs = -1);
    bool TryLock() { return Lock(0); }
    // Gives up one level; false (and nothing changes) when the caller is not the owner.
    bool Unlock();
    bool Wait(int32_t timeoutMs = -1) override { return Lock(timeoutMs); }

protected:
    pthread_mutex_t* StateMutex() override { return &m_; }
    bool IsAvailableLocked(uint32_t tid) const override { return owner_ == 0 || owner_ == tid; }
    void TakeLocked(uint32_t tid) override {
        owner_ = tid;
        ++depth_;
    }

private:
    pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c_ = PTHREAD_COND_INITIALIZER;
    uint32_t owner_ = 0;  // thread id of the owner, 0 when free
    uint32_t depth_ = 0;
};

// Counting semaphore with an initial and a maximum count.
class Semaphore : public SyncObject {
public:
    Semaphore(int32_t initialCount, int32_t maximumCount)
        : count_(initialCount), maximum_(maximumCount) {}
    ~Semaphore() override;
    // Takes one unit; false when none came within the time-out.
    bool Wait(int32_t timeoutMs = -1) override;
    // Gives back count units; fails (and changes nothing) when count is not positive or the
    // count would pass the maximum. previous receives the count before the release.
    bool Release(int32_t count = 1, int32_t* previous = nullptr);

protected:
    pthread_mutex_t* StateMutex() override { return &m_; }
    bool IsAvailableLocked(uint32_t) const override { return count_ > 0; }
    void TakeLocked(uint32_t) override { --count_; }

private:
    pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c_ = PTHREAD_COND_INITIALIZER;
    int32_t count_;
    int32_t maximum_;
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
