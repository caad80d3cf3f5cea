/*
 * Provides a growable byte buffer and an in-memory copy of a file, each read through a moving
 * position. In DynamicBuffer the size of bytes_ is the storage and length_ the part in use, so
 * bytes past length_ may be stale and are zeroed before they become readable. MemoryFile loads
 * everything in Open and then serves Read and Seek from memory.
 */
#include "vex/base/buffer.h"

#include <algorithm>
#include <cstring>

#include "vex/base/file.h"

namespace Vex {

namespace {
// The largest signed 32-bit value, so transfer counts fit the int32_t results.
constexpr uint32_t kMaxLength = 0x7fffffffu;
}

int32_t DynamicBuffer::Read(void* dst, int32_t n) {
    if (n <= 0 || position_ >= Length()) return 0;
    // A request beyond the end is shortened: 10 bytes asked with 4 left returns 4.
    const uint32_t count = std::min(static_cast<uint32_t>(n), Length() - position_);
    std::memcpy(dst, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int32_t>(count);
}

int32_t DynamicBuffer::Write(const void* src, int32_t n) {
    if (n <= 0 || position_ >= kMaxLength) return 0;
    const uint32_t count = std::min(static_cast<uint32_t>(n), kMaxLength - position_);
    const uint32_t end = position_ + count;
    // Storage of 256 bytes grows to 512 for an end of 300, but straight to 2000 for an end of
    // 2000.
    if (end > bytes_.size()) {
        // Grow geometrically.
        const uint64_t grown = std::max<uint64_t>(std::max<uint64_t>(bytes_.size() * 2ull, 256), end);
        bytes_.resize(static_cast<size_t>(std::min<uint64_t>(grown, kMaxLength)));
    }
    // With length 4 and position 10, bytes 4 to 9 are cleared first. This has to happen before
    // length_ moves.
    if (position_ > length_) std::memset(bytes_.data() + length_, 0, position_ - length_);
    std::memcpy(bytes_.data() + position_, src, count);
    position_ = end;
    if (end > length_) length_ = end;
    return static_cast<int32_t>(count);
}

void DynamicBuffer::SetLength(uint32_t length) {
    if (length > kMaxLength) length = kMaxLength;
    if (length > bytes_.size()) bytes_.resize(length);
    // Storage beyond the old length may hold older bytes: a longer length reads as zeros.
    if (length > length_) std::memset(bytes_.data() + length_, 0, length - length_);
    length_ = length;
    // Shortening pulls the position back to the new end; the storage itself is kept.
    if (position_ > length) position_ = length;
}

bool MemoryFile::Open(const char* path) {
    Close();
    File file;
    if (file.Open(path, File::ModePlain) != 0) return false;
    const int64_t size = file.Size();
    // The bound also makes the cast to the 32-bit read count below lossless.
    if (size < 0 || size > static_cast<int64_t>(kMaxLength)) return false;
    bytes_.resize(static_cast<size_t>(size));
    if (file.Read(bytes_.data(), static_cast<int32_t>(size)) != size) {
        bytes_.clear();
        return false;
    }
    return true;
}

void MemoryFile::Close() {
    bytes_.clear();
    // clear alone would keep the memory of a large file allocated.
    bytes_.shrink_to_fit();
    position_ = 0;
}

int32_t MemoryFile::Read(void* dst, int32_t n) {
    if (n <= 0 || position_ >= Size()) return 0;
    const int64_t count = std::min<int64_t>(n, Size() - position_);
    std::memcpy(dst, bytes_.data() + position_, static_cast<size_t>(count));
    position_ += count;
    return static_cast<int32_t>(count);
}

void MemoryFile::Seek(int64_t offset, int origin) {
    // Origin 1 counts from the position, 2 from the end, other values from the start. With size 10
    // and position 4, an offset of 3 from the position gives 7, 100 gives 10 and -9 gives 0.
    const int64_t base = origin == 1 ? position_ : origin == 2 ? Size() : 0;
    // Clamp before adding: the base lies within the file, so only the offset can leave it.
    if (offset >= Size() - base) position_ = Size();
    else if (offset <= -base) position_ = 0;
    else position_ = base + offset;
}

} // namespace Vex
