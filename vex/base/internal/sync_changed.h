#pragma once
// The process-wide "sync changed" signal: MultiLock waiters sleep on it, and every release of
// a mutex or semaphore bumps its generation while someone waits.
#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace Vex {
namespace internal {

struct SyncChanged {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    uint64_t generation = 0;     // guarded by m
    std::atomic<int32_t> waiters{0};
};

SyncChanged& TheSyncChanged();

} // namespace internal
} // namespace Vex
