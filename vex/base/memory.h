#pragma once
// Allocation and intrusive reference counts shared by every subsystem.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace Vex {

// Allocation failure throws std::bad_alloc; no caller relies on a fallible allocator.
void* Alloc(size_t bytes);
void Free(void* p);

// Atomic 32-bit counter.
class ProtectedLong {
public:
    constexpr ProtectedLong(int32_t v = 0) : value_(v) {}
    int32_t Increment() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int32_t Decrement() { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int32_t Exchange(int32_t v) { return value_.exchange(v, std::memory_order_acq_rel); }
    int32_t Get() const { return value_.load(std::memory_order_acquire); }
    operator int32_t() const { return Get(); }

private:
    std::atomic<int32_t> value_;
};

// Intrusive count that starts at 1 for the creator; Release deletes the object at 0. The
// count changes atomically, so references may be taken and dropped on any thread. A copy
// is a new object and starts at 1 again.
class ReferenceCount {
public:
    ReferenceCount() = default;
    ReferenceCount(const ReferenceCount&) : count_(1) {}
    ReferenceCount& operator=(const ReferenceCount&) { return *this; }
    virtual ~ReferenceCount() = default;

    void AddReference() const { count_.fetch_add(1, std::memory_order_relaxed); }
    // Returns true when this call destroyed the object.
    bool Release() const {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }
    int32_t GetReferenceCount() const { return count_.load(std::memory_order_acquire); }

private:
    mutable std::atomic<int32_t> count_{1};
};

} // namespace Vex
