/*
 * Writes small texture folders to disk, runs CheckTextureDescriptions on them and compares its
 * return value with the problems reported, given as severity and message number. SetUp starts an
 * empty schema because the check needs the data manager for its messages, even though no schema
 * block plays a part. Put, Bmp and Check all work on the fixture's one asset folder, while the
 * table test makes a new folder for each case.
 */
#include "content/texture_descriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/error_handler.h"
#include "content/image_files_test_fixture.h"
#include "content/schema/schema_test_fixture.h"
#include "vex/testing/temp_folder.h"

namespace KexLib {
namespace {

using Strings = std::vector<std::string>;
using Testing::WriteBmp;
using Testing::WriteFile;

class TextureDescriptionsTest : public Testing::SchemaTest {
protected:
    void SetUp() override { StartWithSchema(""); }

    std::string Asset() const { return asset_.Path(); }
    void Put(const std::string& name, const std::string& text) { WriteFile(asset_ / name, text); }
    void Bmp(const std::string& name, uint32_t w, uint32_t h) { WriteBmp(asset_ / name, w, h); }
    bool Check() { return CheckTextureDescriptions(Asset().c_str(), Asset().c_str()); }
    static std::string FirstText() { return ErrorHandler::Instance()->GetProblems().at(0).text.c_str(); }

