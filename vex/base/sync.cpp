#include "vex/base/sync.h"

#include "vex/base/internal/sync_changed.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace Vex {

namespace {

timespec DeadlineAfter(int32_t ms) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// Waits on the condition variable until the deadline (or without limit for a negative
// time-out). False when the deadline passed.
bool WaitUntil(pthread_cond_t& c, pthread_mutex_t& m, int32_t timeoutMs, const timespec& deadline) {
    if (timeoutMs < 0) {
        pthread_cond_wait(&c, &m);
        return true;
    }
    return pthread_cond_clockwait(&c, &m, CLOCK_MONOTONIC, &deadline) != ETIMEDOUT;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

} // namespace

namespace internal {

SyncChanged& TheSyncChanged() {
    static SyncChanged changed;
    return changed;
}

} // namespace internal

void SyncObject::NotifySyncChanged() {
    internal::SyncChanged& changed = internal::TheSyncChanged();
    // Only a thread inside a MultiLock wait needs the news; it counts itself in before it
    // looks at any object, so a release it has not seen always finds it counted.
    if (changed.waiters.load() == 0) return;
    pthread_mutex_lock(&changed.m);
    ++changed.generation;
    pthread_cond_broadcast(&changed.c);
    pthread_mutex_unlock(&changed.m);
}

void WEvent::Set() {
    pthread_mutex_lock(&m_);
    state_ = true;
    // A manual-reset event releases every thread waiting now, even if it is reset before they
    // wake; an automatic-reset one releases a single waiter, the one that takes the state.
    if (manual_) ++generation_;
    pthread_cond_broadcast(&c_);
    pthread_mutex_unlock(&m_);
}

void WEvent::Reset() {
    pthread_mutex_lock(&m_);
    state_ = false;
    pthread_mutex_unlock(&m_);
}

void WEvent::Pulse() {
    pthread_mutex_lock(&m_);
    ++generation_;
    state_ = false;
    pthread_cond_broadcast(&c_);
    pthread_mutex_unlock(&m_);
}

bool WEvent::IsSet() {
    pthread_mutex_lock(&m_);
    bool s = state_;
    pthread_mutex_unlock(&m_);
    return s;
}

bool WEvent::Wait(int32_t timeoutMs) {
    pthread_mutex_lock(&m_);
    const uint64_t startGeneration = generation_;
    const timespec deadline = DeadlineAfter(timeoutMs < 0 ? 0 : timeoutMs);
    bool signalled = false;
    for (;;) {
        if (state_) {
            signalled = true;
            if (!manual_) state_ = false;
            break;
        }
        if (generation_ != startGeneration) {  // pulsed while we waited
            signalled = true;
            break;
        }
        if (timeoutMs == 0) break;
        int rc;
        if (timeoutMs < 0) {
            rc = pthread_cond_wait(&c_, &m_);
        } else {
            rc = pthread_cond_clockwait(&c_, &m_, CLOCK_MONOTONIC, &deadline);
        }
        if (rc == ETIMEDOUT) {
            if (state_ || generation_ != startGeneration) continue;
            break;
        }
    }
    pthread_mutex_unlock(&m_);
    return signalled;
}


Mutex::~Mutex() {
    pthread_cond_destroy(&c_);
    pthread_mutex_destroy(&m_);
}

bool Mutex::Lock(int32_t timeoutMs) {
    const uint32_t self = CurrentThreadId();
    const timespec deadline = DeadlineAfter(timeoutMs < 0 ? 0 : timeoutMs);
    pthread_mutex_lock(&m_);
    bool owned = true;
    while (owner_ != 0 && owner_ != self) {
        if (timeoutMs == 0 || !WaitUntil(c_, m_, timeoutMs, deadline)) {
            owned = owner_ == 0;  // freed just as the time ran out
            if (!owned) break;
        }
    }
    if (owned) {
        owner_ = self;
        ++depth_;
    }
    pthread_mutex_unlock(&m_);
    return owned;
}

bool Mutex::Unlock() {
    pthread_mutex_lock(&m_);
    const bool owner = owner_ == CurrentThreadId();
    const bool freed = owner && --depth_ == 0;
    if (freed) {
        owner_ = 0;
        pthread_cond_signal(&c_);
    }
    pthread_mutex_unlock(&m_);
    if (freed) NotifySyncChanged();
    return owner;
}

Semaphore::~Semaphore() {
    pthread_cond_destroy(&c_);
    pthread_mutex_destroy(&m_);
}

bool Semaphore::Wait(int32_t timeoutMs) {
    const timespec deadline = DeadlineAfter(timeoutMs < 0 ? 0 : timeoutMs);
    pthread_mutex_lock(&m_);
    while (count_ <= 0) {
        if (timeoutMs == 0 || !WaitUntil(c_, m_, timeoutMs, deadline)) {
            if (count_ <= 0) break;
        }
    }
    const bool taken = count_ > 0;
    if (taken) --count_;
    pthread_mutex_unlock(&m_);
    return taken;
}

bool Semaphore::Release(int32_t count, int32_t* previous) {
    pthread_mutex_lock(&m_);
    const bool ok = count > 0 && count <= maximum_ - count_;
    if (previous) *previous = count_;
    if (ok) {
        count_ += count;
        pthread_cond_broadcast(&c_);
    }
    pthread_mutex_unlock(&m_);
    if (ok) NotifySyncChanged();
    return ok;
}

} // namespace Vex
