#include "vex/base/image_size.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vex/base/bitmap.h"
#include "vex/testing/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }
void Put16Big(Bytes& b, uint32_t v) { b.push_back((v >> 8) & 0xFF); b.push_back(v & 0xFF); }

// A BMP with a 40-byte header and room for its rows (zero bytes); `trim` drops that many
// bytes from the end.
Bytes Bmp(int32_t width, int32_t height, uint16_t bpp, uint32_t compression = 0, size_t trim = 0) {
    const uint64_t stride = ((uint64_t(width < 0 ? -width : width) * bpp + 31) / 32) * 4;
    const uint64_t rows = stride * uint64_t(height < 0 ? -height : height);
    Bytes b = {'B', 'M'};
    Put32(b, static_cast<uint32_t>(54 + rows));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, bpp);
    Put32(b, compression);
    for (int i = 0; i < 5; ++i) Put32(b, 0);
    b.resize(b.size() + rows - trim);
    return b;
}

// A BMP with the 12-byte header of the oldest form.
Bytes CoreBmp(uint16_t width, uint16_t height) {
    Bytes b = {'B', 'M'};
    const uint32_t rows = ((width * 24u + 31) / 32) * 4 * height;
    Put32(b, 26 + rows);
    Put32(b, 0);
    Put32(b, 26);
    Put32(b, 12);
    Put16(b, width);
    Put16(b, height);
    Put16(b, 1);
    Put16(b, 24);
    b.resize(b.size() + rows);
    return b;
}

Bytes Tga(uint8_t type, uint16_t width, uint16_t height, uint8_t bpp, size_t body) {
    Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, width);
    Put16(b, height);
    b.push_back(bpp);
    b.push_back(0);
    b.resize(b.size() + body);
    return b;
}

// SOI, an APP0 segment of `appBytes` payload bytes, fill bytes, then a baseline frame header
// and the start of the scan.
Bytes Jpeg(uint16_t width, uint16_t height, size_t appBytes = 14, uint8_t frame = 0xC0) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0};
    Put16Big(b, static_cast<uint32_t>(appBytes + 2));
    b.resize(b.size() + appBytes, 'j');
    b.insert(b.end(), {0xFF, 0xFF, 0xFF, frame});
    Put16Big(b, 8 + 3 * 3);
    b.push_back(8);
    Put16Big(b, height);
    Put16Big(b, width);
    b.push_back(3);
    for (uint8_t c = 1; c <= 3; ++c) b.insert(b.end(), {c, 0x11, 0});
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
    return b;
}

// Reads from an exact-size heap copy, so that a read past the end is caught by the sanitizer.
bool SizeOf(const Bytes& bytes, Vex::ImageSize& size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return Vex::ReadImageSize(copy.get(), bytes.size(), size);
}

struct Accepted {
    const char* name;
    Bytes bytes;
    uint32_t width, height;
};

