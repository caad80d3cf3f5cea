/*
 * Checks the decoders and the scaler on small images assembled byte by byte, so each expected
 * pixel word can be worked out by hand. The helpers write little-endian fields and BMP or TGA
 * headers, and the tests append palettes, masks and pixel data. Valid files are compared word for
 * word, except JPEG, which is lossy and gets a tolerance. Malformed files must be refused and
 * leave the bitmap empty.
 */
#include "vex/base/bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vex/testing/image_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps only the low 16 bits of v, low byte first, which lets Put32 build on it.
void Put16(Bytes& b, uint32_t v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }

// A BMP with a 40-byte header; `rows` bottom-up unless the height is negative.
Bytes Bmp(int32_t width, int32_t height, uint16_t bpp, uint32_t compression, const Bytes& extra,
          const Bytes& rows) {
    Bytes b = {'B', 'M'};
    // Pixel data starts after the 14-byte file header, the 40-byte info header and any palette:
    // two palette entries move it from 54 to 62.
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(extra.size());
    Put32(b, offset + static_cast<uint32_t>(rows.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    // A negative height goes through the cast as its two's complement bits: -2 is stored as FE FF
    // FF FF.
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, bpp);
    Put32(b, compression);
    // The fourth of these zeros is the palette entry count, at byte 14 + 32, which some tests
    // patch afterwards.
    for (int i = 0; i < 5; ++i) Put32(b, 0);
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// Builds the 18-byte header with no identification field and no colour map, so pixel data follows
// directly. In desc, 0x20 selects the top-left origin and the low four bits give the number of
// alpha bits.
Bytes TgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t bpp, uint8_t desc) {
    Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, w);
    Put16(b, h);
    b.push_back(bpp);
    b.push_back(desc);
    return b;
}

} // namespace

TEST(Bitmap, BmpFormsDecodeToTheSamePixelWords) {
    // 2x2, bottom row first in the file: bottom = red, green; top = blue, white.
    const Bytes rows24 = {0, 0, 255, 0, 255, 0, 0, 0, /**/ 255, 0, 0, 255, 255, 255, 0, 0};
    {
        // Each row is two pixels of three bytes in blue, green, red order, then two padding bytes,
        // because BMP rows are multiples of four bytes.
        Vex::Bitmap bmp;
        ASSERT_TRUE(Vex::Bitmap::DecodeBmp(Bmp(2, 2, 24, 0, {}, rows24).data(), Bmp(2, 2, 24, 0, {}, rows24).size(), bmp));
        EXPECT_EQ(bmp.GetFormat(), Vex::Bitmap::kFormatXrgb);
        const uint32_t* px = bmp.GetPixels();
        // The source has no alpha, so the top byte is expected to be FF.
        EXPECT_EQ(px[0], 0xFF0000FFu);  // top left: blue
        EXPECT_EQ(px[1], 0xFFFFFFFFu);
        EXPECT_EQ(px[2], 0xFFFF0000u);  // bottom left: red
        EXPECT_EQ(px[3], 0xFF00FF00u);
    }
    // 8-bit palette, top-down (negative height).
    {
        Bytes palette;
        // Stored low byte first, this entry is blue 33, green 22, red 11 and an unused byte, which
        // must come out as FF112233.
        Put32(palette, 0x00112233);
        Put32(palette, 0x00445566);
        // The top row uses entries 1 and 0, the bottom row 0 and 1; two padding bytes follow each
        // pair.
        const Bytes rows = {1, 0, 0, 0, /**/ 0, 1, 0, 0};
        Bytes file = Bmp(2, -2, 8, 0, palette, rows);
        file[14 + 32] = 2;  // two palette entries
        Vex::Bitmap bmp;
        ASSERT_TRUE(Vex::Bitmap::DecodeBmp(file.data(), file.size(), bmp));
        EXPECT_EQ(bmp.GetPixels()[0], 0xFF445566u);
        EXPECT_EQ(bmp.GetPixels()[1], 0xFF112233u);
        EXPECT_EQ(bmp.GetPixels()[3], 0xFF445566u);
    }
    // 32-bit BI_BITFIELDS with a version-4 header carrying an alpha mask.
    {
        Bytes b = {'B', 'M'};
        const uint32_t offset = 14 + 108;
        Put32(b, offset + 4);
        Put32(b, 0);
        Put32(b, offset);
        Put32(b, 108);
        Put32(b, 1);
        Put32(b, 1);
        Put16(b, 1);
        Put16(b, 32);
        Put32(b, 3);
        for (int i = 0; i < 5; ++i) Put32(b, 0);
        // The masks start 40 bytes into the header, right after the fields it shares with the
        // shorter form. Red and blue are swapped relative to the bitmap's own layout, so a decoder
        // that ignored the masks would fail.
        Put32(b, 0x000000FF);  // red in the low byte
        Put32(b, 0x0000FF00);
        Put32(b, 0x00FF0000);
        Put32(b, 0xFF000000);
        while (b.size() < offset) b.push_back(0);
        // Through the masks this reads red 11, green 22, blue 33 and alpha 80, hence 80112233.
        Put32(b, 0x80332211);
        Vex::Bitmap bmp;
        ASSERT_TRUE(Vex::Bitmap::DecodeBmp(b.data(), b.size(), bmp));
        EXPECT_EQ(bmp.GetFormat(), Vex::Bitmap::kFormatArgb);
        EXPECT_EQ(bmp.GetPixels()[0], 0x80112233u);
    }
}

