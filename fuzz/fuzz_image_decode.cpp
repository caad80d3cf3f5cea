// Decodes arbitrary bytes as a BMP, a TGA and a JPEG image: nothing may crash, read outside
// the input or allocate beyond the side limit, and a decoded image has the size it claims.
#include <cstddef>
#include <cstdint>

#include "vex/base/bitmap.h"

namespace {

void Check(const Vex::Bitmap& bmp, bool ok) {
    if (!ok) {
        if (!bmp.IsEmpty()) __builtin_trap();
        return;
    }
    if (!Vex::Bitmap::SizeAllowed(bmp.GetWidth(), bmp.GetHeight())) __builtin_trap();
    if (bmp.GetDataSize() != size_t(bmp.GetWidth()) * bmp.GetHeight() * 4) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Vex::Bitmap bmp;
    Check(bmp, Vex::Bitmap::DecodeBmp(data, size, bmp));
    Check(bmp, Vex::Bitmap::DecodeTga(data, size, bmp));
    Check(bmp, Vex::Bitmap::DecodeJpeg(data, size, bmp));
    return 0;
}
