/*
 * Grows a byte buffer on demand and writes code into it at a movable position. Both writers first
 * call Reserve, which enlarges the block, raises the length and sets the sticky failure flag, and
 * then check Failed before they touch the data. Reset must come first, since Reserve fails while
 * there is no block.
 */
#include "script/memory/code_buffer.h"

#include <cstring>

#include "script/memory/compiler_alloc.h"

namespace {

uint8_t* AlignUp4(void* raw) {
    // Rounding up skips at most 3 bytes, which is why both allocations ask for 3 more: address
    // 1001 becomes 1004.
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 3) & ~uintptr_t{3});
}

} // namespace

void CodeBuffer::Reset(int32_t growthStep) {
    Free();
    growthStep_ = growthStep > 0 ? growthStep : 1;
    raw_ = Utils::TryAlloc(static_cast<size_t>(growthStep_) + 3);
    if (!raw_) {
        flags_ = FlagFailed;
        return;
    }
    data_ = AlignUp4(raw_);
    std::memset(data_, 0, static_cast<size_t>(growthStep_));
    capacity_ = growthStep_;
}

void CodeBuffer::Reserve(int64_t n) {
    if (!data_) {
        flags_ |= FlagFailed;
        return;
    }
    if (Failed()) return;
    // Keeps the new capacity plus its 3 spare bytes within int32_t, so the narrowing casts below
    // lose nothing.
    if (n < 0 || n + growthStep_ > INT32_MAX - 3) {
        flags_ |= FlagFailed;
        return;
    }
    // Equality grows too: after Reset(8), Reserve(8) moves to 16 bytes.
    if (n >= capacity_) {
        const int32_t capacity = static_cast<int32_t>(n + growthStep_);
        void* raw = Utils::TryAlloc(static_cast<size_t>(capacity) + 3);
        if (!raw) {
            flags_ |= FlagFailed;
            return;
        }
        uint8_t* data = AlignUp4(raw);
        std::memcpy(data, data_, static_cast<size_t>(length_));
        std::memset(data + length_, 0, static_cast<size_t>(capacity - length_));
        Utils::ReleaseMemory(raw_);
        raw_ = raw;
        data_ = data;
        capacity_ = capacity;
    }
    // The length never shrinks here, so patching an operand after a Seek backwards keeps the later
    // bytes.
    if (n > length_) length_ = static_cast<int32_t>(n);
}

void CodeBuffer::WriteU32(uint32_t value) {
    Reserve(int64_t{position_} + 4);
    if (Failed()) return;
    // Stores the low byte first whatever the host's byte order: 0x04030201 becomes 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) data_[position_ + i] = static_cast<uint8_t>(value >> (8 * i));
    position_ += 4;
}

void CodeBuffer::WriteBytes(const void* bytes, int32_t count) {
    if (count <= 0) return;
    Reserve(int64_t{position_} + count);
    if (Failed()) return;
    std::memcpy(data_ + position_, bytes, static_cast<size_t>(count));
    position_ += count;
}

bool CodeBuffer::Seek(int32_t position) {
    if (position < 0 || position > length_) {
        flags_ |= FlagSeekRefused;
        return false;
    }
    position_ = position;
    return true;
}

void CodeBuffer::Free() {
    Utils::ReleaseMemory(raw_);
    raw_ = nullptr;
    data_ = nullptr;
    flags_ = 0;
    growthStep_ = position_ = length_ = capacity_ = 0;
}
