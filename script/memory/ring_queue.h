#pragma once
// Utils::Queue<T, Tag>: a ring queue of plain values that grows by a fixed step (128 items).
// Growth unrolls the ring into the new array, so items keep their order across a wrap.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "script/memory/compiler_alloc.h"

namespace Utils {

template <typename T, int Tag>
class Queue {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied as plain bytes");

public:
    Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;
    virtual ~Queue() { Free(); }

    bool Push(T value) {
        if (count_ == capacity_ && !Grow()) return false;
        items_[write_] = value;
        write_ = (write_ + 1) % capacity_;
        ++count_;
        return true;
    }
    // False when empty.
    bool Pop(T& out) {
        if (count_ == 0) return false;
        out = items_[read_];
        read_ = (read_ + 1) % capacity_;
        --count_;
        return true;
    }
    bool Grow() {
        const int64_t grown = int64_t{capacity_} + step_;
        if (grown > INT32_MAX / static_cast<int64_t>(sizeof(T))) return false;
        T* items = static_cast<T*>(TryAlloc(sizeof(T) * static_cast<size_t>(grown)));
        if (!items) return false;
        if (count_ > 0) {
            // From the read index to the end of the old array, then from 0 to the write index.
            const int32_t tail = capacity_ - read_;
            const int32_t first = count_ < tail ? count_ : tail;
            std::memcpy(static_cast<void*>(items), items_ + read_, sizeof(T) * static_cast<size_t>(first));
            std::memcpy(static_cast<void*>(items + first), items_, sizeof(T) * static_cast<size_t>(count_ - first));
        }
        ReleaseMemory(items_);
        items_ = items;
        capacity_ = static_cast<int32_t>(grown);
        read_ = 0;
        write_ = count_ % capacity_;
        return true;
    }
    void Free() {
        ReleaseMemory(items_);
        items_ = nullptr;
        capacity_ = count_ = read_ = write_ = 0;
    }

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }

private:
    T* items_ = nullptr;
    int32_t capacity_ = 0;
    int32_t step_ = 128;
    int32_t count_ = 0;
    int32_t read_ = 0;
    int32_t write_ = 0;
};

} // namespace Utils
