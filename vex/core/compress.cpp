/*
 * Moves bytes between coders and their storage. Memory and file slaves offer the same positioned
 * reads and writes, the cursors add a buffer in front of a slave, and the block helpers wrap two
 * memory slaves around one Compress or Decompress call. Short counts carry the end of the data, a
 * full buffer or a failure upwards, and the write cursor turns one into a lasting failure. The
 * output cap of the block helpers is the capacity of the memory slave, so it holds for coders that
 * write through that slave.
 */
#include "vex/core/compress.h"

#include <algorithm>
#include <cstring>

#include "vex/base/file.h"
#include "vex/base/transfer_steps.h"

namespace Vex {

// A null write_ is what makes the slave read-only.
MemorySlave::MemorySlave(const void* data, size_t length)
    : read_(static_cast<const uint8_t*>(data)), write_(nullptr), capacity_(length), length_(length) {}

MemorySlave::MemorySlave(void* data, size_t capacity, size_t length)
    : read_(static_cast<const uint8_t*>(data)), write_(static_cast<uint8_t*>(data)), capacity_(capacity),
      length_(std::min(length, capacity)) {}

size_t MemorySlave::Read(void* dst, size_t size) {
    // Seek can leave the position between length_ and capacity_, so this test also keeps the
    // subtraction below from wrapping around.
    if (position_ >= length_) return 0;
    size_t n = std::min(size, length_ - position_);
    // An empty copy is skipped because memcpy requires valid pointers even for zero bytes.
    if (n) std::memcpy(dst, read_ + position_, n);
    position_ += n;
    return n;
}

size_t MemorySlave::Write(const void* src, size_t size) {
    if (!write_ || position_ >= capacity_) return 0;
    size_t n = std::min(size, capacity_ - position_);
    if (n) std::memcpy(write_ + position_, src, n);
    position_ += n;
    // Overwriting earlier bytes does not shorten the data: with 6 bytes held, writing 2 at
    // position 0 leaves the length at 6.
    length_ = std::max(length_, position_);
    return n;
}

bool MemorySlave::Seek(uint64_t position) {
    // The position just past the last byte is allowed. The comparison is made in 64 bits, before
    // the cast to size_t.
    if (position > capacity_) return false;
    position_ = static_cast<size_t>(position);
    return true;
}

// The file's counts are 32-bit: large transfers go in steps.
size_t FileSlave::Read(void* dst, size_t size) {
    auto* out = static_cast<uint8_t*>(dst);
    return TransferInSteps(size, [&](size_t offset, int32_t count) { return file_.Read(out + offset, count); });
}

size_t FileSlave::Write(const void* src, size_t size) {
    const auto* in = static_cast<const uint8_t*>(src);
    return TransferInSteps(size, [&](size_t offset, int32_t count) { return file_.Write(in + offset, count); });
}

bool FileSlave::Seek(uint64_t position) {
    // A larger value would turn negative in the signed cast below.
    if (position > uint64_t(INT64_MAX)) return false;
    return file_.Seek(static_cast<int64_t>(position), 0);
}

uint64_t FileSlave::Tell() const { return static_cast<uint64_t>(file_.Tell()); }

CompressReadCursor::CompressReadCursor(CompressSlave& slave, size_t bufferSize)
    : slave_(slave), buffer_(std::max<size_t>(bufferSize, 1)) {}

// Hands out buffered bytes first, then either refills the buffer or, when the rest is at least a
// buffer long, reads straight into dst. With a 7-byte buffer, a read of 3 leaves 4 buffered; a
// following read of 10 takes those 4 and refills for the other 6.
size_t CompressReadCursor::Read(void* dst, size_t size) {
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    while (done < size) {
        if (begin_ == end_) {
            if (size - done >= buffer_.size()) {
                size_t n = slave_.Read(out + done, size - done);
                done += n;
                // A direct read is not repeated, since a short count from the slave already means
                // the end of the data or a failure.
                break;
            }
            begin_ = 0;
            end_ = slave_.Read(buffer_.data(), buffer_.size());
            if (end_ == 0) break;
        }
        size_t n = std::min(size - done, end_ - begin_);
        std::memcpy(out + done, buffer_.data() + begin_, n);
        begin_ += n;
        done += n;
    }
    return done;
}

size_t CompressReadCursor::ReadAll(std::vector<uint8_t>& out, uint64_t limit) {
    size_t done = 0;
    const size_t step = 1 << 20;
    while (done < limit) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(limit - done, step));
        size_t at = out.size();
        // Growing by at most 1 MiB ahead of the data keeps a huge limit from being allocated at
        // once. The second resize drops the part that was not filled, and bytes already in out
        // stay in front.
        out.resize(at + want);
        size_t n = Read(out.data() + at, want);
        out.resize(at + n);
        done += n;
        if (n < want) break;
    }
    return done;
}

CompressWriteCursor::CompressWriteCursor(CompressSlave& slave, size_t bufferSize)
    : slave_(slave), buffer_(std::max<size_t>(bufferSize, 1)) {}

// The result of this last flush is lost, so a caller that must know whether the data arrived calls
// Flush itself first.
CompressWriteCursor::~CompressWriteCursor() { Flush(); }

bool CompressWriteCursor::Write(const void* src, size_t size) {
    if (failed_) return false;
    if (size == 0) return true;  // an empty write may come with no buffer at all
    const auto* in = static_cast<const uint8_t*>(src);
    count_ += size;
    if (used_ + size <= buffer_.size()) {
        std::memcpy(buffer_.data() + used_, in, size);
        used_ += size;
        return true;
    }
    // Buffered bytes must reach the slave before the new ones, or the output would be out of
    // order. The buffer is empty afterwards, so a large write can bypass it.
    if (!Flush()) return false;
    if (size >= buffer_.size()) {
        if (slave_.Write(in, size) != size) failed_ = true;
        return !failed_;
    }
    std::memcpy(buffer_.data(), in, size);
    used_ = size;
    return true;
}

bool CompressWriteCursor::Flush() {
    if (failed_) return false;
    if (used_ && slave_.Write(buffer_.data(), used_) != used_) failed_ = true;
    // Cleared on failure as well: the slave may have taken part of the bytes, and sending them
    // again would duplicate that part.
    used_ = 0;
    return !failed_;
}

size_t Compressor::CompressBlock(void* dst, size_t capacity, const void* src, size_t length, int level) {
    MemorySlave out(dst, capacity, 0);
    MemorySlave in(src, length);
    if (!Compress(out, in, length, level)) return 0;
    // The output slave starts empty at position 0, so its position after coding is the stream
    // size.
    return static_cast<size_t>(out.Tell());
}

int64_t Compressor::DecompressBlock(void* dst, size_t expected, const void* src, size_t length) {
    MemorySlave out(dst, expected, 0);
    MemorySlave in(src, length);
    // Failure is -1 rather than 0, because a valid stream may decode to nothing.
    if (!Decompress(out, in, length)) return -1;
    return static_cast<int64_t>(out.Tell());
}

} // namespace Vex
