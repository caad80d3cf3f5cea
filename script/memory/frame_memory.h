#pragma once
// Utils::FrameMemory: a bump allocator over a chain of equal-size frames. Nothing is freed one
// by one; FreeFrames releases every frame at once. A request must fit a single frame with its
// alignment slack, so a text of 2048 bytes or more never fits a 2048-byte frame.
#include <cstddef>
#include <cstdint>

namespace Utils {

class FrameMemory {
public:
    struct Frame {
        uint8_t* data = nullptr;   // the first data byte, directly after the header
        int32_t used = 0;
        Frame* next = nullptr;
    };

    FrameMemory() = default;
    // Sets up the first frame of frameSize bytes; false when it cannot be allocated.
    explicit FrameMemory(int32_t frameSize) { Init(frameSize); }
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;
    virtual ~FrameMemory() { FreeFrames(); }

    // Frees any frames, then allocates the first frame of frameSize bytes.
    bool Init(int32_t frameSize);

    // size bytes aligned to `alignment` (a power of two), or null.
    void* Allocate(int32_t size, int32_t alignment);
    // A copy of text in frame memory (alignment 1); null for no text or when it does not fit.
    char* StrDup(const char* text);
    // A new frame linked after `after`, or null.
    Frame* AddFrame(Frame* after);
    // Frees every frame. Allocation fails until Init runs again.
    void FreeFrames();

    int32_t BytesReserved() const { return bytesReserved_; }
    int32_t AllocationCount() const { return allocationCount_; }
    int32_t FrameSize() const { return frameSize_; }
    const Frame* CurrentFrame() const { return current_; }
    const Frame* FirstFrame() const { return first_; }

private:
    Frame* first_ = nullptr;
    Frame* current_ = nullptr;
    int32_t bytesReserved_ = 0;
    int32_t allocationCount_ = 0;
    int32_t frameSize_ = 0;
};

} // namespace Utils
