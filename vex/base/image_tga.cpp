// Targa files: types 1 (palette), 2 (true colour), 3 (grey) and their run-length forms 9, 10
// and 11, with 8, 15, 16, 24 or 32 bits per pixel, and either vertical origin.
#include "vex/base/bitmap.h"

namespace Vex {
namespace {

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// One pixel of `bytes` bytes as a pixel word.
uint32_t Word(const uint8_t* p, uint32_t bytes, bool grey, bool alpha16) {
    switch (bytes) {
    // A grey byte is copied into all three colours, 0x80 becoming 0xFF808080. Otherwise the byte
    // is returned bare, as an index for the caller to look up.
    case 1: return grey ? 0xFF000000u | (uint32_t(p[0]) * 0x010101u) : p[0];
    case 2: {
        const uint32_t v = U16(p);
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        const uint32_t a = alpha16 ? ((v & 0x8000) ? 255 : 0) : 255;
        // Widens 5 bits to 8 with rounding: 0 stays 0, 16 gives 4095 / 31 = 132 and 31 gives 255.
        return (a << 24) | (((r * 255 + 15) / 31) << 16) | (((g * 255 + 15) / 31) << 8) | ((b * 255 + 15) / 31);
    }
    case 3: return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    default: return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
}

} // namespace

bool Bitmap::DecodeTga(const uint8_t* data, size_t size, Bitmap& out) {
    // Emptied first, so every refusal below leaves an empty bitmap.
    out = Bitmap();
    if (!data || size < 18) return false;
    const uint32_t idLength = data[0], mapType = data[1], type = data[2];
    const uint32_t mapFirst = U16(data + 3), mapLength = U16(data + 5), mapBits = data[7];
    const uint32_t width = U16(data + 12), height = U16(data + 14), bpp = data[16], desc = data[17];
    const uint32_t base = type & ~8u;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if (!SizeAllowed(width, height)) return false;
    if (mapType > 1 || (base == 1 && mapType != 1)) return false;
    if (base == 1 && bpp != 8) return false;
    if (base == 2 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (base == 3 && bpp != 8) return false;
    const uint32_t attributeBits = desc & 15;

    uint64_t at = 18 + uint64_t(idLength);
    // Has 256 entries whatever the map's length, so any index byte stays inside it; indices the
    // map does not cover read as 0.
    uint32_t palette[256] = {};
    if (mapType == 1) {
        const uint32_t entryBytes = (mapBits + 7) / 8;
        if (entryBytes < 2 || entryBytes > 4) return false;
        if (at + uint64_t(mapLength) * entryBytes > size) return false;
        // Only palette images store the map, so only they need it to fit: first entry 250 with 10
        // entries would run to 260 and is refused.
        if (base == 1 && (mapFirst + mapLength > 256)) return false;
        for (uint32_t i = 0; i < mapLength; ++i) {
            const uint32_t w = Word(data + at + uint64_t(i) * entryBytes, entryBytes, false, mapBits == 16 || entryBytes == 4);
            // Entries of 2 or 3 bytes are made opaque; only 4-byte entries keep their own alpha.
            if (base == 1) palette[mapFirst + i] = entryBytes == 4 ? w : (w | 0xFF000000u);
        }
        at += uint64_t(mapLength) * entryBytes;
    }
    // The id field alone can reach past the end, and the subtraction below relies on this check.
    if (at > size) return false;
    const uint32_t bytes = (bpp + 7) / 8;
    // The pixels must fit in the bytes left before the image is allocated: one stored pixel
    // each, or at most 128 pixels per packet of 1 + bytes bytes when run-length coded.
    const uint64_t count = uint64_t(width) * height;
    const uint64_t left = size - at;
    // The run-length limit is a loose upper bound, with 128 added for the remainder the division
    // drops. With 3-byte pixels and 40 bytes left it is 40 / 4 * 128 + 128 = 1408 pixels. The
    // packet loop still checks each packet exactly.
    if (type < 9 ? count * bytes > left : count > left / (1 + bytes) * 128 + 128) return false;
    const bool alpha = bpp == 32 || (bpp == 16 && attributeBits > 0) || (base == 1 && mapBits == 32);
    Bitmap bmp(width, height, alpha ? kFormatArgb : kFormatXrgb);
    if (bmp.IsEmpty()) return false;

    uint32_t* px = bmp.GetPixels();
    const bool grey = base == 3;
    // The top bit of a 16-bit pixel counts as alpha only if the descriptor declares attribute
    // bits; without them the pixel is opaque.
    const bool alpha16 = bpp == 16 && attributeBits > 0;
    auto convert = [&](const uint8_t* p) {
        const uint32_t w = Word(p, bytes, grey, alpha16);
        return base == 1 ? palette[w & 0xFF] : w;
    };
    if (type < 9) {
        if (count * bytes > size - at) return false;
        for (uint64_t i = 0; i < count; ++i) px[i] = convert(data + at + i * bytes);
    } else {
        uint64_t i = 0;
        while (i < count) {
            if (at >= size) return false;
            const uint32_t head = data[at++];
            // The low seven bits hold the run length less one, so 0x83 is a repeat of 4 pixels and
            // 0x03 is 4 separate pixels.
            const uint64_t run = (head & 0x7F) + 1;
            // Pixels are counted over the whole image, so a packet may cross from one row to the
            // next but not pass the last pixel.
            if (run > count - i) return false;
            if (head & 0x80) {
                // A repeat packet stores one pixel, whatever its run.
                if (bytes > size - at) return false;
                const uint32_t w = convert(data + at);
                at += bytes;
                for (uint64_t k = 0; k < run; ++k) px[i++] = w;
            } else {
                if (run * bytes > size - at) return false;
                for (uint64_t k = 0; k < run; ++k, at += bytes) px[i++] = convert(data + at);
            }
        }
    }
    // Rows are stored bottom up unless bit 5 says top down; bit 4 mirrors them.
    if (!(desc & 0x20)) {
        // Half the rows are enough, as each swap settles two: of 5 rows, 0 and 4 then 1 and 3
        // change places, and row 2 stays.
        for (uint32_t y = 0; y < height / 2; ++y) {
            uint32_t* a = px + uint64_t(y) * width;
            uint32_t* b = px + uint64_t(height - 1 - y) * width;
            for (uint32_t x = 0; x < width; ++x) std::swap(a[x], b[x]);
        }
    }
    if (desc & 0x10) {
        for (uint32_t y = 0; y < height; ++y) {
            uint32_t* row = px + uint64_t(y) * width;
            // Stops at the middle for the same reason; going over the full width would swap
            // everything back.
            for (uint32_t x = 0; x < width / 2; ++x) std::swap(row[x], row[width - 1 - x]);
        }
    }
    out = std::move(bmp);
    return true;
}

} // namespace Vex
