#include "vex/base/sync.h"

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

} // namespace

void WEvent::Set() {
    pthread_mutex_lock(&m_);
    state_ = true;
    ++generation_;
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

} // namespace Vex
