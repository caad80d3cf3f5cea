#pragma once
// Growable array of plain values used by the spatial classes. It keeps a count, a capacity
// and a growth step; growth copies the storage and zero-fills the new elements.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied as plain bytes");

public:
    explicit GrowArray(int32_t step = 0) : step_(step) {}
    ~GrowArray() { std::free(data_); }
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;

    int32_t Size() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    int32_t Step() const { return step_; }
    bool IsEmpty() const { return count_ == 0; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](int32_t i) { return data_[i]; }
    const T& operator[](int32_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    // A step override of 0 or more replaces the step first. Growing raises the capacity to the
    // larger of capacity + step and the new count (a step of 0 means count / 8 within 4..1024)
    // and zero-fills the new elements; a smaller count only lowers the count.
    void Resize(int32_t stepOverride, int32_t newCount) {
        if (stepOverride >= 0) step_ = stepOverride;
        if (newCount < 0) throw std::bad_alloc();
        if (newCount > capacity_) {
            int64_t step = step_;
            if (step == 0) {
                step = count_ / 8;
                if (step < 4) step = 4;
                if (step > 1024) step = 1024;
            }
            int64_t capacity = int64_t{capacity_} + step;
            if (capacity < newCount) capacity = newCount;
            if (capacity > INT32_MAX) capacity = INT32_MAX;
            Reallocate(static_cast<int32_t>(capacity));
        }
        if (newCount > count_) {
            std::memset(static_cast<void*>(data_ + count_), 0,
                        sizeof(T) * static_cast<size_t>(newCount - count_));
        }
        count_ = newCount;
    }

    T& Push(const T& value) {
        const T copy = value;  // the value may live in the storage that growth replaces
        if (count_ == INT32_MAX) throw std::bad_alloc();
        Resize(-1, count_ + 1);
        data_[count_ - 1] = copy;
        return data_[count_ - 1];
    }

    void Append(const GrowArray& other) {
        const int32_t base = count_;
        const int64_t total = int64_t{count_} + other.count_;
        if (total > INT32_MAX) throw std::bad_alloc();
        Resize(-1, static_cast<int32_t>(total));
        if (other.count_ > 0) {
            std::memmove(static_cast<void*>(data_ + base), other.data_,
                         sizeof(T) * static_cast<size_t>(other.count_));
        }
    }

    // Shifts the tail down by one over element i.
    void RemoveAt(int32_t i) {
        if (i < 0 || i >= count_) return;
        std::memmove(static_cast<void*>(data_ + i), data_ + i + 1,
                     sizeof(T) * static_cast<size_t>(count_ - i - 1));
        --count_;
    }

    // Reallocates to exactly count elements; frees the storage at count 0.
    void ShrinkToFit() {
        if (count_ == 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
        } else if (capacity_ != count_) {
            Reallocate(count_);
        }
    }

    void Clear() { count_ = 0; }

private:
    void Reallocate(int32_t capacity) {
        const size_t bytes = sizeof(T) * static_cast<size_t>(capacity);
        T* block = static_cast<T*>(std::malloc(bytes ? bytes : 1));
        if (!block) throw std::bad_alloc();
        if (count_ > 0) {
            const int32_t keep = count_ < capacity ? count_ : capacity;
            std::memcpy(static_cast<void*>(block), data_, sizeof(T) * static_cast<size_t>(keep));
        }
        std::free(data_);
        data_ = block;
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t step_ = 0;
};
