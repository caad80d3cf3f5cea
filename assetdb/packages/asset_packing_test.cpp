/*
 * Packs folders from a temporary content root and checks the entries, the saved package and the
 * files unpacked from it. Most tests call PackAssetFolder with a made-up config, so they need no
 * asset record; PackAsset is tried only for an unknown KUID. The fixture writes the same two asset
 * folders before each test, and a test may add files to them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assetdb/packages/asset_packing.h"
#include "assetdb/packages/cdp_package.h"
#include "assetdb/packages/content_checksum.h"
#include "assetdb/packages/files_tree.h"
#include "assetdb/packages/package_tables.h"
#include "assetdb/packages/package_test_fixture.h"
#include "core/soup/soup_file.h"
#include "vex/testing/temp_folder.h"

using PackageTest::ReadTree;
using PackageTest::WriteFile;

namespace {

Vex::PString P(const char* text) { return Vex::PString(text); }

ACSChunkRef Config(const KUID& kuid, float build) {
    ACSChunkRef config;
    config.SetKUID(P("kuid"), kuid);
    config.SetString(P("kind"), "scenery");
    config.SetFloat(P("korval-build"), build);
    config.SetString(P("username"), "Box");
    return config;
}

std::vector<std::string> Texts(const ResultsLog& log) {
    std::vector<std::string> out;
    for (size_t i = 0; i < log.GetMessageCount(); ++i)
        out.push_back(std::to_string(log.GetMessage(i).severity) + " " + log.GetMessage(i).text);
    return out;
}

// Keeps the order of the children, which the tests compare as well as the names.
std::vector<std::string> ChildNames(const ACSChunkRef& soup) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < soup.GetChildCount(); ++i) out.emplace_back(soup.GetChildName(i).View());
    return out;
}

class AssetPackingTest : public ::testing::Test {
protected:
    // Two asset folders, one with nested folders and binary files.
    void SetUp() override {
        // "box.texture" lies beside its "box.texture.txt", so it counts as generated and can be
        // left out. The noise has bytes of all kinds, the text compresses well, and the length 12
        // keeps the zeros in the wave header.
        first_ = {
            {"config.txt", "kuid <kuid:1:100>\r\n"},
            {"box.im", PackageTest::NoiseBytes(50000, 7)},
            {"textures/box.tga", PackageTest::TextBytes(30000)},
            {"textures/box.texture", PackageTest::NoiseBytes(600, 8)},
            {"textures/box.texture.txt", "Primary=box.tga\r\n"},
            {"textures/lod/far/box_far.im", PackageTest::NoiseBytes(3000, 9)},
            {"sounds/horn.wav", std::string("RIFF\0\0\0\0WAVE", 12)},
        };
        for (const auto& [path, bytes] : first_) WriteFile(content_ / ("local/Box/" + path), bytes);
        WriteFile(content_ / "local/Other/thing.pm", PackageTest::NoiseBytes(100, 10));
    }

    // With these texts loaded, messages appear as English sentences, where the install tests see
    // bare keys.
    PackageTest::InterfaceTexts texts_;
    Vex::Testing::TempFolder content_{"korval-pack-root"};
    Vex::Testing::TempFolder second_{"korval-pack-second"};
    // Relative path to bytes of the first asset, kept so that the round trip can compare what
    // comes out with what went in.
    std::map<std::string, std::string> first_;
};

} // namespace

// Folders -> entries -> saved package -> loaded package -> folders of a second root, byte
// for byte, with the header the installer checks and the checksum it compares.
TEST_F(AssetPackingTest, PackageRoundTrip) {
    ResultsLog log;
    CdpPackage package;
    ACSChunkRef box, other;
    ASSERT_TRUE(PackAssetFolder(box, Config(KUID(1, 100, 0), 3.5f), Vex::PString(), (content_ / "local/Box").c_str(),
                                log, kPackCompressLzss | kPackRemoveGeneratedTextures));
    ASSERT_TRUE(PackAssetFolder(other, Config(KUID(1, 101, 0), 3.5f), Vex::PString(),
                                (content_ / "local/Other").c_str(), log, kPackCompressLzss | kPackRemoveGeneratedTextures));
    EXPECT_TRUE(Texts(log).empty());
    // Set on the packed entry, after compression and before it is added, so the checksum belongs
    // to the form that is saved. The other entry goes without one on purpose.
    SetAssetEntryDsid(box);
    Vex::String error;
    AddAssetToPackage(error, package, box);
    AddAssetToPackage(error, package, other);
    EXPECT_EQ(error, "");
    const std::string path = content_ / "out.cdp";
    EXPECT_EQ(SavePackage(package, path.c_str()), "");

    ACSChunkRef loaded;
    ASSERT_TRUE(LoadSoupFile(loaded, nullptr, path.c_str()));
    EXPECT_EQ(loaded.GetString(P("kind")), "archive");
    EXPECT_EQ(loaded.GetInt(P("package-version"), 0), 1);
    EXPECT_EQ(loaded.GetContainer(P("contents-table")).GetChildCount(), 2u);
    ASSERT_EQ(GetPackageAssetCount(loaded), 2);
    const ACSChunkRef entry = GetPackageAsset(loaded, FindPackageAsset(loaded, KUID(1, 100, 0)));
    // Shows the order of building: the config's children first, then "compression" and "files",
    // and "dsid" last because it was set afterwards.
    EXPECT_EQ(ChildNames(entry),
              (std::vector<std::string>{"kuid", "kind", "korval-build", "username", "compression", "files", "dsid"}));
    EXPECT_EQ(entry.GetString(P("compression")), "LZSS");
    EXPECT_TRUE(CheckAssetDsid(entry));
    EXPECT_FALSE(CheckAssetDsid(GetPackageAsset(loaded, 1)));   // no "dsid" of its own

    const std::string target = second_ / "editing/Box";
    // The compression given here must be the one the entry was packed with, since the files are
    // stored in that form.
    EXPECT_EQ(WriteFilesTree(entry.GetContainer(P("files")), target.c_str(), "LZSS"), "");
    // Starts from the input and takes out what packing drops: the config file and the generated
    // texture, whose ".texture.txt" source stays. Folders are listed as entries of their own, so
    // the four of them are added.
    std::map<std::string, std::string> expected = first_;
    expected.erase("config.txt");
    expected.erase("textures/box.texture");
    expected["textures"] = expected["textures/lod"] = expected["textures/lod/far"] = expected["sounds"] = "<dir>";
    EXPECT_EQ(PackageTest::TreeDifferences(ReadTree(target), expected), "");
}

// A config older than 2.5 names its folder in "asset-filename" (in the entry only); from
// 2.5 on, or when it has one, nothing is added.
TEST_F(AssetPackingTest, AssetFilenameForOldConfigs) {
    struct Case {
        float build;
        bool hasName;
        const char* expected;
    };
    // 2.4 and a missing-like 0 are older and get the folder name "Box"; 2.5 is the first that does
    // not. A name already given is kept even in an old config.
    for (const Case& c : {Case{2.4f, false, "Box"}, Case{0.0f, false, "Box"}, Case{2.5f, false, ""},
                          Case{2.4f, true, "given"}}) {
        SCOPED_TRACE(c.build);
        ACSChunkRef config = Config(KUID(1, 100, 0), c.build);
        if (c.hasName) config.SetString(P("asset-filename"), "given");
        ResultsLog log;
        ACSChunkRef entry;
        // Flags 3 are both flags together, 1 for LZSS and 2 for leaving out generated textures.
        ASSERT_TRUE(PackAssetFolder(entry, config, Vex::PString(), (content_ / "local/Box").c_str(), log, 3));
        EXPECT_EQ(entry.GetString(P("asset-filename")), c.expected);
        // The name must go into the entry's copy only, so the config has one afterwards just where
        // it had one before.
        EXPECT_EQ(config.HasChild(P("asset-filename")), c.hasName);
    }
}

// Files that cannot be packed leave an entry holding only "compression", which no package
// takes.
TEST_F(AssetPackingTest, FailuresLeaveNoEntry) {
    // One refused extension is enough to fail the whole asset, although its other files can be
    // read.
    WriteFile(content_ / "local/Box/layer.psd", "x");
    ResultsLog log;
    ACSChunkRef entry;
    EXPECT_FALSE(PackAssetFolder(entry, Config(KUID(1, 100, 0), 3.5f), Vex::PString(),
                                 (content_ / "local/Box").c_str(), log, 3));
    const std::vector<std::string> texts = Texts(log);
    // Two levels report: the reading of the files names the refused one with severity 2, then
    // PackAssetFolder adds its general error with severity 3.
    ASSERT_EQ(texts.size(), 2u);
    // Only the start is compared, because the rest depends on the file.
    EXPECT_EQ(texts[0].rfind("2 The package holds a file with a refused extension: ", 0), 0u);
    EXPECT_EQ(texts[1], "3 The asset's files could not be read.");
    EXPECT_EQ(ChildNames(entry), std::vector<std::string>{"compression"});
    EXPECT_EQ(entry.GetString(P("compression")), "LZSS");

    CdpPackage package;
    Vex::String error;
    AddAssetToPackage(error, package, entry);
    EXPECT_EQ(error, "Unable to add content as it doesnt not contain a valid KUID");

    // Without a record the asset cannot be opened.
    ResultsLog unknown;
    // The entry from the failed packing is reused, which shows that PackAsset clears whatever it
    // is given.
    PackAsset(entry, KUID(9, 9, 0), unknown, 3);
    EXPECT_EQ(Texts(unknown), std::vector<std::string>{"3 The asset could not be opened."});
    EXPECT_EQ(ChildNames(entry), std::vector<std::string>{"compression"});
}

TEST_F(AssetPackingTest, SaveFailures) {
    CdpPackage package;
    Vex::String error;
    ACSChunkRef entry;
    ResultsLog log;
    ASSERT_TRUE(PackAssetFolder(entry, Config(KUID(1, 100, 0), 3.5f), Vex::PString(), (content_ / "local/Box").c_str(),
                                log, 3));
    AddAssetToPackage(error, package, entry);
    const char kSaveError[] = "Unable to write archive file. Needs to be .cdp file extension";
    // A wrong extension and a folder that does not exist give the same message, so the text alone
    // does not tell them apart.
    EXPECT_EQ(SavePackage(package, (content_ / "out.zip").c_str()), kSaveError);
    EXPECT_EQ(SavePackage(package, (content_ / "missing/folder/out.cdp").c_str()), kSaveError);
    // A refused name must not leave a file behind either.
    EXPECT_EQ(ReadTree(content_.Path()).count("out.zip"), 0u);
    // A package saved over an older one replaces it whole.
    const std::string path = content_ / "out.cdp";
    WriteFile(path, "old bytes");
    // The package is still usable after two failed saves, and the file then holds its one asset.
    EXPECT_EQ(SavePackage(package, path.c_str()), "");
    ACSChunkRef loaded;
    ASSERT_TRUE(LoadSoupFile(loaded, nullptr, path.c_str()));
    EXPECT_EQ(GetPackageAssetCount(loaded), 1);
}
