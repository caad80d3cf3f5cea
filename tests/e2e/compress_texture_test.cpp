// "compresstexture <folder>" end to end on a scratch content root: real compressed output,
// the old compiled texture replaced, and the failures that leave the description in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/texture/compiled_texture_reader.h"
#include "media/texture/texture_test_files.h"
#include "tests/e2e/korval_root.h"
#include "vex/testing/temp_folder.h"

namespace {

// The command word's argument reaches the command in lower case.
std::string Lower(std::string s) {
    // Only the ASCII letters A to Z change, whatever the locale, so path separators, digits and
    // bytes of other scripts stay as they are in the expected messages.
    for (char& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Tests compare the whole output with this, so one extra line printed by a successful run fails
// them.
const std::string kOk = "OK (0 Errors, 0 Warnings)\n";

// GoogleTest builds a new fixture object for each test, so each one starts with its own content
// root and sees no files of another.
class CompressTexture : public ::testing::Test {
protected:
    // A description "<folder>/<name>.texture.txt" naming "<name>.bmp" beside it.
    static void Description(const Vex::Testing::ContentRoot& root, const std::string& folder, const std::string& name,
                            uint32_t side) {
        root.WriteFile(folder + "/" + name + ".bmp",
                       TextureTestFiles::Bmp(side, side, TextureTestFiles::Pattern(side, side, 255), false));
        root.WriteFile(folder + "/" + name + ".texture.txt", "Primary=" + name + ".bmp\n");
    }
    // The reader's own result is not looked at here; callers assert the number of images before
    // they index the list.
    static std::vector<CompiledTextureImage> Compiled(const std::string& bytes) {
        std::vector<CompiledTextureImage> images;
        ReadCompiledTexture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), images);
        return images;
    }

    KorvalRoot root_;
};

} // namespace

TEST_F(CompressTexture, FolderWithoutDescriptionsSucceedsAndWritesNothing) {
    root_.WriteFile("local/empty/readme.txt", "x");
    const auto r = root_.Run({"compresstexture", root_.Path("local/empty")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, kOk);
    EXPECT_FALSE(root_.Exists("local/empty/readme"));
}

TEST_F(CompressTexture, OldCompiledTextureIsReplacedByCompressedOutput) {
    Description(root_, "local/tex", "wall", 128);
    Description(root_, "local/tex/sub", "roof", 64);
    // These bytes are plain text, so reading one image with the expected size back from this path
    // shows that the file was really replaced.
    root_.WriteFile("local/tex/wall.texture", "old compiled texture");
    const auto r = root_.Run({"compresstexture", root_.Path("local/tex")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, kOk);
    EXPECT_TRUE(root_.Exists("local/tex/wall.texture.txt"));
    // While converting, the description goes by this name, as the load error in the failure test
    // shows; after the run only the ".texture.txt" name may remain.
    EXPECT_FALSE(root_.Exists("local/tex/wall.convert-tex.txt"));
    const auto wall = Compiled(root_.ReadFile("local/tex/wall.texture"));
    ASSERT_EQ(wall.size(), 1u);
    EXPECT_EQ(wall[0].format, 10);
    EXPECT_EQ(wall[0].width, 128u);
    // Halving 128 down to 1 gives 128, 64, 32, 16, 8, 4, 2, 1: eight levels.
    ASSERT_EQ(wall[0].levels.size(), 8u);
    // Blocks of 4 by 4 pixels make 128 / 4 = 32 blocks a side, at 8 bytes each: 8192 bytes for the
    // largest level.
    EXPECT_EQ(wall[0].levels[0].size(), 32u * 32 * 8);
    // The command was given only "local/tex", so this output also shows that subfolders are
    // searched.
    const auto roof = Compiled(root_.ReadFile("local/tex/sub/roof.texture"));
    ASSERT_EQ(roof.size(), 1u);
    EXPECT_EQ(roof[0].format, 3);  // 64 pixels: stored uncompressed
}

TEST_F(CompressTexture, DescriptionThatCannotBeLoadedFailsAndGetsItsNameBack) {
    struct Case {
        const char* what;
        std::string image;  // bytes of "t.bmp"; empty: no image
    };
    std::string huge = TextureTestFiles::Bmp(4, 4, TextureTestFiles::Flat(4, 4, 0), false);
    // The BMP width is little-endian from byte 18: 0x01 + 0x41 * 256 = 16641. The upper two bytes
    // are already zero for a width of 4, and the pixel data stays that of a 4 by 4 image.
    huge[18] = '\x01', huge[19] = '\x41';  // width 16641: above the side limit
    const Case cases[] = {{"missing image", ""}, {"oversized image", huge}, {"not an image", "P6 4 4 255\n"}};
    for (const Case& c : cases) {
        // Clearing the folder keeps an image or a renamed description of the previous case from
        // deciding the checks of this one.
        root_.Remove("local/bad");
        root_.WriteFile("local/bad/t.texture.txt", "Primary=t.bmp\n");
        if (!c.image.empty()) root_.WriteFile("local/bad/t.bmp", c.image);
        root_.WriteFile("local/bad/t.texture", "old");
        const auto r = root_.Run({"compresstexture", root_.Path("local/bad")});
        // A process status keeps only the low eight bits, so an exit with -1 is seen as 255.
        EXPECT_EQ(r.status, 255) << c.what;
        // The first folder below the content root, "local", is reported as the subst, and the path
        // after it is relative to that folder.
        EXPECT_EQ(r.out,
                  "- <NULL> : Unable to load source texture 'bad/t.convert-tex' in subst 'local'\n"
                  "OK (1 Errors, 0 Warnings)\n")
            << c.what;
        EXPECT_TRUE(root_.Exists("local/bad/t.texture.txt")) << c.what;
        EXPECT_FALSE(root_.Exists("local/bad/t.convert-tex.txt")) << c.what;
        // The old compiled texture does not come back after a failure; only the description is
        // restored.
        EXPECT_FALSE(root_.Exists("local/bad/t.texture")) << c.what;
    }
}

TEST_F(CompressTexture, DescriptionsOutsideAFolderOfTheContentRootAreRefused) {
    Vex::Testing::TempFolder outside;
    // Neither bitmap is created: the expected error concerns the description's path, not the
    // loading of its image.
    TextureTestFiles::Write(outside / "a.texture.txt", "Primary=a.bmp\n");
    TextureTestFiles::Write(outside / "b.texture.txt", "Primary=b.bmp\n");
    auto r = root_.Run({"compresstexture", outside.Path()});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out,
              "- <NULL> : Unable to determine relative path for '" + Lower(outside.Path()) + "/a.texture.txt'\n"
              "- <NULL> : Unable to determine relative path for '" + Lower(outside.Path()) + "/b.texture.txt'\n"
              "OK (2 Errors, 0 Warnings)\n");
    // Directly in the content root there is no folder to serve as the root name.
    Description(root_, ".", "top", 8);
    r = root_.Run({"compresstexture", root_.Root()});
    EXPECT_EQ(r.status, 255);
    // Unlike the checks above, this one looks for a single message and leaves the rest of the
    // output open.
    EXPECT_NE(r.out.find("Unable to determine relative path for '" + Lower(root_.Root()) + "/top.texture.txt'"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(root_.Exists("top.texture.txt"));
}

TEST_F(CompressTexture, MissingFolderIsReported) {
    const auto r = root_.Run({"compresstexture", root_.Path("local/none")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "- <NULL> : Unable to search path: '" + Lower(root_.Path("local/none")) + "'\nOK (1 Errors, 0 Warnings)\n");
}
