/*
 * Take is the one place that reads from the stream, and it keeps left_ in step. The public readers
 * build little-endian numbers, KUIDs and text on it, whatever the byte order of the machine.
 */
#include "assetdb/tables/block_reader.h"

#include <string>

#include "core/streams/stream.h"

BlockReader::BlockReader(TStream& stream) : stream_(stream) {
    const int64_t position = stream.Tell();
    const int64_t size = stream.Size();
    // A position past the end gives 0; the bare difference would be negative and turn into a huge
    // unsigned count.
    left_ = size > position ? static_cast<uint64_t>(size - position) : 0;
}

bool BlockReader::Take(void* dst, uint32_t n) {
    if (failed_ || n > left_) {
        // Nothing was taken, yet the reader stays failed, so a smaller read cannot succeed on the
        // refused field's bytes.
        failed_ = true;
        return false;
    }
    if (stream_.Read(dst, static_cast<int32_t>(n)) != static_cast<int32_t>(n)) {
        failed_ = true;
        return false;
    }
    left_ -= n;
    return true;
}

bool BlockReader::ReadU16(uint16_t& value) {
    uint8_t b[2];
    if (!Take(b, 2)) return false;
    value = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool BlockReader::ReadU32(uint32_t& value) {
    uint8_t b[4];
    if (!Take(b, 4)) return false;
    // The top byte is made unsigned before the shift, since 0x80 << 24 does not fit an int.
    value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool BlockReader::ReadKuid(KUID& value) {
    uint32_t content = 0, packed = 0;
    if (!ReadU32(content) || !ReadU32(packed)) return false;
    value = KUID::Unpack(packed, static_cast<int32_t>(content));
    return true;
}

bool BlockReader::ReadText(Vex::String& value) {
    uint32_t n = 0;
    if (!ReadU32(n)) return false;
    if (n > kMaxTextBytes || n > left_) {
        failed_ = true;
        return false;
    }
    std::string bytes(n, '\0');
    if (n > 0 && !Take(bytes.data(), n)) return false;
    // All n bytes are taken before the cut, so the next field starts in the right place.
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    value = Vex::String(std::move(bytes));
    return true;
}

bool BlockReader::CanHold(uint64_t count, uint64_t itemBytes) const {
    if (failed_) return false;
    if (itemBytes == 0) return true;
    // Division cannot overflow as a product could: 40 bytes left hold 40 / 16 = 2 items of 16
    // bytes.
    return count <= left_ / itemBytes;
}
