/*
 * Checks the folder names, the stored paths and the KUID helpers. The folder tests share a fixture
 * with a content root on disk and a test index whose noted field collects the reported change
 * bits. The hash and list tests need neither, and the soup test works on the global asset index,
 * which it has to reset itself.
 */
#include "assetdb/folders/asset_folders.h"

#include <gtest/gtest.h>

#include "assetdb/folders/folder_test_fixture.h"
#include "assetdb/asset_database.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/test_index.h"

namespace {

TEST(LocalHashNumber, FoldsUserAndContentIdsIgnoringVersion) {
    struct Case {
        KUID kuid;
        uint32_t number;
    } cases[] = {
        {KUID(1, 1), 0x00},
        {KUID(0x100, 0), 0x01},
        {KUID(0x100, 0, 5), 0x01},            // the version does not count
        {KUID(0x12345, 0x00FF), 0x98},
        {KUID(-3, 7, 127), 0x05},             // shifts are unsigned: 0xFFFFFFFA folds to 0x05
    };
    for (const Case& c : cases) EXPECT_EQ(LocalHashNumber(c.kuid), c.number) << c.kuid.ToCompactText();
}

class AssetFoldersTest : public ::testing::Test {
protected:
    ContentRootFixture root;
    TestIndex index;
};

TEST_F(AssetFoldersTest, LocalFolderIsMadeOnceInItsHashFolder) {
    QDBAssetRecord record;
    record.kuid = KUID(0x100, 0x20, 3);
    ASSERT_TRUE(CreateLocalFolder(record));
    // 0x100 ^ 0x20 is 0x120, which folds to 0x20 ^ 0x01 = 0x21. The version 3 leads to the "kuid2"
    // form, with its numbers in decimal.
    EXPECT_EQ(record.localPath, "local\\hash-21\\kuid2 256 32 3");
    EXPECT_TRUE(root.Exists("local/hash-21/kuid2 256 32 3"));
    EXPECT_EQ(index.noted & kIndexChangedRecords, kIndexChangedRecords);

    // A second call for the same record changes nothing.
    index.noted = 0;
    EXPECT_FALSE(CreateLocalFolder(record));
    EXPECT_EQ(record.localPath, "local\\hash-21\\kuid2 256 32 3");
    EXPECT_EQ(index.noted, 0u);
    // The empty prefix matches every entry, so a count of 1 shows that the refused call left no
    // stray folder behind.
    EXPECT_EQ(root.CountEntriesStartingWith("local/hash-21", ""), 1);
}

TEST_F(AssetFoldersTest, TakenLocalNameGetsARandomContentName) {
    // 1 ^ 1 folds to 0, so this file occupies the very name that KUID(1, 1) would get in hash-00.
    root.Write("local/hash-00/kuid 1 1/config.txt", "kind \"mesh\"\n");
    QDBAssetRecord record;
    record.kuid = KUID(1, 1);
    ASSERT_TRUE(CreateLocalFolder(record));
    // Only the prefix can be compared, because the characters after it are random.
    EXPECT_EQ(record.localPath.rfind("local\\hash-00\\content ", 0), 0u) << record.localPath;
    EXPECT_EQ(root.Read("local/hash-00/kuid 1 1/config.txt"), "kind \"mesh\"\n");
    // 14 is the length of "local\hash-00\", so substr leaves the bare folder name.
    EXPECT_TRUE(root.Exists("local/hash-00/" + record.localPath.substr(14)));
}

TEST_F(AssetFoldersTest, LocalFolderIsStoredAsSpelledOnDisk) {
    // The code asks for "local" and "hash-0A" (10 is 0x0A), and both differ from these folders in
    // letter case only.
    root.MakeFolder("Local/hash-0a");
    QDBAssetRecord record;
    record.kuid = KUID(10, 0);
    ASSERT_TRUE(CreateLocalFolder(record));
    EXPECT_EQ(record.localPath, "Local\\hash-0a\\kuid 10 0");
    EXPECT_EQ(root.CountEntriesStartingWith("", "local"), 0);   // no second spelling made
}

TEST_F(AssetFoldersTest, EditingFolderIsNamedAfterTheAsset) {
    QDBAssetRecord record;
    record.kuid = KUID(5, 6);
    record.name = "Old Station";
    ASSERT_TRUE(CreateEditingFolder(record));
    EXPECT_EQ(record.editingPath, "editing\\Old Station");
    // The time was 0 before, so storing the editing folder must have stamped it.
    EXPECT_NE(record.installedTime, 0u);
    EXPECT_FALSE(CreateEditingFolder(record));

    // Another asset of the same name, while the first one's folder holds its files.
    root.Write("editing/Old Station/config.txt", "kind \"mesh\"\n");
    QDBAssetRecord twin;
    twin.kuid = KUID(5, 7);
    twin.name = "Old Station";
    ASSERT_TRUE(CreateEditingFolder(twin));
    EXPECT_EQ(twin.editingPath.rfind("editing\\edit ", 0), 0u) << twin.editingPath;
}

TEST(RemoveFromAuthorSoup, DropsTheEntryAndAnEmptiedAuthor) {
    ACSChunkRef& soup = GetAssetIndex().authorAssets;
    // The soup belongs to the global index, so it is emptied here and again at the end to keep
    // tests independent.
    soup = ACSChunkRef();
    soup.MakeContainer();
    ACSChunkRef author;
    author.MakeContainer();
    // The value 1 is arbitrary: removal goes by the tag name alone.
    author.SetInt(KUID(77, 1).ToTagText(), 1);
    author.SetInt(KUID(77, 2).ToTagText(), 1);
    soup.SetChild(Vex::PString("77"), author);

    RemoveFromAuthorSoup(KUID(77, 1));
    ASSERT_FALSE(soup.GetContainer(Vex::PString("77")).IsEmpty());
    EXPECT_FALSE(soup.GetContainer(Vex::PString("77")).HasChild(KUID(77, 1).ToTagText()));
    RemoveFromAuthorSoup(KUID(77, 2));
    // The author's last entry is gone, so the container itself must go too, not stay behind empty.
    EXPECT_FALSE(soup.HasChild(Vex::PString("77")));
    soup = ACSChunkRef();
}

TEST(FindKuidInList, MatchesAllThreeWords) {
    KUIDList list;
    list.PushBack(KUID(1, 2, 0));
    list.PushBack(KUID(1, 2, 3));
    list.PushBack(KUID(1, 2, 3));
    // Entries 1 and 2 are equal and the first one wins; entry 0 differs in the version alone and
    // must not match.
    EXPECT_EQ(FindKuidInList(list, KUID(1, 2, 3)), 1);
    EXPECT_EQ(FindKuidInList(list, KUID(1, 2, 0)), 0);
    EXPECT_FALSE(FindKuidInList(list, KUID(1, 2, 4)).has_value());
}

} // namespace
