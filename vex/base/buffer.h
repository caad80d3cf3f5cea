#pragma once
// Memory back ends: a growable byte buffer with a position, and a whole file read into memory.
#include <cstdint>
#include <utility>
#include <vector>

namespace Vex {

// Bytes with a read/write position. The limit is the furthest a seek may go: the buffer's
// length, so the position always lies within or at the end of the written bytes.
class DynamicBuffer {
public:
    DynamicBuffer() = default;
    explicit DynamicBuffer(uint32_t reserveBytes) { bytes_.resize(reserveBytes); }

    // Moves up to n bytes at the position and advances it by the count moved. A write past
    // the length grows the buffer (a gap is zero-filled); the length never exceeds
    // 0x7fffffff, so writes beyond that are short.
    int32_t Read(void* dst, int32_t n);
    int32_t Write(const void* src, int32_t n);

    uint32_t Length() const { return length_; }
    uint32_t Position() const { return position_; }
    uint32_t Limit() const { return Length(); }
    // The position becomes the target, but never beyond the limit (unsigned comparison).
    void Seek(uint32_t target) { position_ = target > Limit() ? Limit() : target; }
    // Cuts or zero-extends the bytes; the position stays within the limit.
    void SetLength(uint32_t length);
    void Clear() { SetLength(0); }

    const uint8_t* Data() const { return bytes_.data(); }
    uint8_t* Data() { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;  // storage; only the first length_ bytes are content
    uint32_t length_ = 0;
    uint32_t position_ = 0;
};

// A file read whole into memory, then read from with a position.
class MemoryFile {
public:
    // Reads the file (a program path, as Vex::File takes it); false when it cannot be read.
    bool Open(const char* path);
    // Takes bytes already in memory as the file's contents, the position at the start.
    void Assign(std::vector<uint8_t> bytes) {
        bytes_ = std::move(bytes);
        position_ = 0;
    }
    void Close();
    // Reads past the end give the bytes that exist.
    int32_t Read(void* dst, int32_t n);
    // Origin 0, 1 or 2 as for Vex::File; the target is clamped to the file.
    void Seek(int64_t offset, int origin);
    int64_t Tell() const { return position_; }
    int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
    const uint8_t* Data() const { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

} // namespace Vex
