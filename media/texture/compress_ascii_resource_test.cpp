/*
 * Runs the resource against real image and description files in a temporary folder. The fixture's
 * loader writes both files, attaches the options and locks the resource; a test then asks for the
 * chosen format, the clamped size or the finished levels. Tests that compress take the base mip
 * lock first, since neither the build nor the direct write to a file takes it, and unlock
 * afterwards. Compiled files are read back with the reader to check their format and the byte size
 * of their levels.
 */
#include "media/texture/compress_ascii_resource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/texture/compiled_texture_reader.h"
#include "media/texture/nvtt_compress.h"
#include "media/texture/texture_test_files.h"
#include "vex/assets/resource_database.h"
#include "vex/base/file.h"
#include "vex/testing/temp_folder.h"

namespace {

using TextureTestFiles::Bmp;
using TextureTestFiles::Flat;

class CompressResource : public ::testing::Test {
protected:
    void SetUp() override { RegisterCompressTextureType(); }

    // Writes the image and the description "t.convert-tex.txt", then loads it as the
    // conversion does.
    CompressAsciiResource* Load(uint32_t w, uint32_t h, const std::vector<uint32_t>& px, bool alpha,
                                const std::string& description, const std::string& options) {
        EXPECT_TRUE(TextureTestFiles::Write(folder_ / "t.bmp", Bmp(w, h, px, alpha)));
        EXPECT_TRUE(TextureTestFiles::Write(folder_ / "t.convert-tex.txt", "Primary=t.bmp\n" + description));
        // The fixture keeps the options because the resource only stores a pointer to them. They
        // have to be set before the lock, as the load fails without them.
        options_ = std::make_unique<Vex::Options>(options);
        Vex::Resource* r = database_.Get("t.convert-tex", 2);
        auto* texture = dynamic_cast<CompressAsciiResource*>(r);
        EXPECT_NE(texture, nullptr);
        if (!texture) return nullptr;
        held_.reset(texture);
        texture->SetOptions(options_.get());
        EXPECT_EQ(texture->Lock(), 0);
        return texture;
    }

    struct Release {
        void operator()(Vex::Resource* r) const { r->Release(); }
    };
    Vex::Testing::TempFolder folder_;
    Vex::ResourceDatabase database_{"t", folder_.Path()};
    std::unique_ptr<Vex::Options> options_;
    // Declared last so that it is released first, while the options, the database and the folder
    // still exist.
    std::unique_ptr<CompressAsciiResource, Release> held_;
};

// Auto stands for 10 without alpha for opaque images, 10 with alpha for one-bit and 12 for full
// alpha.
constexpr const char* kConversion = "-Automip=none -Compression=auto";

} // namespace

TEST_F(CompressResource, FormatChoiceFollowsListDescriptionForceAndBlockSize) {
    struct Case {
        const char* what;
        uint32_t w, h;
        const char* description;
        const char* options;
        int32_t format;
        bool keepAlpha;
    };
    // Sides above 64 are needed wherever the description's own block format is expected. In
    // "none,auto,dxt5" the second "auto" is not the first word, so one-bit keeps 1. Force without
    // a list gives the defaults, 1 without alpha, although the description asks for dxt3. 130
    // leaves 2 when divided by 4, which turns a block format into 1 or 3 by the keep-alpha flag.
    const Case cases[] = {
        {"small dxt5 opaque is stored without alpha", 64, 64, "Compression=dxt5\nAlphaKind=none", kConversion, 3, false},
        {"small dxt5 with alpha is stored with it", 64, 64, "Compression=dxt5\nAlphaKind=full", kConversion, 1, true},
        {"128x64 dxt5", 128, 64, "Compression=dxt5\nAlphaKind=none", kConversion, 12, true},
        {"width not a multiple of 4", 130, 128, "Compression=dxt5\nAlphaKind=none", kConversion, 1, true},
        {"width not a multiple of 4, auto opaque", 130, 128, "AlphaKind=none", kConversion, 3, false},
        {"auto opaque", 128, 128, "AlphaKind=none", kConversion, 10, false},
        {"auto one-bit", 128, 128, "AlphaKind=onebit", kConversion, 10, true},
        {"auto full", 128, 128, "AlphaKind=full", kConversion, 12, true},
        {"normal map with one-bit alpha", 128, 128, "AlphaKind=onebit\nNormalMap=1", kConversion, 12, true},
        {"none,auto,dxt5 leaves one-bit uncompressed", 128, 128, "AlphaKind=onebit", "-Compression=none,auto,dxt5", 1, true},
        {"dxt1a entry", 128, 128, "AlphaKind=onebit", "-Compression=dxt5,dxt1a", 10, true},
        {"description dxt1 with alpha", 128, 128, "Compression=dxt1\nAlphaKind=full", kConversion, 10, true},
        {"description dxt3 wins without force", 128, 128, "Compression=dxt3\nAlphaKind=none", kConversion, 11, true},
        {"force gives the list", 128, 128, "Compression=dxt3\nAlphaKind=none", "-forceOptions -Compression=auto", 10, false},
        {"force without a list", 128, 128, "Compression=dxt3\nAlphaKind=none", "-forceOptions", 1, false},
        {"unknown alpha kind", 128, 128, "AlphaKind=unknown", kConversion, 1, true},
    };
    for (const Case& c : cases) {
        CompressAsciiResource* t = Load(c.w, c.h, Flat(c.w, c.h, 0xFF808080u), true, c.description, c.options);
        ASSERT_NE(t, nullptr) << c.what;
        // This call also sets the flag checked next, so it has to come first.
        EXPECT_EQ(t->ChooseTextureFormat(), c.format) << c.what;
        EXPECT_EQ(t->GetKeepAlpha(), c.keepAlpha) << c.what;
    }
}

