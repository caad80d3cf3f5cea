#pragma once
// The engine container: "QOFR", a u32 size of everything after it, the u32 form code, then
// chunks of {u32 tag, u32 payload size, u32 version, payload}. All numbers little-endian.
// The writer builds the file in memory and patches the sizes when it closes; the caller
// writes the bytes out (as one whole-file write). The reader is bounded by the bytes given.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vex {

class QOFRFile {
public:
    // Starts the container with its form code.
    void WriteHeader(uint32_t form);
    void BeginChunk(uint32_t tag, uint32_t version);
    void Write(const void* data, size_t size);
    void WriteU32(uint32_t value);
    void EndChunk();
    // Patches the container size; false when a chunk is still open or nothing was started.
    bool CloseHeader();
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t chunkStart_ = 0;  // offset of the open chunk's size field, 0 for none
};

// Writes the header of a container (the engine's free-function form).
inline void QOFRWriteHeader(QOFRFile& file, uint32_t form) { file.WriteHeader(form); }

class QOFRReader {
public:
    struct Chunk {
        uint32_t tag = 0;
        uint32_t version = 0;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
    };
    // Checks the magic, the size and the chunk framing; false for anything malformed.
    bool Open(const uint8_t* data, size_t size);
    uint32_t GetForm() const { return form_; }
    const std::vector<Chunk>& GetChunks() const { return chunks_; }

private:
    uint32_t form_ = 0;
    std::vector<Chunk> chunks_;
};

} // namespace Vex