TEST(Bitmap, TgaTrueColourRunLengthAndGreyWithBothOrigins) {
    // Type 2, 32 bits, bottom-left origin: the first stored row is the bottom one.
    Bytes t2 = TgaHeader(2, 1, 2, 32, 8);
    // The bytes of a pixel run blue, green, red, alpha, so 1 2 3 4 becomes 04030201 and belongs to
    // the lower row.
    for (uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8}) t2.push_back(v);
    Vex::Bitmap bmp;
    ASSERT_TRUE(Vex::Bitmap::DecodeTga(t2.data(), t2.size(), bmp));
    EXPECT_EQ(bmp.GetFormat(), Vex::Bitmap::kFormatArgb);
    EXPECT_EQ(bmp.GetPixels()[0], 0x08070605u);
    EXPECT_EQ(bmp.GetPixels()[1], 0x04030201u);

    // Type 10, 24 bits, top-left origin: a run of 3 and a literal of 1.
    Bytes t10 = TgaHeader(10, 4, 1, 24, 0x20);
    // In 0x82 the high bit marks a run and the low seven bits hold the count less one, so 2 means
    // three pixels. 0x00 announces one literal pixel. The bytes 10, 20, 30 are hex 0A, 14, 1E.
    for (uint8_t v : {0x82, 10, 20, 30, 0x00, 40, 50, 60}) t10.push_back(v);
    ASSERT_TRUE(Vex::Bitmap::DecodeTga(t10.data(), t10.size(), bmp));
    EXPECT_EQ(bmp.GetFormat(), Vex::Bitmap::kFormatXrgb);
    EXPECT_EQ(bmp.GetPixels()[2], 0xFF1E140Au);
    EXPECT_EQ(bmp.GetPixels()[3], 0xFF3C3228u);

    // Type 3 grey.
    Bytes t3 = TgaHeader(3, 1, 1, 8, 0x20);
    t3.push_back(0x7F);
    ASSERT_TRUE(Vex::Bitmap::DecodeTga(t3.data(), t3.size(), bmp));
    // The single grey byte is repeated in blue, green and red.
    EXPECT_EQ(bmp.GetPixels()[0], 0xFF7F7F7Fu);
}

