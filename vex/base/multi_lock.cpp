/*
 * Takes several sync objects at once or none of them. The constructor validates and sorts the
 * objects; Lock then repeats an all-or-nothing attempt, sleeping on the shared change signal
 * between failures until it succeeds or the deadline passes.
 */
#include "vex/base/multi_lock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>

#include "vex/base/internal/monotonic_deadline.h"
#include "vex/base/internal/sync_changed.h"

namespace Vex {

MultiLock::MultiLock(SyncObject* const* objects, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (!objects[i] || !objects[i]->StateMutex()) valid_ = false;
        objects_.push_back(objects[i]);
    }
    // Sorting calls StateMutex on every entry, so a null object must end construction here.
    if (!valid_) return;
    // A fixed order of the state mutexes keeps two MultiLocks from deadlocking each other.
    std::sort(objects_.begin(), objects_.end(), [](SyncObject* a, SyncObject* b) {
        return std::less<pthread_mutex_t*>()(a->StateMutex(), b->StateMutex());
    });
    // After sorting, duplicates are neighbours. They are refused because TryTakeAll would lock the
    // same mutex twice.
    for (size_t i = 1; i < objects_.size(); ++i) {
        if (objects_[i]->StateMutex() == objects_[i - 1]->StateMutex()) valid_ = false;
    }
}

bool MultiLock::TryTakeAll(uint32_t tid) {
    for (SyncObject* o : objects_) pthread_mutex_lock(o->StateMutex());
    bool all = true;
    for (SyncObject* o : objects_) {
        if (!o->IsAvailableLocked(tid)) {
            all = false;
            break;
        }
    }
    if (all) {
        // Taking starts only once every object proved available, with all state mutexes still
        // held, so no other thread can change one in between.
        for (SyncObject* o : objects_) o->TakeLocked(tid);
    }
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) pthread_mutex_unlock((*it)->StateMutex());
    return all;
}

int32_t MultiLock::Lock(int32_t timeoutMs) {
    if (!valid_) return kInvalid;
    const uint32_t tid = static_cast<uint32_t>(syscall(SYS_gettid));
    const timespec deadline = internal::MonotonicDeadline(timeoutMs);
    internal::SyncChanged& changed = internal::TheSyncChanged();
    // Registered before the first attempt, because releases bump the generation only while someone
    // waits.
    changed.waiters.fetch_add(1);
    int32_t result = kTimedOut;
    bool expired = false;
    for (;;) {
        pthread_mutex_lock(&changed.m);
        // Read before the attempt: a release that comes after a failed try changes the generation,
        // so the loop below does not sleep through it.
        const uint64_t seen = changed.generation;
        pthread_mutex_unlock(&changed.m);
        if (TryTakeAll(tid)) {
            result = kLocked;
            break;
        }
        // A zero timeout gets exactly one attempt; a negative one never expires.
        if (timeoutMs == 0 || expired) break;
        pthread_mutex_lock(&changed.m);
        while (changed.generation == seen && !expired) {
            if (timeoutMs < 0) {
                pthread_cond_wait(&changed.c, &changed.m);
            } else if (pthread_cond_clockwait(&changed.c, &changed.m, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT) {
                expired = true;  // one last try below
            }
        }
        pthread_mutex_unlock(&changed.m);
    }
    changed.waiters.fetch_sub(1);
    return result;
}

} // namespace Vex
