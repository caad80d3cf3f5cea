#pragma once
// The size of an image file read from its header alone, without decoding the pixels: BMP,
// TGA and JPEG, told apart by their first bytes as Bitmap::Load does ("BM" is BMP, FF D8 is
// JPEG, anything else is tried as TGA). The readers take their bytes through a source that
// refuses every read past its end, and a size field is believed only after it was checked
// against the bytes that are really there.
#include <cstdint>
#include <string_view>

namespace Vex {

struct ImageSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Bytes read at an offset; a read that does not lie wholly inside the source fails.
class ImageBytes {
public:
    virtual ~ImageBytes() = default;
    virtual uint64_t Size() const = 0;
    virtual bool Read(uint64_t offset, void* dst, uint32_t count) = 0;
};

// Each reader fills `out` and returns true for a header it accepts; on failure `out` is zero.
// A side of 0 or above Bitmap::kMaxSide is refused, as the decoders refuse it.
bool ReadBmpSize(ImageBytes& bytes, ImageSize& out);
bool ReadTgaSize(ImageBytes& bytes, ImageSize& out);
bool ReadJpegSize(ImageBytes& bytes, ImageSize& out);
// Picks the reader by the first bytes.
bool ReadImageSize(ImageBytes& bytes, ImageSize& out);

// The same over bytes in memory and over a file (a path in the program's spelling). A file
// that cannot be opened or read gives false.
bool ReadImageSize(const uint8_t* data, uint64_t size, ImageSize& out);
bool ReadImageFileSize(std::string_view path, ImageSize& out);

} // namespace Vex
