// Windows bitmap files: 1-, 4- and 8-bit palettes, 16, 24 and 32 bits, plain or with
// BI_BITFIELDS masks, bottom-up or top-down. Compressed (RLE) bodies are refused.
#include <cstring>

#include "vex/base/bitmap.h"
#include "vex/base/internal/bmp_info.h"

namespace Vex {
namespace {

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened before the shift, since shifting a value of 128 or more by 24 would
// overflow a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// Extracts a channel with its mask and widens it to 8 bits.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit MaskChannel(uint32_t m) : mask(m) {
        // An empty mask has no lowest set bit, so the search below would shift past 31; bits stays
        // 0 and Get returns 0.
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        while (bits < 32 - shift && ((m >> (shift + bits)) & 1)) ++bits;
    }
    uint32_t Get(uint32_t v) const {
        if (!mask || bits == 0) return 0;
        const uint32_t raw = (v & mask) >> shift;
        const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
        // Scales with rounding: for a 5-bit channel, 16 gives (16 * 255 + 15) / 31 = 132 and 31
        // gives 255. The product is 64-bit because a wide mask would overflow 32 bits.
        return static_cast<uint32_t>((uint64_t(raw) * 255 + max / 2) / max);
    }
};

} // namespace

// `out` is emptied first and filled only at the end, so a refused file leaves an empty bitmap.
bool Bitmap::DecodeBmp(const uint8_t* data, size_t size, Bitmap& out) {
    out = Bitmap();
    // 14 bytes of file header plus 12 for the smallest info header, enough for the fixed reads
    // that follow.
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
    const uint64_t pixelOffset = U32(data + 10);
    const uint8_t* info = data + 14;
    const uint32_t infoSize = U32(info);
    if (infoSize < 12 || uint64_t(14) + infoSize > size) return false;
    const bool core = internal::IsCoreBmpInfo(infoSize);
    const internal::BmpInfo fields = internal::ReadBmpInfo(info, infoSize);
    // Held in 64 bits so that negating the lowest 32-bit height does not overflow.
    int64_t width = fields.width, height = fields.height;
    const uint32_t bpp = fields.bpp, compression = fields.compression;
    uint32_t colours = fields.colours;
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width <= 0 || !SizeAllowed(uint64_t(width), uint64_t(height))) return false;
    if (compression != 0 && compression != 3) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (compression == 3 && bpp != 16 && bpp != 32) return false;

    // Masks: in the header from version 4 on, else right after a 40-byte header.
    uint32_t masks[4] = {0, 0, 0, 0};
    bool haveAlphaMask = false;
    if (compression == 3) {
        const uint64_t at = 14 + 40;
        const uint32_t count = infoSize >= 56 ? 4 : 3;
        // Three masks end at byte 52 of the header and a fourth at 56, so the check of infoSize
        // against the file already covers these reads.
        if (infoSize >= 52) {
            for (uint32_t i = 0; i < count; ++i) masks[i] = U32(info + 40 + 4 * i);
        } else {
            if (at + 12 > size) return false;
            for (uint32_t i = 0; i < 3; ++i) masks[i] = U32(data + at + 4 * i);
        }
        haveAlphaMask = masks[3] != 0;
    } else if (bpp == 16) {
        // Without masks, 16-bit pixels hold five bits per channel and the top bit is ignored.
        masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0x00FF0000; masks[1] = 0x0000FF00; masks[2] = 0x000000FF;
    }

    // Palette, right after the header (and the masks of a 40-byte BI_BITFIELDS header).
    uint32_t palette[256] = {};
    if (bpp <= 8) {
        // A count of 0 means the full palette, 256 entries at 8 bits. With a shorter one, pixel
        // indices past its end find the zeros the table was initialised with.
        const uint32_t entries = colours ? colours : (1u << bpp);
        if (entries > 256) return false;
        const uint32_t entrySize = core ? 3 : 4;
        const uint64_t at = 14 + uint64_t(infoSize);
        if (at + uint64_t(entries) * entrySize > size) return false;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = data + at + uint64_t(i) * entrySize;
            palette[i] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
        }
    }

    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes, and (120 + 31) /
    // 32 * 4 gives 16.
    const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
    // The offset is compared first, so the subtraction cannot wrap below zero.
    if (pixelOffset > size || stride * uint64_t(height) > size - pixelOffset) return false;

    Bitmap bmp(static_cast<uint32_t>(width), static_cast<uint32_t>(height), haveAlphaMask ? kFormatArgb : kFormatXrgb);
    if (bmp.IsEmpty()) return false;
    const MaskChannel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
    uint32_t* px = bmp.GetPixels();
    for (int64_t y = 0; y < height; ++y) {
        // Bottom-up files store the last row first, so y = 0 reads stored row height - 1.
        const uint8_t* row = data + pixelOffset + stride * uint64_t(topDown ? y : height - 1 - y);
        uint32_t* dst = px + uint64_t(y) * uint64_t(width);
        for (int64_t x = 0; x < width; ++x) {
            uint32_t word;
            switch (bpp) {
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
            // With 4 bits, even x takes the high half of the byte.
            case 1: word = palette[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
            case 4: word = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
            case 8: word = palette[row[x]]; break;
            case 24: {
                const uint8_t* p = row + x * 3;
                word = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                break;
            }
            default: {
                const uint32_t v = bpp == 16 ? U16(row + x * 2) : U32(row + x * 4);
                // Without an alpha mask the pixel is made opaque, whatever the file's spare bits
                // hold.
                const uint32_t alpha = haveAlphaMask ? a.Get(v) : 255;
                word = (alpha << 24) | (r.Get(v) << 16) | (g.Get(v) << 8) | b.Get(v);
                break;
            }
            }
            dst[x] = word;
        }
    }
    out = std::move(bmp);
    return true;
}

} // namespace Vex
