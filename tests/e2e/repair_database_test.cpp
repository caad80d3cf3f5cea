// "repairdatabase" end to end: the built program repairs the index of a content root at the
// three levels, with a built-in asset, a loose asset whose files change, an editing-only asset
// and a folder that cannot become an asset.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/soup/acs_chunk_ref.h"
#include "core/soup/soup_file.h"
#include "tests/e2e/korval_root.h"

namespace {

std::string Config(const char* kuid, const char* name) {
    return std::string("kuid ") + kuid + "\nusername \"" + name + "\"\nkind \"scenery\"\n";
}

class RepairRoot : public KorvalRoot {
public:
    RepairRoot() {
        // The interface texts, so that entries show their own words.
        std::ifstream texts(std::string(KORVAL_SOURCE_DIR) + "/data/interfacetext.txt", std::ios::binary);
        WriteFile("data/interfacetext.txt", std::string(std::istreambuf_iterator<char>(texts), {}));
        WriteFile("builtin/1/station/config.txt", Config("<kuid:-3:200>", "Station"));
        // Loose folders hold the binary config.
        WriteFile("local/hash-0B/loose/config.tmp.txt", Config("<kuid:10:1>", "Loose"));
        ACSChunkRef tree;
        EXPECT_TRUE(LoadSoupFile(tree, nullptr, Path("local/hash-0B/loose/config.tmp.txt").c_str()));
        EXPECT_TRUE(SaveSoupFile(tree, nullptr, Path("local/hash-0B/loose/config.chump").c_str()));
        Remove("local/hash-0B/loose/config.tmp.txt");
        WriteFile("editing/Work Box/config.txt", Config("<kuid:10:3>", "Work Box"));
    }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RepairDatabaseRuns, EachLevelFindsWhatItLooksAt) {
    RepairRoot root;
    // The first run builds the index by scanning; its repair then finds nothing changed but
    // the editing asset, which has no signature and is reported as news.
    const Vex::Testing::RunResult first = root.Run({"repairdatabase"});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_TRUE(Has(first.out, "Repairing asset database (this may take some time)")) << first.out;
    EXPECT_TRUE(Has(first.out, "Changed on disk: <kuid:10:3>")) << first.out;
    EXPECT_FALSE(Has(first.out, "<kuid:10:1>")) << first.out;

    // Behind the index's back: the loose asset's files change, a folder that names no asset
    // appears under "local".
    root.WriteFile("local/hash-0B/loose/extra.txt", "added later");
    root.WriteFile("local/hash-0B/stray/config.txt", "username \"no kuid\"\n");

    // The patcher looks at built-in records only: no entries, no message, nothing set aside.
    const Vex::Testing::RunResult patcher = root.Run({"repairdatabase", "patcher"});
    EXPECT_EQ(patcher.status, 0) << patcher.out << patcher.err;
    EXPECT_FALSE(Has(patcher.out, "Repairing asset database")) << patcher.out;
    EXPECT_FALSE(Has(patcher.out, "Changed on disk")) << patcher.out;
    EXPECT_TRUE(root.Exists("local/hash-0B/stray/config.txt"));

    // The normal repair meets the changed asset (an error: exit 255) and sets the stray
    // folder aside in the trash.
    const Vex::Testing::RunResult normal = root.Run({"repairdatabase"});
    EXPECT_EQ(normal.status, 255) << normal.out << normal.err;
    EXPECT_TRUE(Has(normal.out, "Changed on disk: <kuid:10:1>")) << normal.out;
    EXPECT_FALSE(root.Exists("local/hash-0B/stray"));
    EXPECT_EQ(root.ReadFile("trash/stray/config.txt"), "username \"no kuid\"\n");

    // Once repaired, the extended repair finds the loose asset as it is.
    const Vex::Testing::RunResult extended = root.Run({"repairdatabase", "extended"});
    EXPECT_EQ(extended.status, 0) << extended.out << extended.err;
    EXPECT_FALSE(Has(extended.out, "<kuid:10:1>")) << extended.out;
    EXPECT_TRUE(Has(extended.out, "Repairing asset database")) << extended.out;
}

TEST(RepairDatabaseRuns, ADamagedAssetIsAnErrorAndStaysKnown) {
    RepairRoot root;
    ASSERT_EQ(root.Run({"repairdatabase"}).status, 0);
    root.Remove("editing/Work Box/config.txt");
    root.WriteFile("editing/Work Box/notes.txt", "the config is gone");
    const Vex::Testing::RunResult damaged = root.Run({"repairdatabase"});
    EXPECT_EQ(damaged.status, 255) << damaged.out << damaged.err;
    EXPECT_TRUE(Has(damaged.out, "Damaged asset: <kuid:10:3>")) << damaged.out;
    // Its folder is kept where it is.
    EXPECT_EQ(root.ReadFile("editing/Work Box/notes.txt"), "the config is gone");
}

} // namespace
