/*
 * Wraps a critical section and changes its counter only while the section is held.
 */
#pragma once
// A critical section that counts how deeply it is held.
#include <atomic>
#include <cstdint>

#include "vex/base/sync.h"

class CountedCriticalSection {
public:
    constexpr CountedCriticalSection() = default;
    void Lock() {
        cs_.Lock();
        count_.fetch_add(1, std::memory_order_relaxed);
    }
    void Unlock() {
        count_.fetch_sub(1, std::memory_order_relaxed);
        cs_.Unlock();
    }
    // Reads without locking, so another thread may change the count before the caller uses it.
    int32_t GetCount() const { return count_.load(std::memory_order_relaxed); }

private:
    Vex::CriticalSection cs_;
    std::atomic<int32_t> count_{0};
};
