#pragma once
// CopyableAtomic<T>: an atomic value for fields of records that are copied member-wise.
// Copying loads the source and stores into the target; bit updates are atomic OR and AND, so
// cached bits written under a shared lock by several readers never lose each other's changes.
#include <atomic>

template <typename T>
class CopyableAtomic {
public:
    constexpr CopyableAtomic(T value = T{}) : value_(value) {}
    CopyableAtomic(const CopyableAtomic& o) : value_(o.Load()) {}
    CopyableAtomic& operator=(const CopyableAtomic& o) {
        Store(o.Load());
        return *this;
    }
    CopyableAtomic& operator=(T value) {
        Store(value);
        return *this;
    }

    T Load() const { return value_.load(std::memory_order_acquire); }
    operator T() const { return Load(); }
    void Store(T value) { value_.store(value, std::memory_order_release); }

    bool Test(T bits) const { return (Load() & bits) != 0; }
    void Set(T bits) { value_.fetch_or(bits, std::memory_order_acq_rel); }
    void Clear(T bits) { value_.fetch_and(static_cast<T>(~bits), std::memory_order_acq_rel); }
    void Assign(T bits, bool on) { on ? Set(bits) : Clear(bits); }

private:
    std::atomic<T> value_;
};
