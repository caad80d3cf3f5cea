#pragma once
// Waits for several synchronisation objects (mutexes, semaphores) and takes all of them at
// once or none. The objects are released one by one by their owner afterwards (unlock the
// mutexes; a semaphore's unit is consumed).
#include <cstdint>
#include <vector>

#include "vex/base/sync.h"

namespace Vex {

class MultiLock {
public:
    static constexpr int32_t kLocked = 0;    // every object was taken
    static constexpr int32_t kTimedOut = 1;  // none was taken within the time-out
    static constexpr int32_t kInvalid = 2;   // an object cannot join (or appears twice)

    MultiLock(SyncObject* const* objects, int32_t count);
    MultiLock(const MultiLock&) = delete;
    MultiLock& operator=(const MultiLock&) = delete;

    // Wait-all: takes every object, or none when the time-out (ms; 0 a try, -1 no limit)
    // passes first.
    int32_t Lock(int32_t timeoutMs = -1);

private:
    // Takes all when all are available to the calling thread now.
    bool TryTakeAll(uint32_t tid);

    std::vector<SyncObject*> objects_;  // in the address order of their state mutexes
    bool valid_ = true;
};

} // namespace Vex
