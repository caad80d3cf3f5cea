/*
 * Finds width and height of a BMP, TGA or JPEG from its header bytes. The public functions wrap
 * memory or an opened file as a byte source, pick a reader by the first two bytes and run it
 * through a wrapper that clears the result on failure. The readers hold lengths and offsets from
 * the header against the size of the source, then hand the sides to one shared check, which alone
 * fills in a found size.
 */
#include "vex/base/image_size.h"

#include <cstring>
#include <string>

#include "vex/base/bitmap.h"
#include "vex/base/file.h"
#include "vex/base/internal/bmp_info.h"

namespace Vex {
namespace {

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint32_t B16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

class MemoryBytes : public ImageBytes {
public:
    // A null pointer gets size 0, so a read of one byte or more fails before the pointer is used.
    MemoryBytes(const uint8_t* data, uint64_t size) : data_(data), size_(data ? size : 0) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* dst, uint32_t count) override {
        // Comparing with what is left after the offset avoids the sum offset + count, which could
        // wrap round and pass.
        if (offset > size_ || count > size_ - offset) return false;
        // A zero count at the very end is a valid read, but memcpy must not be given a null
        // pointer even for zero bytes.
        if (count) std::memcpy(dst, data_ + offset, count);
        return true;
    }

private:
    const uint8_t* data_;
    uint64_t size_;
};

// Reads through a window of the file, so that the byte-wise walk over JPEG fill bytes and
// short segments costs few system calls.
class FileBytes : public ImageBytes {
public:
    // Keeps a reference, so the File must outlive this object. A size of zero or below counts as
    // an empty source.
    explicit FileBytes(File& file) : file_(file), size_(file.Size() > 0 ? uint64_t(file.Size()) : 0) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* dst, uint32_t count) override {
        if (offset > size_ || count > size_ - offset) return false;
        uint8_t* out = static_cast<uint8_t*>(dst);
        while (count > 0) {
            // The window starts with length 0, so the first read lands here too. A request that
            // crosses the window's end takes what is there and comes round again for the rest.
            if (offset < windowStart_ || offset >= windowStart_ + windowLength_) {
                if (!Fill(offset)) return false;
            }
            const uint64_t inWindow = windowStart_ + windowLength_ - offset;
            const uint32_t take = count < inWindow ? count : static_cast<uint32_t>(inWindow);
            std::memcpy(out, window_ + (offset - windowStart_), take);
            out += take;
            offset += take;
            count -= take;
        }
        return true;
    }

private:
    bool Fill(uint64_t offset) {
        // The window is moved and emptied before the file is touched, so a failed seek or read
        // leaves no old bytes that could pass for those at the new offset.
        windowStart_ = offset;
        windowLength_ = 0;
        if (!file_.Seek(static_cast<int64_t>(offset), 0)) return false;
        const uint64_t left = size_ - offset;
        const int32_t want = static_cast<int32_t>(left < sizeof(window_) ? left : sizeof(window_));
        const int32_t got = file_.Read(window_, want);
        // A short read is accepted: the loop in Read fills again from where the bytes ended. Only
        // a read that gives nothing is a failure.
        if (got <= 0) return false;
        windowLength_ = static_cast<uint64_t>(got);
        return true;
    }

    File& file_;
    uint64_t size_;
    uint64_t windowStart_ = 0;
    uint64_t windowLength_ = 0;
    uint8_t window_[4096];
};

bool Accept(uint64_t width, uint64_t height, ImageSize& out) {
    // The result is written only after the sides have passed, so a refusal leaves it untouched.
    if (!Bitmap::SizeAllowed(width, height)) return false;
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    return true;
}

bool ReadBmp(ImageBytes& bytes, ImageSize& out) {
    uint8_t head[14 + 40] = {};
    // First only the 14-byte file header and the 4-byte info size are read, since that size
    // decides how much more must be there: 12 bytes for the core form, 40 otherwise.
    if (!bytes.Read(0, head, 14 + 4) || head[0] != 'B' || head[1] != 'M') return false;
    const uint64_t pixelOffset = U32(head + 10);
    const uint32_t infoSize = U32(head + 14);
    if (infoSize < 12) return false;
    if (!bytes.Read(14, head + 14, internal::IsCoreBmpInfo(infoSize) ? 12 : 40)) return false;
    // The whole header must be in the file, whatever it holds beyond the fields read here.
    if (uint64_t(14) + infoSize > bytes.Size()) return false;
    const internal::BmpInfo fields = internal::ReadBmpInfo(head + 14, infoSize);
    int64_t width = fields.width, height = fields.height;
    const uint32_t bpp = fields.bpp, compression = fields.compression;
    // A negative height marks a top-down image. The value is held in 64 bits, so even the lowest
    // 32-bit number can be negated.
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // 0 plain, 1 and 2 run-length for 8 and 4 bits, 3 bit-field masks for 16 and 32 bits.
    if (compression == 1 ? bpp != 8 : compression == 2 ? bpp != 4 : compression == 3 ? bpp != 16 && bpp != 32
                                                                    : compression != 0)
        return false;
    // Also keeps the subtraction below from wrapping.
    if (pixelOffset >= bytes.Size()) return false;
    if (compression == 0 || compression == 3) {
        // Rows are padded to whole 4-byte words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
        // = 4 words, so 16 bytes. Stride times height fits 64 bits even for the largest 32-bit
        // sides. Run-length images skip this check, as their stored length does not follow from
        // the sides.
        const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
        if (stride * uint64_t(height) > bytes.Size() - pixelOffset) return false;
    }
    return Accept(uint64_t(width), uint64_t(height), out);
}