TEST(ImageSize, HeadersGiveTheirSize) {
    Bytes appAndRestart = Jpeg(33, 17);
    // A restart marker (no length) before the frame header is stepped over.
    appAndRestart.insert(appAndRestart.begin() + 2, {0xFF, 0xD0});
    const std::vector<Accepted> cases = {
        {"bmp 24-bit", Bmp(256, 128, 24), 256, 128},
        {"bmp top-down", Bmp(3, -5, 32), 3, 5},
        {"bmp 1-bit", Bmp(17, 2, 1), 17, 2},
        {"bmp bit fields", Bmp(8, 8, 16, 3), 8, 8},
        {"bmp run-length body not sized", Bmp(64, 64, 8, 1, 64 * 64 - 10), 64, 64},
        {"bmp core header", CoreBmp(4, 2), 4, 2},
        {"tga true colour", Tga(2, 16, 8, 24, 16 * 8 * 3), 16, 8},
        {"tga grey", Tga(3, 5, 7, 8, 35), 5, 7},
        {"tga run-length", Tga(10, 512, 512, 32, 5), 512, 512},
        {"jpeg baseline", Jpeg(640, 480), 640, 480},
        {"jpeg progressive", Jpeg(2, 1024, 14, 0xC2), 2, 1024},
        {"jpeg long app segment", Jpeg(128, 64, 20000), 128, 64},
        {"jpeg restart marker", appAndRestart, 33, 17},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        Vex::ImageSize size;
        ASSERT_TRUE(SizeOf(c.bytes, size));
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(ImageSize, HeadersThatLieOrFallShortAreRefused) {
    Bytes bmpInfoPastEnd = Bmp(4, 4, 24);
    bmpInfoPastEnd[14] = 0xFF;   // header size 255, more than the file holds
    bmpInfoPastEnd.resize(60);
    Bytes bmpPixelsPastEnd = Bmp(4, 4, 24);
    bmpPixelsPastEnd[10] = 0xF0;   // pixel offset beyond the file
    Bytes tgaMapPastEnd = Tga(1, 4, 4, 8, 16);
    tgaMapPastEnd[1] = 1;
    tgaMapPastEnd[5] = 0xFF;   // 255 map entries
    tgaMapPastEnd[7] = 24;
    Bytes jpegLengthPastEnd = Jpeg(8, 8);
    jpegLengthPastEnd[4] = 0x7F;   // APP0 length far beyond the file
    Bytes jpegShortFrame = Jpeg(8, 8);
    jpegShortFrame[25] = 6;   // frame length below the fixed fields
    Bytes jpegNoComponents = Jpeg(8, 8);
    jpegNoComponents[31] = 0;   // component count
    const Bytes jpegScanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
    const Bytes jpegGarbageAfterSoi = {0xFF, 0xD8, 0x12, 0x34, 0xFF, 0xC0};
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"one byte", {'B'}},
        {"bmp pixels cut short", Bmp(16, 16, 24, 0, 1)},
        {"bmp width zero", Bmp(0, 4, 24)},
        {"bmp height zero", Bmp(4, 0, 24)},
        {"bmp side above limit", Bmp(Vex::Bitmap::kMaxSide + 1, 1, 1)},
        {"bmp bad depth", Bmp(4, 4, 7)},
        {"bmp run-length with wrong depth", Bmp(4, 4, 24, 1)},
        {"bmp unknown compression", Bmp(4, 4, 24, 9)},
        {"bmp header past end", bmpInfoPastEnd},
        {"bmp pixel offset past end", bmpPixelsPastEnd},
        {"tga unknown type", Tga(4, 4, 4, 24, 48)},
        {"tga pixels cut short", Tga(2, 4, 4, 24, 47)},
        {"tga bad depth", Tga(2, 4, 4, 12, 48)},
        {"tga palette type without map", Tga(1, 4, 4, 8, 16)},
        {"tga map past end", tgaMapPastEnd},
        {"tga run-length without body", Tga(10, 4, 4, 24, 0)},
        {"tga width zero", Tga(2, 0, 4, 24, 0)},
        {"jpeg length past end", jpegLengthPastEnd},
        {"jpeg frame too short", jpegShortFrame},
        {"jpeg frame without components", jpegNoComponents},
        {"jpeg frame width zero", Jpeg(0, 8)},
        {"jpeg scan before frame", jpegScanFirst},
        {"jpeg no marker after soi", jpegGarbageAfterSoi},
        {"text", Bytes{'P', 'r', 'i', 'm', 'a', 'r', 'y', '=', 'a', '.', 't', 'g', 'a', '\n', 0, 0, 0, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Vex::ImageSize size{7, 7};
        EXPECT_FALSE(SizeOf(bytes, size));
        EXPECT_EQ(size.width, 0u);
        EXPECT_EQ(size.height, 0u);
    }
}

// Every cut of a good file is read within its bytes; those that still hold the whole header
// (a JPEG frame header before the scan) keep their size, the others are refused.
TEST(ImageSize, EveryTruncationStaysInsideItsBytes) {
    const std::vector<Bytes> files = {Bmp(5, 3, 24), Tga(2, 4, 2, 32, 32), Jpeg(9, 4)};
    for (const Bytes& file : files) {
        Vex::ImageSize whole;
        ASSERT_TRUE(SizeOf(file, whole));
        for (size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE(n);
            const Bytes cut(file.begin(), file.begin() + n);
            Vex::ImageSize size;
            if (SizeOf(cut, size)) {
                EXPECT_EQ(file[0], 0xFF);   // only a JPEG is sized before its end
                EXPECT_EQ(size.width, whole.width);
                EXPECT_EQ(size.height, whole.height);
            }
        }
    }
}

// The decoder and the header reader agree on the project's sample images.
TEST(ImageSize, AgreesWithTheDecoderOnTheSampleImages) {
    const std::filesystem::path folder = std::filesystem::path(KORVAL_SOURCE_DIR) / "fuzz/corpus/image_decode";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Vex::Bitmap bitmap;
        if (!bitmap.LoadFromMemory(bytes.data(), bytes.size())) continue;
        Vex::ImageSize size;
        ASSERT_TRUE(SizeOf(bytes, size));
        EXPECT_EQ(size.width, bitmap.GetWidth());
        EXPECT_EQ(size.height, bitmap.GetHeight());
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

TEST(ImageSize, FilesAreReadThroughTheSameReaders) {
    Vex::Testing::TempFolder temp;
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(temp / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return temp / name;
    };
    Vex::ImageSize size;
    // The frame header lies beyond the first read window of the file.
    EXPECT_TRUE(Vex::ReadImageFileSize(write("far.jpg", Jpeg(64, 32, 9000)), size));
    EXPECT_EQ(size.width, 64u);
    EXPECT_EQ(size.height, 32u);
    EXPECT_TRUE(Vex::ReadImageFileSize(write("a.bmp", Bmp(2, 4, 24)), size));
    EXPECT_EQ(size.width, 2u);
    EXPECT_FALSE(Vex::ReadImageFileSize(write("cut.tga", Tga(2, 8, 8, 24, 10)), size));
    EXPECT_FALSE(Vex::ReadImageFileSize(write("empty.bmp", {}), size));
    EXPECT_FALSE(Vex::ReadImageFileSize(temp / "missing.bmp", size));
    std::filesystem::create_directory(temp / "folder.bmp");
    EXPECT_FALSE(Vex::ReadImageFileSize(temp / "folder.bmp", size));
}

} // namespace
