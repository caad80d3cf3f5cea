// JPEG files through libjpeg. The library's error exit would end the process, so an error
// manager of our own jumps back out of the decode instead; CMYK images are refused.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "vex/base/bitmap.h"

namespace Vex {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr info) {
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
    longjmp(manager->jump, 1);
}

void QuietMessage(j_common_ptr) {}

// Decodes into `out`; kept apart from the setjmp frame so that no object with a destructor
// lives across the jump.
bool Decode(jpeg_decompress_struct& info, ErrorManager& errors, const uint8_t* data, size_t size, Bitmap& out,
            Bitmap*& pending) {
    if (setjmp(errors.jump)) return false;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) return false;
    if (!Bitmap::SizeAllowed(info.image_width, info.image_height)) return false;
    // Every 8x8 block costs at least one bit, so a file cannot hold more than 512 pixels per
    // byte; a header that claims more is refused before the image is allocated.
    if (uint64_t(info.image_width) * info.image_height > uint64_t(size) * 1024) return false;
    info.out_color_space = JCS_EXT_BGRA;
    info.mem->max_memory_to_use = 256L << 20;
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4)
        return false;
    pending = new Bitmap(info.output_width, info.output_height, Bitmap::kFormatXrgb);
    if (pending->IsEmpty()) return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pending->GetData() + size_t(info.output_scanline) * info.output_width * 4;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&info);
    out = std::move(*pending);
    return true;
}

} // namespace

bool Bitmap::DecodeJpeg(const uint8_t* data, size_t size, Bitmap& out) {
    out = Bitmap();
    if (!data || size < 4 || size > (1ul << 31)) return false;
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.output_message = QuietMessage;
    jpeg_create_decompress(&info);
    Bitmap* pending = nullptr;
    const bool ok = Decode(info, errors, data, size, out, pending);
    jpeg_destroy_decompress(&info);
    delete pending;
    if (!ok) out = Bitmap();
    return ok;
}

} // namespace Vex