bool ReadTga(ImageBytes& bytes, ImageSize& out) {
    uint8_t h[18];
    if (!bytes.Read(0, h, sizeof(h))) return false;
    const uint32_t idLength = h[0], mapType = h[1], type = h[2];
    const uint32_t mapLength = U16(h + 5), mapBits = h[7];
    const uint32_t width = U16(h + 12), height = U16(h + 14), bpp = h[16];
    // Clearing bit 3 maps the run-length types 9, 10 and 11 to 1, 2 and 3, so type == base means
    // plain pixels.
    const uint32_t base = type & ~8u;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if (mapType > 1 || (base == 1 && mapType != 1)) return false;
    if (base == 1 && bpp != 8) return false;
    if (base == 2 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    if (base == 3 && bpp != 8) return false;
    // Offset of the pixels: past the 18-byte header, the id field and, when present, the colour
    // map, which is stepped over even for types that do not use it.
    uint64_t at = 18 + uint64_t(idLength);
    if (mapType == 1) {
        const uint32_t entryBytes = (mapBits + 7) / 8;
        if (entryBytes < 2 || entryBytes > 4) return false;
        at += uint64_t(mapLength) * entryBytes;
    }
    if (at > bytes.Size()) return false;
    // Depths are rounded up to whole bytes, so a 15-bit pixel counts as 2.
    const uint64_t pixelBytes = uint64_t(width) * height * ((bpp + 7) / 8);
    if (type == base) {
        if (pixelBytes > bytes.Size() - at) return false;
    } else if (width > 0 && height > 0 && at == bytes.Size()) {
        return false;   // a run-length body needs at least one packet
    }
    return Accept(width, height, out);
}

// The three codes left out lie in the same range but are not frame headers: C4 holds Huffman
// tables, C8 is reserved and CC holds arithmetic coding settings.
bool IsFrameMarker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

bool ReadJpeg(ImageBytes& bytes, ImageSize& out) {
    uint8_t b[2];
    if (!bytes.Read(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
    uint64_t at = 2;
    for (;;) {
        // A marker: 0xFF, any number of 0xFF fill bytes, then the code.
        uint8_t c;
        if (!bytes.Read(at, &c, 1) || c != 0xFF) return false;
        do {
            ++at;
            if (!bytes.Read(at, &c, 1)) return false;
        } while (c == 0xFF);
        ++at;
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;   // no length follows
        // Image data or the end before any frame header: there is no size.
        if (c == 0x00 || c == 0xD8 || c == 0xD9 || c == 0xDA) return false;
        uint8_t l[2];
        if (!bytes.Read(at, l, 2)) return false;
        const uint32_t length = B16(l);
        // The length counts its own two bytes, so less than 2 is malformed, and 0 would keep the
        // walk from moving past the field.
        if (length < 2 || uint64_t(length) > bytes.Size() - at) return false;
        if (IsFrameMarker(c)) {
            // Precision, height, width, component count, then three bytes per component.
            uint8_t f[6];
            if (length < 8 || !bytes.Read(at + 2, f, sizeof(f))) return false;
            const uint32_t height = B16(f + 1), width = B16(f + 3), components = f[5];
            // Two length bytes, six fixed bytes and three per component: three components need 8 +
            // 9 = 17.
            if (components == 0 || length < 8 + 3 * components) return false;
            return Accept(width, height, out);
        }
        // The position is still that of the length field, so adding the length lands on the next
        // marker.
        at += length;
    }
}

template <typename Reader>
bool Run(Reader reader, ImageBytes& bytes, ImageSize& out) {
    out = ImageSize();
    if (reader(bytes, out)) return true;
    // Clears the result again, so that failure gives zeros even if a reader has written to it
    // before giving up.
    out = ImageSize();
    return false;
}

} // namespace

bool ReadBmpSize(ImageBytes& bytes, ImageSize& out) { return Run(ReadBmp, bytes, out); }
bool ReadTgaSize(ImageBytes& bytes, ImageSize& out) { return Run(ReadTga, bytes, out); }
bool ReadJpegSize(ImageBytes& bytes, ImageSize& out) { return Run(ReadJpeg, bytes, out); }

bool ReadImageSize(ImageBytes& bytes, ImageSize& out) {
    out = ImageSize();
    uint8_t b[2];
    if (!bytes.Read(0, b, 2)) return false;
    if (b[0] == 'B' && b[1] == 'M') return ReadBmpSize(bytes, out);
    if (b[0] == 0xFF && b[1] == 0xD8) return ReadJpegSize(bytes, out);
    // TGA has no signature at its start, so it is the fallback, and its field checks must turn
    // away foreign data.
    return ReadTgaSize(bytes, out);
}

bool ReadImageSize(const uint8_t* data, uint64_t size, ImageSize& out) {
    MemoryBytes bytes(data, size);
    return ReadImageSize(bytes, out);
}

bool ReadImageFileSize(std::string_view path, ImageSize& out) {
    out = ImageSize();
    const std::string text(path);
    File file;
    if (file.Open(text.c_str(), 0) != 0) return false;
    // Declared after the File it refers to, and so destroyed before it.
    FileBytes bytes(file);
    return ReadImageSize(bytes, out);
}

} // namespace Vex
