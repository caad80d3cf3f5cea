#pragma once
// The fields of a BMP info header that the decoder and the size reader both read: the old
// 12-byte core form (16-bit sides) or the 40-byte-and-longer form. The caller has checked
// that `info` holds at least 12 bytes for the core form and 40 otherwise.
#include <cstdint>

namespace Vex::internal {

inline uint32_t LoadU16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t LoadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

struct BmpInfo {
    int64_t width = 0;
    int64_t height = 0;     // negative for a top-down image
    uint32_t bpp = 0;
    uint32_t compression = 0;
    uint32_t colours = 0;   // palette entries the header names (0: the default for bpp)
};

// True for the core form (an info size below 40).
inline bool IsCoreBmpInfo(uint32_t infoSize) { return infoSize < 40; }

inline BmpInfo ReadBmpInfo(const uint8_t* info, uint32_t infoSize) {
    BmpInfo out;
    if (IsCoreBmpInfo(infoSize)) {
        out.width = LoadU16(info + 4);
        out.height = static_cast<int16_t>(LoadU16(info + 6));
        out.bpp = LoadU16(info + 10);
    } else {
        out.width = static_cast<int32_t>(LoadU32(info + 4));
        out.height = static_cast<int32_t>(LoadU32(info + 8));
        out.bpp = LoadU16(info + 14);
        out.compression = LoadU32(info + 16);
        out.colours = LoadU32(info + 32);
    }
    return out;
}

} // namespace Vex::internal
