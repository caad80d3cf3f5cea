/*
 * Runs one 32-bit bitmap through the NVIDIA Texture Tools compressor and collects the levels it
 * produces in a TextureCompress. NvttCompress checks its arguments, adjusts alpha in the source
 * pixels, sets up the library's option objects and calls process. During that call the compressor
 * announces an image through beginImage and then delivers its bytes through writeData. A finished
 * level moves to the target when the next one begins, so the last one needs a Flush after process
 * returns. Errors come back as text in the caller's string.
 */
#include "media/texture/nvtt_compress.h"

#include <cstring>
#include <memory>

#include <nvtt/nvtt.h>

#include "media/texture/texture_compress.h"

namespace {

// Collects each image the compressor begins into a format-5 bitmap of the announced size.
class OurOutputHandler : public nvtt::OutputHandler {
public:
    explicit OurOutputHandler(TextureCompress& target) : target_(target) {}

    void beginImage(int size, int width, int height, int /*depth*/, int /*face*/, int /*miplevel*/) override {
        // The start of an image is also the end of the one before it, so the previous level is
        // handed over before its buffer is replaced.
        Flush();
        if (size <= 0 || width <= 0 || height <= 0) {
            // With no bitmap in place, later writes are refused until another image begins, and
            // the flag already makes the whole call fail.
            overflow_ = true;
            return;
        }
        bitmap_ = std::make_unique<Vex::Bitmap>(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                Vex::Bitmap::kFormatBlock, static_cast<size_t>(size));
        if (bitmap_->IsEmpty()) {
            bitmap_.reset();
            overflow_ = true;
            return;
        }
        capacity_ = size;
        position_ = 0;
    }

    // A write beyond the announced size is refused and remembered: the compressor does not
    // fail on a refused write, so the caller checks Overflowed afterwards.
    bool writeData(const void* data, int size) override {
        // The sum is formed in 64 bits so that a large position plus size cannot wrap. With
        // capacity 32 and position 24, a write of 8 fits exactly and a write of 9 is refused.
        if (!bitmap_ || size < 0 || int64_t(position_) + size > capacity_) {
            overflow_ = true;
            return false;
        }
        std::memcpy(bitmap_->GetData() + position_, data, static_cast<size_t>(size));
        position_ += size;
        return true;
    }

    // Hands the bitmap being filled to the target.
    void Flush() {
        // The move leaves bitmap_ null, so a second Flush without a new image appends nothing.
        if (bitmap_) target_.Append(std::move(bitmap_));
    }
    bool Overflowed() const { return overflow_; }

private:
    TextureCompress& target_;
    std::unique_ptr<Vex::Bitmap> bitmap_;
    int32_t capacity_ = 0;
    int32_t position_ = 0;
    // Stays set once raised, so one bad image fails the call even if later images are fine.
    bool overflow_ = false;
};

// Copies the library's message into the caller's string. A later error replaces an earlier one,
// and a null message becomes an empty string.
class OurErrorHandler : public nvtt::ErrorHandler {
public:
    explicit OurErrorHandler(std::string& text) : text_(text) {}
    void error(nvtt::Error e) override {
        const char* text = nvtt::errorString(e);
        text_ = text ? text : "";
    }

private:
    std::string& text_;
};

} // namespace

bool NvttCompress(Vex::Bitmap& bitmap, TextureCompress& target, int32_t format, bool alpha, bool wrap,
                  bool normalMap, bool mipmaps, bool acceleration, std::string& lastError) {
    // These refusals come before the pixel loop and before lastError is cleared, so a refused call
    // leaves the bitmap and the error text as they were.
    if (format != 1 && format != 3 && format != 10 && format != 11 && format != 12) return false;
    const int32_t bitmapFormat = bitmap.GetFormat();
    if (bitmapFormat != Vex::Bitmap::kFormatArgb && bitmapFormat != Vex::Bitmap::kFormatXrgb) return false;
    if (bitmap.IsEmpty()) return false;
    const size_t count = size_t(bitmap.GetWidth()) * bitmap.GetHeight();
    if (bitmapFormat == Vex::Bitmap::kFormatXrgb || format == 3) {
        uint32_t* px = bitmap.GetPixels();
        for (size_t i = 0; i < count; ++i) {
            // For example 0x00112233 becomes 0xFF112233, while a word of 0 stays fully
            // transparent.
            if (px[i] != 0) px[i] |= 0xFF000000u;
        }
    }

    // The options below keep plain pointers to both handlers, so these are declared first and
    // outlive them.
    OurOutputHandler output(target);
    OurErrorHandler errors(lastError);
    lastError.clear();

    const int width = static_cast<int>(bitmap.GetWidth());
    const int height = static_cast<int>(bitmap.GetHeight());
    nvtt::InputOptions input;
    // A maximum level of -1 sets no limit: with mipmaps on, the chain runs down to 1x1.
    input.setMipmapGeneration(mipmaps, -1);
    if (normalMap) input.setNormalMap(true);
    input.setWrapMode(wrap ? nvtt::WrapMode_Repeat : nvtt::WrapMode_Clamp);
    // The layout has to be set before the data, because setMipmapData checks the size it is given
    // against it.
    input.setTextureLayout(nvtt::TextureType_2D, width, height, 1);
    if (!input.setMipmapData(bitmap.GetData(), width, height, 1, 0, 0)) return false;

    nvtt::Compressor compressor;
    compressor.enableCudaAcceleration(acceleration);

    nvtt::CompressionOptions compression;
    switch (format) {
    case 1:
    // Both codes give four bytes per pixel; code 3 differs through the alpha forced above.
    case 3: compression.setFormat(nvtt::Format_RGB); break;
    case 10: compression.setFormat(alpha ? nvtt::Format_DXT1a : nvtt::Format_DXT1); break;
    case 11: compression.setFormat(nvtt::Format_DXT3); break;
    default: compression.setFormat(nvtt::Format_DXT5); break;
    }
    compression.setQuality(nvtt::Quality_Highest);

    nvtt::OutputOptions options;
    options.setOutputHandler(&output);
    options.setErrorHandler(&errors);
    options.setOutputHeader(false);

    if (!compressor.process(input, compression, options) || output.Overflowed()) return false;
    // No further beginImage follows the last level, so it is handed over here. On the false return
    // above it is not, though earlier levels may already be in the target.
    output.Flush();
    return true;
}