    Vex::Testing::TempFolder asset_;
};

// One description per case, in a folder of its own.
struct DescriptionCase {
    const char* name;
    std::string description;
    // File name, then width and height, of each bitmap to write into the case's folder.
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> images;
    bool result;
    Strings problems;
};

TEST_F(TextureDescriptionsTest, DescriptionsAndTheirImages) {
    // The order of the expected problems matters: each image is checked by itself before the two
    // sizes are compared, so 190 comes before 189.
    const std::vector<DescriptionCase> cases = {
        {"square primary", "Primary=a.bmp\r\n", {{"a.bmp", {256, 256}}}, true, {}},
        {"primary and alpha of one size", "Primary=a.bmp\nAlpha=b.bmp\n", {{"a.bmp", {64, 32}}, {"b.bmp", {64, 32}}},
         true, {}},
        {"capitals looked for in lower case", "Primary=Rust.BMP\n", {{"rust.bmp", {16, 16}}}, true, {}},
        {"image in a sub-folder", "Primary=img/a.bmp\n", {{"img/a.bmp", {8, 8}}}, true, {}},
        {"last primary line wins", "Primary=gone.bmp\nPrimary=a.bmp", {{"a.bmp", {4, 4}}}, true, {}},
        {"no image named", "Other=a.bmp\n", {}, true, {}},
        {"primary missing", "Primary=gone.bmp\n", {}, false, {"3:[133]"}},
        {"alpha missing", "Primary=a.bmp\nAlpha=gone.bmp\n", {{"a.bmp", {4, 4}}}, false, {"3:[134]"}},
        {"primary not a power of two", "Primary=a.bmp\n", {{"a.bmp", {100, 64}}}, false, {"3:[190]"}},
        {"alpha not a power of two", "Primary=a.bmp\nAlpha=b.bmp\n", {{"a.bmp", {4, 4}}, {"b.bmp", {4, 3}}}, false,
         {"3:[190]", "3:[189]"}},
        {"primary and alpha differ", "Primary=a.bmp\nAlpha=b.bmp\n", {{"a.bmp", {256, 128}}, {"b.bmp", {256, 256}}},
         false, {"3:[189]"}},
        {"name leaving the asset", "Primary=../outside.bmp\n", {}, false, {"3:[133]"}},
        {"absolute name", "Primary=/etc/passwd\n", {}, false, {"3:[133]"}},
    };
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case keeps one case's images from satisfying the next one's
        // description.
        Vex::Testing::TempFolder asset;
        // This puts a readable image where "../outside.bmp" points, so that case can yield 133
        // only because the name leaves the asset, not because the file is absent.
        WriteBmp(std::filesystem::path(asset.Path()).parent_path() / "outside.bmp", 4, 4);
        WriteFile(asset / "t.texture.txt", c.description);
        for (const auto& [name, size] : c.images) WriteBmp(asset / name, size.first, size.second);
        ErrorHandler::Instance()->Clear();
        EXPECT_EQ(CheckTextureDescriptions(asset.Path().c_str(), asset.Path().c_str()), c.result);
        EXPECT_EQ(Problems(), c.problems);
    }
}

TEST_F(TextureDescriptionsTest, AnUnreadableImageEndsItsDescription) {
    Put("t.texture.txt", "Primary=a.bmp\nAlpha=gone.bmp\n");
    // The file exists and begins like a bitmap, so it passes the existence test and fails only
    // when its size is read.
    Put("a.bmp", "BM not really a bitmap");
    EXPECT_FALSE(Check());
    // The missing alpha image is not looked at any more.
    EXPECT_EQ(Problems(), (Strings{"3:[191]"}));
    EXPECT_EQ(FirstText(), "[191] Image 'a.bmp' cannot be loaded");
}

TEST_F(TextureDescriptionsTest, PathsAreShownRelativeToTheRootAndSubFoldersAreWalked) {
    Put("deep/er/t.texture.txt", "Primary=gone.bmp\n");
    // The top description is in order, so the single problem comes from the deep folder whatever
    // order the entries are listed in.
    Bmp("top.bmp", 4, 4);
    Put("top.texture.txt", "Primary=top.bmp\n");
    EXPECT_FALSE(Check());
    EXPECT_EQ(FirstText(),
              "[133] Image 'deep/er/gone.bmp' named by texture description 'deep/er/t.texture.txt' does not exist");
}

TEST_F(TextureDescriptionsTest, ConvertTexDescriptionsAreReportedWithoutFailing) {
    // "u.bmp" is never written, which makes no difference: a description of this kind is reported
    // by its name alone and its lines are not read.
    Put("u.convert-tex.txt", "Primary=u.bmp\n");
    EXPECT_TRUE(Check());
    // This message carries the full path, unlike those about images, which are relative to the
    // root.
    EXPECT_EQ(FirstText(), "[191] Image '" + Asset() + "/u.convert-tex.txt' cannot be loaded");
}

TEST_F(TextureDescriptionsTest, CompiledTextureWithoutDescriptionBySeverityOfTheBuild) {
    Put("sub/a.texture", "compiled");
    Put("b.texture", "compiled");
    // An empty description is enough to satisfy the check for "b.texture", which leaves
    // "sub/a.texture" as the one file to report.
    Put("b.texture.txt", "");
    // 2.901 lies just above the limit of 290 and 2.85 below it. The archive case uses an old build
    // and expects nothing at all, not even the warning.
    const struct {
        float build;
        bool inArchive;
        Strings problems;
    } cases[] = {{2.85f, false, {"2:[186]"}}, {2.901f, false, {"3:[186]"}}, {3.1f, false, {"3:[186]"}},
                 {2.5f, true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build);
        // Build and archive flag belong to the manager and outlast a pass, so both are set for
        // every case.
        Manager().SetCurrentBuild(c.build);
        Manager().SetAssetInArchive(c.inArchive);
        ErrorHandler::Instance()->Clear();
        // The warning fails the check as much as the error does.
        EXPECT_EQ(Check(), c.problems.empty());
        EXPECT_EQ(Problems(), c.problems);
    }
    // The last case left the archive flag on, which would silence the problem whose text is read
    // below. The build stays at 2.5, so that text belongs to a warning.
    Manager().SetAssetInArchive(false);
    ErrorHandler::Instance()->Clear();
    Check();
    EXPECT_EQ(FirstText(), "[186] Compiled texture '" + Asset() + "/sub/a.texture' has no texture description beside it");
}

TEST_F(TextureDescriptionsTest, LongLinesAreReadInPiecesAndAFolderThatIsNotThereHoldsNothing) {
    // 511 bytes make one line; the rest of it starts a new one that names the image.
    Put("t.texture.txt", std::string(511, 'x') + "Primary=gone.bmp\n");
    EXPECT_FALSE(Check());
    // Read whole, the line would begin with "x" and name no image, so this problem appears only if
    // the line is cut after 511 bytes.
    EXPECT_EQ(Problems(), (Strings{"3:[133]"}));
    const std::string missing = Asset() + "/none";
    EXPECT_TRUE(CheckTextureDescriptions(missing.c_str(), missing.c_str()));
}

} // namespace
} // namespace KexLib