// Every pixel has alpha a except one with b, so a single pixel must be enough to change the kind.
// With only 0 and 255, kind 2 is expected; with 0 and 128, kind 1. The last case has zero alpha
// bytes in a file without alpha, which must give kind 0.
TEST_F(CompressResource, AlphaKindComesFromThePixelsWhenNotGiven) {
    struct Case {
        uint32_t a, b;
        bool alphaFile;
        int8_t kind;
    };
    for (const Case& c : {Case{255, 255, true, 0}, Case{0, 255, true, 2}, Case{0, 128, true, 1}, Case{0, 0, false, 0}}) {
        std::vector<uint32_t> px = Flat(8, 8, (c.a << 24) | 0x102030);
        px[3] = (c.b << 24) | 0x102030;
        CompressAsciiResource* t = Load(8, 8, px, c.alphaFile, "", kConversion);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetAlphaKind(), c.kind) << c.a << " " << c.b;
    }
}

// 256 / 1024 * 512 gives the height 128. With 64 as the second limit that is too high, so the
// width becomes 512 / 128 * 64 = 256. A limit above the source does not enlarge it.
TEST_F(CompressResource, MaxTextureSizeClampsKeepingTheAspect) {
    struct Case {
        const char* options;
        uint32_t w, h;
    };
    for (const Case& c : {Case{"-MaxTextureSize=512", 512, 128}, Case{"-MaxTextureSize=512,64", 256, 64},
                          Case{"-MaxTextureSize=2048", 1024, 256}}) {
        CompressAsciiResource* t = Load(1024, 256, Flat(1024, 256, 0xFF000000u), true, "", c.options);
        ASSERT_NE(t, nullptr);
        uint32_t w = 0, h = 0;
        t->GetSize(w, h);
        EXPECT_EQ(w, c.w) << c.options;
        EXPECT_EQ(h, c.h) << c.options;
    }
}

TEST_F(CompressResource, ContainerHoldsEveryLevelWithItsByteSize) {
    // 16 and 8 are within 64, so the description's dxt5 gives way to format 1, and the limit of
    // 128 changes nothing.
    CompressAsciiResource* t = Load(16, 8, TextureTestFiles::Pattern(16, 8, 255), false, "Compression=dxt5\nAlphaKind=full",
                                    "-Automip=none -MaxTextureSize=128");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->GetBaseMipLock());
    const std::string out = folder_ / "t.texture";
    // Small sides are stored uncompressed: 16x8 words and its chain down to 1x1.
    ASSERT_TRUE(t->CompressTextureToFile(out.c_str(), true));
    EXPECT_FALSE(t->CompressTextureToFile((folder_ / "missing/t.texture").c_str(), true));
    ASSERT_TRUE(t->GetMipUnlock());
    EXPECT_EQ(t->GetCompressedCount(), 0u);

    Vex::File file;
    ASSERT_EQ(file.Open(out.c_str(), 0), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
    ASSERT_EQ(file.Read(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    std::vector<CompiledTextureImage> images;
    ASSERT_TRUE(ReadCompiledTexture(bytes.data(), bytes.size(), images));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].format, 1);
    EXPECT_EQ(images[0].width, 16u);
    ASSERT_EQ(images[0].levels.size(), 5u);
    // Four bytes a pixel, with each side halved but not below 1: 512, 128, 32, 8 and 4 bytes.
    const size_t expected[] = {16 * 8 * 4, 8 * 4 * 4, 4 * 2 * 4, 2 * 1 * 4, 1 * 1 * 4};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(images[0].levels[i].size(), expected[i]) << i;
}

