// The index file end to end: KorvalUtil loads "assets.tdx" at every run, leaves a current one
// untouched, and restores a damaged one from the cache folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/korval_root.h"
#include "tests/index_fixture/index_fixture_writer.h"

namespace {

IndexFixture::Record Named(const std::string& name) {
    IndexFixture::Record r;
    r.contentId = 5;
    r.packed = 0x0000007Bu;  // user 123, version 0
    r.name = name;
    r.location[1] = 1;
    r.privilege[2] = r.privilege[3] = r.privilege[4] = 1;
    return r;
}

} // namespace

TEST(IndexFileRuns, ACurrentIndexOfAnyVersionIsLeftAsItWas) {
    for (uint32_t version : {33u, 42u}) {
        SCOPED_TRACE(version);
        KorvalRoot root;
        const std::string bytes = IndexFixture::Make(version, {Named("kept")});
        root.WriteFile("assets.tdx", bytes);
        ASSERT_EQ(root.Run({"version"}).status, 0);
        EXPECT_EQ(root.ReadFile("assets.tdx"), bytes);
        EXPECT_FALSE(root.Exists("cache/assets.tdx"));
        EXPECT_FALSE(root.Exists("cache/assets.bad"));
    }
}

TEST(IndexFileRuns, ADamagedIndexIsRestoredFromTheBackup) {
    KorvalRoot root;
    std::string damaged = IndexFixture::Make(42, {Named("lost")});
    damaged[damaged.size() / 2] ^= 0x55;
    root.WriteFile("assets.tdx", damaged);
    root.WriteFile("cache/assets.bku", IndexFixture::Make(36, {Named("backed up")}));
    ASSERT_EQ(root.Run({"version"}).status, 0);
    EXPECT_EQ(root.ReadFile("cache/assets.bad"), damaged);
    const std::string written = root.ReadFile("assets.tdx");
    ASSERT_GE(written.size(), 16u);
    EXPECT_EQ(written.substr(0, 4), std::string("\xDB\xA2\xEB\xCE", 4));
    EXPECT_EQ(written[4], 42);
    // A second run reads the restored index and changes nothing.
    ASSERT_EQ(root.Run({"version"}).status, 0);
    EXPECT_EQ(root.ReadFile("assets.tdx"), written);
}

TEST(IndexFileRuns, AnEmptyRootIsRebuiltAndWrittenAtTheEnd) {
    KorvalRoot root;
    ASSERT_EQ(root.Run({"version"}).status, 0);
    // Nothing was found, so the index is the empty file and no backup is kept.
    EXPECT_TRUE(root.Exists("assets.tdx"));
    EXPECT_EQ(root.ReadFile("assets.tdx"), "");
    EXPECT_FALSE(root.Exists("cache/assets.bku"));
    EXPECT_FALSE(root.Exists("cache/assets.tdx"));
    ASSERT_EQ(root.Run({"version"}).status, 0);
    EXPECT_EQ(root.ReadFile("assets.tdx"), "");
}
