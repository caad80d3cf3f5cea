/*
 * Hands out memory by advancing a fill mark through the current frame and moves to another frame
 * when the rest is too small. Init must succeed before Allocate can. FreeFrames invalidates every
 * pointer handed out and zeroes the counters.
 */
#include "script/memory/frame_memory.h"

#include "script/memory/compiler_alloc.h"

#include <cstring>
#include <new>

namespace Utils {

bool FrameMemory::Init(int32_t frameSize) {
    FreeFrames();
    if (frameSize <= 0) return false;
    // Set before AddFrame, which takes the data size from it.
    frameSize_ = frameSize;
    first_ = AddFrame(nullptr);
    current_ = first_;
    if (!first_) frameSize_ = 0;
    return first_ != nullptr;
}

FrameMemory::Frame* FrameMemory::AddFrame(Frame* after) {
    // Header and data in one block.
    void* raw = TryAlloc(sizeof(Frame) + static_cast<size_t>(frameSize_));
    if (!raw) return nullptr;
    Frame* frame = new (raw) Frame;
    frame->data = static_cast<uint8_t*>(raw) + sizeof(Frame);
    frame->used = 0;
    if (after) {
        frame->next = after->next;
        after->next = frame;
    }
    return frame;
}

void* FrameMemory::Allocate(int32_t size, int32_t alignment) {
    if (!current_ || size < 0 || alignment <= 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    // Reserves the worst-case slack whatever the actual address: 10 bytes at alignment 8 take 17.
    const int64_t need = int64_t{size} + alignment - 1;
    // Refused before a frame is added, since an empty one could not hold it either.
    if (need > frameSize_) return nullptr;
    // The unused rest of the frame is given up; later requests do not return to it.
    if (current_->used + need > frameSize_) {
        Frame* next = current_->next ? current_->next : AddFrame(current_);
        if (!next) return nullptr;
        current_ = next;
        current_->used = 0;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(current_->data) + static_cast<uintptr_t>(current_->used) +
                         static_cast<uintptr_t>(alignment - 1);
    current_->used += static_cast<int32_t>(need);
    bytesReserved_ += static_cast<int32_t>(need);
    ++allocationCount_;
    // Clearing the low bits completes the rounding up: from address 1001 at alignment 8, 1008
    // stays 1008, and 10 bytes end at 1018, exactly the 17 reserved.
    return reinterpret_cast<void*>(at & ~static_cast<uintptr_t>(alignment - 1));
}

char* FrameMemory::StrDup(const char* text) {
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(INT32_MAX)) return nullptr;
    char* copy = static_cast<char*>(Allocate(static_cast<int32_t>(length + 1), 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

void FrameMemory::FreeFrames() {
    Frame* frame = first_;
    while (frame) {
        // Read first, because the link lies in the block about to be released.
        Frame* next = frame->next;
        frame->~Frame();
        ReleaseMemory(frame);
        frame = next;
    }
    first_ = current_ = nullptr;
    bytesReserved_ = allocationCount_ = frameSize_ = 0;
}

} // namespace Utils
