#include "script/source/script_crc.h"

#include <zlib.h>

#include <cstring>

#include "vex/base/ascii.h"

uint32_t Crc32(const void* bytes, size_t length) {
    // zlib's crc32 is the standard reflected 0xEDB88320 form with the usual pre- and
    // post-inversion; fed in pieces so that lengths beyond its 32-bit count work too.
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef* p = static_cast<const Bytef*>(bytes);
    while (length > 0) {
        const uInt piece = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
        crc = crc32(crc, p, piece);
        p += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(crc);
}

uint32_t Crc32Lower(const char* text) {
    uLong crc = crc32(0L, Z_NULL, 0);
    if (!text) return 0;
    Bytef chunk[256];
    size_t used = 0;
    for (const char* p = text; *p; ++p) {
        chunk[used++] = static_cast<Bytef>(Vex::AsciiToLower(*p));
        if (used == sizeof chunk) {
            crc = crc32(crc, chunk, static_cast<uInt>(used));
            used = 0;
        }
    }
    crc = crc32(crc, chunk, static_cast<uInt>(used));
    return static_cast<uint32_t>(crc);
}
