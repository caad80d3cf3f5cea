/*
 * Checks NvttCompress by running the real compressor on small bitmaps built in memory. The cases
 * cover refused inputs, uncompressed output compared with the source words, and DXT1 output
 * decoded by hand and compared with the flat colour it came from. No image files are needed.
 */
#include "media/texture/nvtt_compress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "media/texture/texture_compress.h"

namespace {

Vex::Bitmap Filled(uint32_t w, uint32_t h, int32_t format, uint32_t word) {
    Vex::Bitmap b(w, h, format);
    for (size_t i = 0; i < size_t(w) * h; ++i) b.GetPixels()[i] = word;
    return b;
}

// One colour of a DXT1 block from its 5-6-5 endpoint, widened to 8 bits per channel.
void Expand565(uint16_t c, int rgb[3]) {
    // Integer division rounds down: red 200 is stored as 25 and widens to 205, green 100 as 25 to
    // 101, and blue 50 as 6 to 49.
    rgb[0] = ((c >> 11) & 31) * 255 / 31;
    rgb[1] = ((c >> 5) & 63) * 255 / 63;
    rgb[2] = (c & 31) * 255 / 31;
}

} // namespace

TEST(NvttCompress, RefusesOtherBitmapFormatsAndFormatCodes) {
    std::string error;
    TextureCompress target;
    Vex::Bitmap block(8, 8, Vex::Bitmap::kFormatBlock, 32);
    // Format code 10 is valid here, so the refusal comes from the bitmap format; the next case
    // pairs a valid bitmap with the unknown code 2.
    EXPECT_FALSE(NvttCompress(block, target, 10, false, false, false, false, true, error));
    Vex::Bitmap rgb = Filled(8, 8, Vex::Bitmap::kFormatArgb, 0xFF112233u);
    EXPECT_FALSE(NvttCompress(rgb, target, 2, false, false, false, false, true, error));
    EXPECT_EQ(target.GetLevelCount(), 0u);
}

TEST(NvttCompress, UncompressedFormatsKeepPixelsAndFormat3ForcesAlpha) {
    Vex::Bitmap src(8, 4, Vex::Bitmap::kFormatArgb);
    // The multiplier gives each byte its own step without carries: the largest, 31 * 7 = 217,
    // still fits in a byte. Alpha therefore varies from pixel to pixel, which shows whether it is
    // kept or forced.
    for (uint32_t i = 0; i < 32; ++i) src.GetPixels()[i] = i * 0x07050301u;
    src.GetPixels()[0] = 0;
    const Vex::Bitmap original = src;
    std::string error;
    TextureCompress rgba;
    ASSERT_TRUE(NvttCompress(src, rgba, 1, true, false, false, false, true, error));
    ASSERT_EQ(rgba.GetLevelCount(), 1u);
    ASSERT_EQ(rgba.GetLevel(0).GetDataSize(), original.GetDataSize());
    EXPECT_EQ(0, std::memcmp(rgba.GetLevel(0).GetData(), original.GetData(), original.GetDataSize()));

    // The compressor changes its input in place, so it gets a copy and the original stays
    // available for the comparison.
    Vex::Bitmap src3 = original;
    TextureCompress rgb;
    ASSERT_TRUE(NvttCompress(src3, rgb, 3, false, false, false, false, true, error));
    const uint32_t* words = reinterpret_cast<const uint32_t*>(rgb.GetLevel(0).GetData());
    EXPECT_EQ(words[0], 0u);  // a word of 0 stays 0
    for (int i = 1; i < 32; ++i) {
        EXPECT_EQ(words[i] >> 24, 0xFFu) << i;
        EXPECT_EQ(words[i] & 0xFFFFFF, original.GetPixels()[i] & 0xFFFFFF) << i;
    }
}

TEST(NvttCompress, Dxt1OfAFlatColourDecodesToThatColour) {
    Vex::Bitmap src = Filled(8, 8, Vex::Bitmap::kFormatXrgb, 0xFFC86432u);  // r 200, g 100, b 50
    std::string error;
    TextureCompress target;
    ASSERT_TRUE(NvttCompress(src, target, 10, false, true, false, true, true, error));
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(target.GetLevelCount(), 4u);  // 8, 4, 2, 1
    const Vex::Bitmap& top = target.GetLevel(0);
    // 8x8 pixels make 2x2 blocks, at 8 bytes per DXT1 block.
    ASSERT_EQ(top.GetDataSize(), 4u * 8);
    for (size_t block = 0; block < 4; ++block) {
        const uint8_t* b = top.GetData() + block * 8;
        // A block starts with its two endpoints, low byte first; the four bytes after them hold
        // the pixel indices.
        const uint16_t c0 = uint16_t(b[0] | (b[1] << 8)), c1 = uint16_t(b[2] | (b[3] << 8));
        int e0[3], e1[3];
        Expand565(c0, e0);
        Expand565(c1, e1);
        for (int p = 0; p < 16; ++p) {
            // One byte per row, two bits per pixel from the lowest bits up: pixel 6 is in b[5],
            // shifted by 4.
            const int index = (b[4 + p / 4] >> (2 * (p % 4))) & 3;
            int rgb[3];
            for (int k = 0; k < 3; ++k) {
                // The order of the endpoints selects the palette. For endpoint values 90 and 30,
                // c0 > c1 gives 70 and 50 for indices 2 and 3; otherwise index 2 gives 60 and
                // index 3 black.
                if (index == 0) rgb[k] = e0[k];
                else if (index == 1) rgb[k] = e1[k];
                else if (c0 > c1) rgb[k] = index == 2 ? (2 * e0[k] + e1[k]) / 3 : (e0[k] + 2 * e1[k]) / 3;
                else rgb[k] = index == 2 ? (e0[k] + e1[k]) / 2 : 0;
            }
            // 5-6-5 endpoints: a flat colour lands within a few steps.
            EXPECT_NEAR(rgb[0], 200, 8);
            // Green has six bits instead of five, hence the tighter tolerance.
            EXPECT_NEAR(rgb[1], 100, 6);
            EXPECT_NEAR(rgb[2], 50, 8);
        }
    }
    // Levels of 4x4, 2x2 and 1x1 each still take one whole block.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(target.GetLevel(i).GetDataSize(), 8u) << i;
}
