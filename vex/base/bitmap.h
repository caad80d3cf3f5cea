#pragma once
// The engine bitmap: a width, a height, a format and its bytes. Formats 2 (32-bit with alpha)
// and 3 (32-bit, alpha byte without meaning) hold one little-endian word per pixel, rows top
// down: blue in bits 0-7, green in 8-15, red in 16-23, alpha in 24-31. Format 5 is a block of
// compressed bytes of a given size. Images come from BMP, TGA and JPEG files; every decoder
// bounds its sizes before it allocates anything.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Vex {

class Bitmap {
public:
    enum Format : int32_t { kFormatNone = 0, kFormatArgb = 2, kFormatXrgb = 3, kFormatBlock = 5 };
    // The largest side a decoded image may have.
    static constexpr uint32_t kMaxSide = 16384;

    Bitmap() = default;
    // A 32-bit bitmap (format 2 or 3) of the given size, all zero; a format-5 bitmap with a
    // block of `blockBytes` bytes. Sides above kMaxSide give an empty bitmap.
    Bitmap(uint32_t width, uint32_t height, int32_t format, size_t blockBytes = 0);

    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    int32_t GetFormat() const { return format_; }
    void SetFormat(int32_t format) { format_ = format; }
    bool IsEmpty() const { return data_.empty(); }
    uint8_t* GetData() { return data_.data(); }
    const uint8_t* GetData() const { return data_.data(); }
    size_t GetDataSize() const { return data_.size(); }
    // Pixel words of a 32-bit bitmap (no check of the format).
    uint32_t* GetPixels() { return reinterpret_cast<uint32_t*>(data_.data()); }
    const uint32_t* GetPixels() const { return reinterpret_cast<const uint32_t*>(data_.data()); }

    // Reads an image file (a path in the program's spelling). The type comes from the bytes:
    // "BM" is BMP, FF D8 is JPEG, anything else is tried as TGA. False, leaving the bitmap
    // empty, when the file cannot be read or decoded.
    bool Load(std::string_view path);
    bool LoadFromMemory(const uint8_t* data, size_t size);

    // A new bitmap of the given size from this 32-bit one: a box filter where a side shrinks,
    // bilinear where it grows. Empty for a bad size or a bitmap that is not 32-bit.
    Bitmap Scale(uint32_t width, uint32_t height) const;

    // The decoders (exposed for tests and fuzzing); each leaves `out` empty on failure.
    static bool DecodeBmp(const uint8_t* data, size_t size, Bitmap& out);
    static bool DecodeTga(const uint8_t* data, size_t size, Bitmap& out);
    static bool DecodeJpeg(const uint8_t* data, size_t size, Bitmap& out);

    // True when a decoded image of this size may be allocated.
    static bool SizeAllowed(uint64_t width, uint64_t height);

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int32_t format_ = kFormatNone;
    std::vector<uint8_t> data_;
};

} // namespace Vex
