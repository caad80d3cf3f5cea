/*
 * Builds a chunked container in a growing byte vector and parses one back. Sizes are unknown while
 * writing, so zeros go in first and are patched later: EndChunk fills the chunk's field,
 * CloseHeader the container's. The order is WriteHeader, then BeginChunk, writes and EndChunk for
 * each chunk, then CloseHeader. Parsed chunks point into the caller's buffer, which must outlive
 * them.
 */
#include "vex/base/qofr.h"

#include <cstring>

namespace Vex {
namespace {

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The top byte is widened before its shift, because 0x80 or more shifted by 24 does not fit a
// signed int.
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

} // namespace

void QOFRFile::WriteHeader(uint32_t form) {
    bytes_.clear();
    chunkStart_ = 0;
    const uint8_t magic[4] = {'Q', 'O', 'F', 'R'};
    Write(magic, 4);
    WriteU32(0);
    WriteU32(form);
}

void QOFRFile::Write(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void QOFRFile::WriteU32(uint32_t value) {
    const size_t at = bytes_.size();
    bytes_.resize(at + 4);
    PutU32(bytes_, at, value);
}

void QOFRFile::BeginChunk(uint32_t tag, uint32_t version) {
    WriteU32(tag);
    chunkStart_ = bytes_.size();
    WriteU32(0);
    WriteU32(version);
}

void QOFRFile::EndChunk() {
    if (!chunkStart_) return;
    // The 8 bytes taken off are the size and version fields: with the size field at 16 and 31
    // bytes written, the payload is 31 - 16 - 8 = 7.
    PutU32(bytes_, chunkStart_, static_cast<uint32_t>(bytes_.size() - chunkStart_ - 8));
    chunkStart_ = 0;
}

bool QOFRFile::CloseHeader() {
    if (bytes_.size() < 12 || chunkStart_ || bytes_.size() - 8 > 0xFFFFFFFFull) return false;
    PutU32(bytes_, 4, static_cast<uint32_t>(bytes_.size() - 8));
    return true;
}

bool QOFRReader::Open(const uint8_t* data, size_t size) {
    form_ = 0;
    chunks_.clear();
    if (!data || size < 12 || std::memcmp(data, "QOFR", 4) != 0) return false;
    if (uint64_t(GetU32(data + 4)) != uint64_t(size) - 8) return false;
    const uint32_t form = GetU32(data + 8);
    size_t at = 12;
    std::vector<Chunk> chunks;
    while (at < size) {
        if (size - at < 12) return false;
        Chunk c;
        c.tag = GetU32(data + at);
        c.size = GetU32(data + at + 4);
        c.version = GetU32(data + at + 8);
        at += 12;
        // Comparing with the bytes left, instead of adding the size to the offset, cannot wrap.
        if (c.size > size - at) return false;
        c.data = data + at;
        at += c.size;
        chunks.push_back(c);
    }
    // Stored only once every chunk has passed, so a failed Open leaves form 0 and no chunks.
    form_ = form;
    chunks_ = std::move(chunks);
    return true;
}

} // namespace Vex
