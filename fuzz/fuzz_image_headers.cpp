// Reads the image size of arbitrary bytes with each header reader and with the reader the
// first bytes pick: nothing may crash or read outside the input, and an accepted size is one
// that a decoder may allocate.
#include <cstddef>
#include <cstdint>

#include "vex/base/bitmap.h"
#include "vex/base/image_size.h"

namespace {

// Hands out the input through an exact-size source; a reader that asked for bytes past the
// end and got them would be a fault of the source, so it is checked here as well.
class Source : public Vex::ImageBytes {
public:
    Source(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* dst, uint32_t count) override {
        if (offset > size_ || count > size_ - offset) return false;
        for (uint32_t i = 0; i < count; ++i) static_cast<uint8_t*>(dst)[i] = data_[offset + i];
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

void Check(bool ok, const Vex::ImageSize& size) {
    if (ok ? !Vex::Bitmap::SizeAllowed(size.width, size.height) : (size.width != 0 || size.height != 0))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Source source(data, size);
    Vex::ImageSize out;
    Check(Vex::ReadBmpSize(source, out), out);
    Check(Vex::ReadTgaSize(source, out), out);
    Check(Vex::ReadJpegSize(source, out), out);
    Check(Vex::ReadImageSize(data, size, out), out);
    return 0;
}
