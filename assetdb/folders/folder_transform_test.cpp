/*
 * Runs folder transforms and twin deletion on real files in a temporary content root. The fixture
 * writes a source under "editing" and an older destination under "local", and Transform runs
 * between the two with absolute paths and empty root names. The success tests read the new
 * destination; the failure tests compare it with a snapshot taken beforehand and look for leftover
 * folders whose names begin with "temp". The cases of a table share one fixture, so files left by
 * one case are there for the next.
 */
#include "assetdb/folders/folder_transform.h"

#include <gtest/gtest.h>

#include "assetdb/folders/folder_test_fixture.h"
#include "core/soup/soup_file.h"
#include "vex/base/file_system.h"
#include "vex/testing/file_faults.h"

namespace {

using Vex::FileOps::Change;

// Build 2.2 is below the limit of 2.5, so a transform also adds "asset-filename" to this config.
// The tests therefore tell it from the destination's by username, not by its bytes.
constexpr char kSourceConfig[] = "kuid <kuid:10:20>\nkorval-build 2.2\nusername \"Box\"\n";
constexpr char kDestinationConfig[] = "kuid <kuid:10:20>\nkorval-build 2.2\nusername \"Old box\"\n";

class FolderTransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.Write("editing/box_src/config.txt", kSourceConfig);
        root.Write("editing/box_src/box.im", "mesh bytes");
        root.Write("editing/box_src/art/side.tga", "tga bytes");
        root.Write("editing/box_src/a.gs", "script");
        root.Write("editing/box_src/a.gse", "encrypted script");
        root.Write("local/hash-1E/kuid 10 20/config.txt", kDestinationConfig);
        root.Write("local/hash-1E/kuid 10 20/old.im", "old mesh");
    }

    bool Transform(uint32_t flags) {
        return TransformAssetFolder(Vex::PString(), root.Path("editing/box_src").c_str(), Vex::PString(),
                                    root.Path("local/hash-1E/kuid 10 20").c_str(), log, flags);
    }

    // A fatal ASSERT cannot stand in a function that returns a value, so after a failed load the
    // test goes on with whatever config holds.
    ACSChunkRef LoadConfig(const std::string& relative) {
        ACSChunkRef config;
        EXPECT_TRUE(LoadSoupFile(config, nullptr, root.Path(relative).c_str()));
        return config;
    }

    ContentRootFixture root;
    ResultsLog log;
};

TEST_F(FolderTransformTest, ReplacesTheDestinationWithTheSourceFiles) {
    ASSERT_TRUE(Transform(0));
    const auto tree = root.Snapshot("local/hash-1E/kuid 10 20");
    // Only the old destination had this file, so its absence shows that the folder was replaced
    // and not merged.
    EXPECT_EQ(tree.count("old.im"), 0u);
    EXPECT_EQ(tree.at("box.im"), "mesh bytes");
    EXPECT_EQ(tree.at("art/side.tga"), "tga bytes");
    EXPECT_EQ(LoadConfig("local/hash-1E/kuid 10 20/config.txt").GetString("username"), "Box");
    // The source stays, and nothing temporary is left beside the destination.
    EXPECT_EQ(root.Read("editing/box_src/box.im"), "mesh bytes");
    EXPECT_EQ(root.CountEntriesStartingWith("local/hash-1E", "temp"), 0);
}

