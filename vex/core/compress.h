#pragma once
// Block compression framework: a coder base with stream-to-stream virtual operations over
// I/O slaves (memory or file), plus the one-call block helpers with an output cap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vex/base/memory.h"

namespace Vex {

class File;

// One end of a compression: a source or sink of bytes with a position.
class CompressSlave {
public:
    virtual ~CompressSlave() = default;
    // Reads up to size bytes at the position and moves past them; returns the count read,
    // which is short only at the end of the data or on a failure.
    virtual size_t Read(void* dst, size_t size) = 0;
    // Writes at the position and moves past the bytes; returns the count written, which is
    // short when the slave is full or the write failed.
    virtual size_t Write(const void* src, size_t size) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Tell() const = 0;
};

// A slave over caller memory. The read-only form reads the given bytes; the writable form
// writes into a buffer of fixed capacity and reports a short write at the capacity.
class MemorySlave : public CompressSlave {
public:
    MemorySlave(const void* data, size_t length);
    MemorySlave(void* data, size_t capacity, size_t length);

    size_t Read(void* dst, size_t size) override;
    size_t Write(const void* src, size_t size) override;
    bool Seek(uint64_t position) override;
    uint64_t Tell() const override { return position_; }

    // The bytes held: the initial length, extended by writes.
    size_t Length() const { return length_; }

private:
    const uint8_t* read_;
    uint8_t* write_;
    size_t capacity_;
    size_t length_;
    size_t position_ = 0;
};

// A slave over an open file, at the file's own position.
class FileSlave : public CompressSlave {
public:
    explicit FileSlave(File& file) : file_(file) {}

    size_t Read(void* dst, size_t size) override;
    size_t Write(const void* src, size_t size) override;
    bool Seek(uint64_t position) override;
    uint64_t Tell() const override;

private:
    File& file_;
};

// Buffered reading through a slave.
class CompressReadCursor {
public:
    explicit CompressReadCursor(CompressSlave& slave, size_t bufferSize = 1 << 16);

    // Reads up to size bytes; returns the count read.
    size_t Read(void* dst, size_t size);
    // Reads up to limit bytes (all the slave holds when fewer) onto the end of out; returns
    // the count read. The buffer grows with what arrives, never with the limit itself.
    size_t ReadAll(std::vector<uint8_t>& out, uint64_t limit);

private:
    CompressSlave& slave_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

// Buffered writing through a slave. A short write by the slave makes the cursor fail, and
// every later write fails too.
class CompressWriteCursor {
public:
    explicit CompressWriteCursor(CompressSlave& slave, size_t bufferSize = 1 << 16);
    ~CompressWriteCursor();

    bool Write(const void* src, size_t size);
    bool Flush();
    bool Failed() const { return failed_; }
    // Bytes accepted so far (written or buffered).
    uint64_t Count() const { return count_; }

private:
    CompressSlave& slave_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    uint64_t count_ = 0;
    bool failed_ = false;
};

// The base of the coders. Coders are reference counted; create one, call it, release it.
class Compressor : public ReferenceCount {
public:
    ~Compressor() override = default;

    // Codes length bytes from in into out at the given level; true when the stream was
    // written.
    virtual bool Compress(CompressSlave& out, CompressSlave& in, uint64_t length, int level) = 0;
    // Decodes the stream of length bytes from in into out; true when it was decoded whole.
    virtual bool Decompress(CompressSlave& out, CompressSlave& in, uint64_t length) = 0;
    // Prepares the coder; the base needs nothing.
    virtual void Initialise() {}
    // Frees the work buffers.
    virtual void ReleaseBuffers() {}

    // Compresses src into dst of the given capacity; returns the stream size, or 0 when the
    // stream did not fit or could not be written.
    size_t CompressBlock(void* dst, size_t capacity, const void* src, size_t length, int level);
    // Decompresses the stream src into dst, never writing beyond expected bytes. Returns the
    // number of bytes produced, or -1 when the stream is damaged or decodes to more than
    // expected. Callers compare the count with the length they expect.
    int64_t DecompressBlock(void* dst, size_t expected, const void* src, size_t length);
};

// The framework's own name for the coder base.
using Compress = Compressor;

} // namespace Vex
