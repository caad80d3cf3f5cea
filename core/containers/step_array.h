#pragma once
// StepArray<T, G>: a contiguous array that grows in steps of G elements. When a push would
// pass the capacity, the new capacity is (count + 1 + G) rounded down to a multiple of G
// (0 -> G, G -> 2G), the items are copied to a new block and the old block is freed.
// Items are plain values (numbers, bytes, pointers).
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/containers/container_memory.h"

template <typename T, int32_t G>
class StepArray {
    static_assert(G > 0, "the growth step is positive");
    static_assert(std::is_trivially_copyable_v<T>, "items are copied as plain bytes");

public:
    StepArray() = default;
    StepArray(const StepArray&) = delete;
    StepArray& operator=(const StepArray&) = delete;
    StepArray(StepArray&& o) noexcept
        : count_(std::exchange(o.count_, 0)), capacity_(std::exchange(o.capacity_, 0)),
          items_(std::exchange(o.items_, nullptr)) {}
    StepArray& operator=(StepArray&& o) noexcept {
        if (this != &o) {
            Free();
            count_ = std::exchange(o.count_, 0);
            capacity_ = std::exchange(o.capacity_, 0);
            items_ = std::exchange(o.items_, nullptr);
        }
        return *this;
    }
    ~StepArray() { Free(); }

    int32_t Size() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    T* Data() { return items_; }
    const T* Data() const { return items_; }
    T& operator[](int32_t i) { return items_[i]; }
    const T& operator[](int32_t i) const { return items_[i]; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

    void PushBack(const T& value) {
        const T copy = value;   // the value may live in the block that growth frees
        if (count_ + int64_t{1} > capacity_) Grow();
        items_[count_++] = copy;
    }

    // Sets the count to 0 and frees the item block.
    void Free() {
        if (items_) FreeContainerMemory(items_);
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

private:
    void Grow() {
        const int64_t wanted = (int64_t{count_} + 1 + G) / G * G;
        if (wanted > INT32_MAX) throw std::bad_alloc();
        T* block = static_cast<T*>(AllocContainerMemory(static_cast<size_t>(wanted) * sizeof(T)));
        if (count_ > 0) std::memcpy(static_cast<void*>(block), items_, sizeof(T) * count_);
        if (items_) FreeContainerMemory(items_);
        items_ = block;
        capacity_ = static_cast<int32_t>(wanted);
    }

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    T* items_ = nullptr;
};