TEST_F(FolderTransformTest, ConfigFormAndScriptTwinsFollowTheFlags) {
    // Bit 2 alone picks the config's form, so 3 acts as 2, and 4 as 0. The twin goes only with 2
    // set and 4 clear, which is why 6 keeps "a.gse".
    struct Case {
        uint32_t flags;
        const char* config;
        const char* otherConfig;
        bool twinKept;
    } cases[] = {
        {0, "config.txt", "config.chump", true},
        {2, "config.chump", "config.txt", false},
        {3, "config.chump", "config.txt", false},
        {6, "config.chump", "config.txt", true},
        {4, "config.txt", "config.chump", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Each run replaces the result of the one before: the case with flags 2 starts on a folder
        // holding "config.txt" and must end with "config.chump" alone.
        ASSERT_TRUE(Transform(c.flags));
        const auto tree = root.Snapshot("local/hash-1E/kuid 10 20");
        EXPECT_EQ(tree.count(c.config), 1u);
        // One config only: a stale copy in the other form would win the next load.
        EXPECT_EQ(tree.count(c.otherConfig), 0u);
        EXPECT_EQ(tree.count("a.gs"), 1u);
        EXPECT_EQ(tree.count("a.gse"), c.twinKept ? 1u : 0u);
    }
}

TEST_F(FolderTransformTest, OldConfigsGetTheSourceFolderAsAssetFileName) {
    // Builds 2.2 and 0 are below 2.5 and get the last component of the source path; 2.5 itself is
    // not below the limit. A name already present, "crate", is kept.
    struct Case {
        const char* config;
        const char* fileName;   // expected "asset-filename", "" when absent
    } cases[] = {
        {"kuid <kuid:10:20>\nkorval-build 2.2\n", "box_src"},
        {"kuid <kuid:10:20>\n", "box_src"},                       // no build counts as 0
        {"kuid <kuid:10:20>\nkorval-build 2.5\n", ""},
        {"kuid <kuid:10:20>\nkorval-build 2.2\nasset-filename \"crate\"\n", "crate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        root.Write("editing/box_src/config.txt", c.config);
        ASSERT_TRUE(Transform(0));
        const ACSChunkRef config = LoadConfig("local/hash-1E/kuid 10 20/config.txt");
        EXPECT_EQ(config.GetString("asset-filename"), c.fileName);
    }
    // The source's own config is not changed.
    EXPECT_EQ(LoadConfig("editing/box_src/config.txt").GetString("asset-filename"), "crate");
}

// Every failure leaves the destination byte for byte as it was and removes the build and
// parking folders.
TEST_F(FolderTransformTest, FailuresLeaveTheDestinationAsItWas) {
    struct Case {
        const char* what;
        Change change;
        const char* pathEnd;
        bool onTarget;
        // In the last case the limit of 1 matters: the rename that brings the parked folder back
        // ends in the same name and has to succeed.
        int count;
    } cases[] = {
        {"destination config not writable", Change::Write, "kuid 10 20/config.txt", false, -1},
        {"build folder cannot be made", Change::MakeFolder, "", false, -1},
        {"a file cannot be written (full disk)", Change::Replace, "/box.im", true, -1},
        {"the config cannot be saved", Change::Replace, "/config.chump", true, -1},
        {"destination cannot be parked", Change::Rename, "/kuid 10 20", false, 1},
        {"build folder cannot take the name", Change::Rename, "/kuid 10 20", true, 1},
    };
    const auto before = root.Snapshot("local/hash-1E/kuid 10 20");
    ASSERT_FALSE(before.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Vex::Testing::FileFaults faults;
            faults.Fail(c.change, c.pathEnd, c.onTarget, c.count);
            // Flag 2 makes the transform write "config.chump", which the fourth case needs to fail
            // on.
            EXPECT_FALSE(Transform(2));
            // Without a hit, the transform would have failed for a reason other than the one the
            // case names.
            EXPECT_GT(faults.Hits(), 0);
        }
        EXPECT_EQ(root.Snapshot("local/hash-1E/kuid 10 20"), before);
        EXPECT_EQ(root.CountEntriesStartingWith("local/hash-1E", "temp"), 0);
    }
}

TEST_F(FolderTransformTest, SourceThatCannotBeReadFailsBeforeAnythingMoves) {
    const auto before = root.Snapshot("local/hash-1E/kuid 10 20");
    struct Case {
        const char* what;
        void (*spoil)(ContentRootFixture& root);
    } cases[] = {
        {"no config", [](ContentRootFixture& r) { r.Remove("editing/box_src/config.txt"); }},
        {"a file no package may hold", [](ContentRootFixture& r) { r.Write("editing/box_src/layers.psd", "psd"); }},
        {"a name no package may hold", [](ContentRootFixture& r) { r.Write("editing/box_src/.hidden.txt", "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the source again after the previous case removed it. The destination files get
        // the same bytes, so the snapshot still holds.
        SetUp();
        c.spoil(root);
        EXPECT_FALSE(Transform(0));
        EXPECT_EQ(root.Snapshot("local/hash-1E/kuid 10 20"), before);
        EXPECT_EQ(root.CountEntriesStartingWith("local/hash-1E", "temp"), 0);
        // The whole folder goes, because SetUp writes only its own files and would leave
        // "layers.psd" there for the next case.
        root.Remove("editing/box_src");
    }
}

TEST(DeleteEncryptedScriptTwins, DeletesOnlyTwinsOfPlainScripts) {
    ContentRootFixture root;
    root.Write("asset/a.gs", "a");
    // The name looked up is "a.gs" plus "e", so this twin is found only if the lookup ignores
    // letter case.
    root.Write("asset/a.GSE", "a twin");
    root.Write("asset/b.gse", "alone");
    root.Write("asset/deep/c.gs", "c");
    root.Write("asset/deep/c.gse", "c twin");
    ASSERT_TRUE(DeleteEncryptedScriptTwins(Vex::PString(), root.Path("asset").c_str()));
    const auto tree = root.Snapshot("asset");
    EXPECT_EQ(tree.count("a.gs"), 1u);
    EXPECT_EQ(tree.count("a.GSE"), 0u);
    EXPECT_EQ(tree.count("b.gse"), 1u);
    EXPECT_EQ(tree.count("deep/c.gs"), 1u);
    EXPECT_EQ(tree.count("deep/c.gse"), 0u);
}

} // namespace
