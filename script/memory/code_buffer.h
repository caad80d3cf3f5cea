#pragma once
// CodeBuffer: the growable byte buffer of the code generator and the library writer. A failed
// allocation sets a sticky failure flag; every later write does nothing, and the user checks
// the flag once at the end.
#include <cstdint>

class CodeBuffer {
public:
    enum : uint32_t { FlagFailed = 1, FlagSeekRefused = 2 };

    CodeBuffer() = default;
    CodeBuffer(const CodeBuffer&) = delete;
    CodeBuffer& operator=(const CodeBuffer&) = delete;
    ~CodeBuffer() { Free(); }

    // Frees the old block and starts empty with room for growthStep bytes.
    void Reset(int32_t growthStep);
    // Makes the buffer at least n bytes long; bytes that are new to it read as zero, so a
    // reserved gap can be filled in later.
    void Reserve(int64_t n);
    void WriteU32(uint32_t value);
    void WriteBytes(const void* bytes, int32_t count);
    // Moves the write position (to patch an operand); beyond the length it is refused.
    bool Seek(int32_t position);
    void Free();

    bool Failed() const { return (flags_ & FlagFailed) != 0; }
    int32_t Position() const { return position_; }
    int32_t Length() const { return length_; }
    int32_t Capacity() const { return capacity_; }
    const uint8_t* Data() const { return data_; }

private:
    uint32_t flags_ = 0;
    int32_t growthStep_ = 0;
    int32_t position_ = 0;
    int32_t length_ = 0;
    int32_t capacity_ = 0;
    uint8_t* data_ = nullptr;
    void* raw_ = nullptr;
};