TEST_F(CompressResource, BlockFormatLevelsAndNoMipMaps) {
    CompressAsciiResource* t = Load(128, 128, TextureTestFiles::Pattern(128, 128, 255), false, "AlphaKind=none", kConversion);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->GetBaseMipLock());
    const std::string out = folder_ / "t.texture";
    ASSERT_TRUE(t->CompressTextureToFile(out.c_str(), true));
    t->GetMipUnlock();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(database_.ReadFile("t.texture", bytes));
    std::vector<CompiledTextureImage> images;
    ASSERT_TRUE(ReadCompiledTexture(bytes.data(), bytes.size(), images));
    EXPECT_EQ(images[0].format, 10);
    ASSERT_EQ(images[0].levels.size(), 8u);  // 128 down to 1
    for (size_t i = 0; i < 8; ++i) {
        // DXT1 uses 8 bytes for each 4x4 block: level 0 has 32 x 32 blocks, 8192 bytes. Sides of 2
        // and 1 still take one whole block, so the last three levels are 8 bytes each.
        const size_t side = std::max<size_t>(1, (128 >> i) / 4);
        EXPECT_EQ(images[0].levels[i].size(), side * side * 8) << i;
    }

    t = Load(128, 128, TextureTestFiles::Pattern(128, 128, 255), false, "AlphaKind=none\nMipMaps=0", kConversion);
    ASSERT_TRUE(t->GetBaseMipLock());
    ASSERT_TRUE(t->CompressTextureToFile(out.c_str(), true));
    t->GetMipUnlock();
    ASSERT_TRUE(database_.ReadFile("t.texture", bytes));
    ASSERT_TRUE(ReadCompiledTexture(bytes.data(), bytes.size(), images));
    EXPECT_EQ(images[0].levels.size(), 1u);
}

TEST_F(CompressResource, ModifyMapInvertsGreenOfNonZeroWords) {
    // Alpha 0x80 makes the 8x8 image keep its alpha, so it is stored as format 1 and its words can
    // be compared directly. Green 0x20 becomes 255 - 32 = 223, which is 0xDF.
    std::vector<uint32_t> px = Flat(8, 8, 0x80102030u);
    px[1] = 0;
    CompressAsciiResource* t = Load(8, 8, px, true, "ModifyMap=1\nMipMaps=0", kConversion);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->GetBaseMipLock());
    ASSERT_TRUE(t->BuildCompressedMips(true));
    std::unique_ptr<Vex::Bitmap> level(t->GetMip(0, 0, 8, 8));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(t->GetFormat(), 1);
    const uint32_t* words = reinterpret_cast<const uint32_t*>(level->GetData());
    EXPECT_EQ(words[0], 0x8010DF30u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(t->GetMip(1, 0, 8, 8), nullptr);  // only the level produced
    EXPECT_EQ(t->GetMip(0, 1, 8, 8), nullptr);
    t->GetMipUnlock();
}

// The same resource is locked three times, each with another cause of failure; the earlier cause
// is removed first so that it cannot hide the next one.
TEST_F(CompressResource, LoadFailsWithoutOptionsOrImage) {
    ASSERT_TRUE(TextureTestFiles::Write(folder_ / "t.convert-tex.txt", "Primary=none.bmp\n"));
    Vex::Resource* r = database_.Get("t.convert-tex", 2);
    ASSERT_NE(r, nullptr);
    auto* t = dynamic_cast<CompressAsciiResource*>(r);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->Lock(), 0);  // no options object
    Vex::Options options(kConversion);
    t->SetOptions(&options);
    EXPECT_NE(t->Lock(), 0);  // the image is missing
    ASSERT_TRUE(TextureTestFiles::Write(folder_ / "t.convert-tex.txt", "Primary=../t.bmp\n"));
    // The image does exist inside the root, so a lookup that dropped the "../" would find it and
    // the load would succeed.
    ASSERT_TRUE(TextureTestFiles::Write(folder_ / "t.bmp", Bmp(4, 4, Flat(4, 4, 0), false)));
    EXPECT_NE(t->Lock(), 0);  // names may not leave the root
    r->Release();
}