TEST(Bitmap, HostileHeadersAreRefusedBeforeAllocating) {
    const Bytes rows(16, 0);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes runPastEnd = TgaHeader(10, 2, 1, 24, 0x20);
    for (uint8_t v : {0x85, 1, 2, 3}) runPastEnd.push_back(v);  // a run of 6 into 2 pixels
    Bytes truncatedTga = TgaHeader(2, 4, 4, 32, 0);
    // Sixteen pixels of four bytes need 64 bytes, so 60 leaves the last pixel missing.
    truncatedTga.resize(truncatedTga.size() + 60);
    Bytes hugeTga = TgaHeader(2, 20000, 1, 32, 0);
    Bytes badPaletteBmp = Bmp(2, 2, 8, 0, {}, rows);
    // The count is little-endian, so two bytes of 1 make 0x0101; an 8-bit index can reach only 256
    // entries.
    badPaletteBmp[14 + 32] = 0x01;
    badPaletteBmp[14 + 33] = 0x01;  // 257 entries
    const Case cases[] = {
        {"side above the limit", Bmp(16385, 1, 24, 0, {}, rows)},
        {"w*h rows beyond the file", Bmp(1000, 1000, 24, 0, {}, rows)},
        {"zero width", Bmp(0, 2, 24, 0, {}, rows)},
        {"run-length compression", Bmp(2, 2, 8, 1, {}, rows)},
        {"palette too large", badPaletteBmp},
        {"tga run past the image", runPastEnd},
        {"tga truncated", truncatedTga},
        {"tga side above the limit", hugeTga},
        {"tga unknown type", TgaHeader(32, 1, 1, 8, 0)},
        {"truncated jpeg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}},
    };
    for (const Case& c : cases) {
        Vex::Bitmap bmp;
        // Going through LoadFromMemory also exercises the choice of decoder: bytes without a BMP
        // or JPEG signature reach the TGA one.
        EXPECT_FALSE(bmp.LoadFromMemory(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_TRUE(bmp.IsEmpty()) << c.what;
    }
}

TEST(Bitmap, JpegDecodesThroughTheLibrary) {
    // Encode a flat 16x8 colour with the library, then decode it.
    std::vector<uint8_t> rgb(16 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 50;
    const std::vector<uint8_t> jpeg = Vex::testing::EncodeJpeg(16, 8, rgb, 95);
    const uint8_t* buffer = jpeg.data();
    const size_t size = jpeg.size();

    Vex::Bitmap bmp;
    ASSERT_TRUE(bmp.LoadFromMemory(buffer, size));
    EXPECT_EQ(bmp.GetWidth(), 16u);
    EXPECT_EQ(bmp.GetHeight(), 8u);
    const uint32_t p = bmp.GetPixels()[5];
    // The shifts pick out red, green and blue, so a decoder that left the library's RGB order
    // unswapped would miss by about 150.
    EXPECT_NEAR(int((p >> 16) & 0xFF), 200, 4);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 100, 4);
    EXPECT_NEAR(int(p & 0xFF), 50, 4);
    // Cut short, the same file fails without ending the process.
    EXPECT_FALSE(bmp.LoadFromMemory(buffer, size / 2));
}

TEST(Bitmap, ScaleAveragesWhenShrinkingAndKeepsFlatColours) {
    Vex::Bitmap bmp(4, 2, Vex::Bitmap::kFormatArgb);
    uint32_t* px = bmp.GetPixels();
    // The width is even, so the blue columns line up in both rows. Each result pixel then averages
    // two 255s and two 0s, which gives 127.5.
    for (int i = 0; i < 8; ++i) px[i] = (i % 2) ? 0xFF000000u : 0xFF0000FFu;  // blue 255 / 0
    const Vex::Bitmap half = bmp.Scale(2, 1);
    ASSERT_EQ(half.GetWidth(), 2u);
    EXPECT_NEAR(int(half.GetPixels()[0] & 0xFF), 128, 1);
    EXPECT_EQ(half.GetPixels()[0] >> 24, 0xFFu);
    Vex::Bitmap flat(3, 3, Vex::Bitmap::kFormatXrgb);
    for (int i = 0; i < 9; ++i) flat.GetPixels()[i] = 0xFF405060u;
    const Vex::Bitmap grown = flat.Scale(7, 5);
    // Both sides grow, so these pixels are interpolated. Mixing equal samples has to give back the
    // exact value, with rounding absorbing small floating-point errors.
    for (int i = 0; i < 35; ++i) ASSERT_EQ(grown.GetPixels()[i], 0xFF405060u);
    EXPECT_TRUE(flat.Scale(0, 5).IsEmpty());
}
