#pragma once
// Compression of one 32-bit bitmap with its mip chain by NVIDIA Texture Tools into a
// TextureCompress, at the highest quality, without a file header.
#include <cstdint>
#include <string>

#include "vex/base/bitmap.h"

class TextureCompress;

// Format codes 1 and 3 store RGBA words, 10 DXT1 (DXT1a with `alpha`), 11 DXT3, 12 DXT5.
// Only bitmap formats 2 and 3 are taken. The bitmap is changed in place: with format code 3
// or bitmap format 3 every non-zero pixel word gets alpha 255. `lastError` is emptied when
// the compressor is started and receives the compressor's error text; it belongs to the
// caller, so compressions running at the same time each keep their own.
bool NvttCompress(Vex::Bitmap& bitmap, TextureCompress& target, int32_t format, bool alpha, bool wrap,
                  bool normalMap, bool mipmaps, bool acceleration, std::string& lastError);
