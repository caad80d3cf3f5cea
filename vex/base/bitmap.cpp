/*
 * Allocates bitmaps, picks a decoder for image bytes and resamples 32-bit images. Load reads the
 * whole file and passes it to LoadFromMemory, which chooses the decoder from the first two bytes.
 * Failure shows as an empty bitmap: the constructor and both loaders start from the default state
 * and fill it in only after their checks pass, so callers test IsEmpty or the returned bool.
 */
#include "vex/base/bitmap.h"

#include <algorithm>
#include <cmath>

#include "vex/base/file.h"

namespace Vex {

// The 64-bit parameters let oversized values be compared whole instead of being cut to 32 bits
// first. With both sides at the limit, a 32-bit image takes 16384 * 16384 * 4 bytes, which is 1
// GiB.
bool Bitmap::SizeAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

Bitmap::Bitmap(uint32_t width, uint32_t height, int32_t format, size_t blockBytes) {
    if (!SizeAllowed(width, height)) return;
    if (format == kFormatBlock) {
        if (blockBytes == 0) return;
        data_.assign(blockBytes, 0);
    } else if (format == kFormatArgb || format == kFormatXrgb) {
        data_.assign(static_cast<size_t>(width) * height * 4, 0);
    } else {
        return;
    }
    // Set last, so a refused size or format leaves width, height and format at their defaults
    // along with the empty data.
    width_ = width;
    height_ = height;
    format_ = format;
}

bool Bitmap::LoadFromMemory(const uint8_t* data, size_t size) {
    *this = Bitmap();
    if (!data || size < 2) return false;
    if (data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, *this);
    if (data[0] == 0xFF && data[1] == 0xD8) return DecodeJpeg(data, size, *this);
    return DecodeTga(data, size, *this);
}

bool Bitmap::Load(std::string_view path) {
    *this = Bitmap();
    const std::string text(path);
    File file;
    if (file.Open(text.c_str(), 0) != 0) return false;
    const int64_t size = file.Size();
    // The largest image file worth reading: an uncompressed image at the side limit.
    constexpr int64_t kMaxFileBytes = int64_t(kMaxSide) * kMaxSide * 4 + (1 << 20);
    if (size <= 0 || size > kMaxFileBytes) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        // Read takes a signed 32-bit count, so large files go in pieces of at most 1 GiB. A file
        // at the size limit needs a further 1 MiB after the first piece.
        const size_t want = std::min<size_t>(bytes.size() - done, 1u << 30);
        const int32_t got = file.Read(bytes.data() + done, static_cast<int32_t>(want));
        // An early end counts as failure, so a partly filled buffer never reaches a decoder.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return LoadFromMemory(bytes.data(), bytes.size());
}

namespace {

// One channel of source pixel (x, y) of a 32-bit bitmap.
inline uint32_t Channel(const uint32_t* px, uint32_t w, uint32_t x, uint32_t y, int shift) {
    return (px[static_cast<size_t>(y) * w + x] >> shift) & 0xFF;
}

} // namespace

// Filters the four bytes of each word separately, alpha included and without weighting colour by
// it. The two axes choose their method independently, so an image can shrink in width while it
// grows in height.
Bitmap Bitmap::Scale(uint32_t width, uint32_t height) const {
    if ((format_ != kFormatArgb && format_ != kFormatXrgb) || IsEmpty()) return Bitmap();
    Bitmap out(width, height, format_);
    if (out.IsEmpty()) return out;
    const uint32_t* src = GetPixels();
    uint32_t* dst = out.GetPixels();
    // Source pixels per result pixel: 4 to 2 gives 2.0, while 3 to 6 gives 0.5.
    const double sx = double(width_) / width;
    const double sy = double(height_) / height;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t word = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                double value = 0;
                // Each axis on its own: average the covered source span when shrinking,
                // interpolate between the two nearest samples when growing.
                auto span = [](double scale, uint32_t i, uint32_t limit, uint32_t& a, uint32_t& b, double& t) {
                    // Going from 5 to 2 pixels the scale is 2.5: result 0 averages source 0 and 1,
                    // result 1 averages 2 to 4. The minimum of a + 1 keeps at least one sample, so
                    // the later division is never by zero. A scale of exactly 1 copies each pixel.
                    if (scale >= 1.0) {
                        a = static_cast<uint32_t>(std::floor(i * scale));
                        b = std::max(a + 1, static_cast<uint32_t>(std::floor((i + 1) * scale)));
                        b = std::min(b, limit);
                        t = -1;  // box
                    } else {
                        // Pixel centres are aligned. From 2 to 4 pixels, result 1 lands at 0.25,
                        // giving three quarters of source 0 and one quarter of source 1. Result 0
                        // would land at -0.25 and is held at 0; at the far edge a and b become the
                        // same pixel.
                        const double c = (i + 0.5) * scale - 0.5;
                        const double f = std::max(0.0, c);
                        a = std::min(static_cast<uint32_t>(f), limit - 1);
                        b = std::min(a + 1, limit - 1);
                        t = f - a;
                    }
                };
                uint32_t x0, x1, y0, y1;
                double tx, ty;
                span(sx, x, width_, x0, x1, tx);
                span(sy, y, height_, y0, y1, ty);
                auto sampleX = [&](uint32_t row) {
                    if (tx < 0) {
                        double sum = 0;
                        for (uint32_t i = x0; i < x1; ++i) sum += Channel(src, width_, i, row, shift);
                        return sum / (x1 - x0);
                    }
                    return Channel(src, width_, x0, row, shift) * (1 - tx) + Channel(src, width_, x1, row, shift) * tx;
                };
                if (ty < 0) {
                    for (uint32_t r = y0; r < y1; ++r) value += sampleX(r);
                    value /= (y1 - y0);
                } else {
                    value = sampleX(y0) * (1 - ty) + sampleX(y1) * ty;
                }
                // Adding 0.5 before the cut rounds to nearest: an average of 127.5 becomes 128.
                // The clamp keeps the value within its byte, so the shift cannot spill into the
                // next channel.
                const uint32_t v = static_cast<uint32_t>(std::clamp(value + 0.5, 0.0, 255.0));
                word |= v << shift;
            }
            dst[static_cast<size_t>(y) * width + x] = word;
        }
    }
    return out;
}

} // namespace Vex
