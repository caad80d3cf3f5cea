/*
 * Exercises the archive cache over a temporary folder: counting, look-up whatever the letter case,
 * eviction, and the root names that outlive it. The cache is process-wide, so the fixture empties
 * it around each test, which lets the tests assert exact slot numbers. Most roots here have
 * nothing on disk, because a name with neither archive nor folder still opens as a folder root.
 */
#include "assetdb/archive_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/files/file_helpers.h"
#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

namespace {

class ArchiveCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ArchiveCache::CloseAll(); }
    void TearDown() override { ArchiveCache::CloseAll(); }

    // Opens n roots "root0" .. "root<n-1>" inside the temporary folder.
    std::vector<KorvalResourceDatabase*> OpenRoots(int n) {
        std::vector<KorvalResourceDatabase*> out;
        // A failed open is stored as a null entry, so the caller has to check the entries.
        for (int i = 0; i < n; ++i) out.push_back(ArchiveCache::Open(Vex::PString("root" + std::to_string(i)), folder.Path()));
        return out;
    }

    // A member of the fixture, so it outlives TearDown: the databases over it are deleted before
    // the folder goes.
    Vex::Testing::TempFolder folder;
};

TEST_F(ArchiveCacheTest, OpeningARootTwiceCountsOneDatabase) {
    KorvalResourceDatabase* first = ArchiveCache::Open("Local", folder.Path());
    ASSERT_NE(first, nullptr);
    KorvalResourceDatabase* second = ArchiveCache::Open("local", folder.Path());
    EXPECT_EQ(first, second);   // one slot whatever the letter case
    EXPECT_EQ(ArchiveCache::GetReferenceCount(first), 2);
    // Both pointers are the same database, so the two releases take its count from 2 to 0.
    ArchiveCache::Release(first);
    ArchiveCache::Release(second);
    EXPECT_EQ(ArchiveCache::GetReferenceCount(first), 0);
    EXPECT_EQ(ArchiveCache::SlotsInUse(), 1);   // kept until its slot is needed
    EXPECT_EQ(ArchiveCache::Open("LOCAL", folder.Path()), first);
    EXPECT_EQ(ArchiveCache::GetReferenceCount(first), 1);
}

TEST_F(ArchiveCacheTest, FolderAndArchiveRoots) {
    ASSERT_TRUE(Vex::FileOps::Md(folder / "assets/sub"));
    std::ofstream(folder / "assets/sub/config.txt") << "kind \"mesh\"\n";
    // The existence of the ".ja" file alone makes the root an archive; its content plays no part
    // in that choice.
    std::ofstream(folder / "packed.ja") << "not an archive this program can read";

    KorvalResourceDatabase* assets = ArchiveCache::Open("assets", folder.Path());
    ASSERT_NE(assets, nullptr);
    EXPECT_FALSE(assets->IsArchive());
    EXPECT_TRUE(Vex::FileOps::Exists("assets", "sub\\config.txt"));

    KorvalResourceDatabase* packed = ArchiveCache::Open("packed", folder.Path());
    ASSERT_NE(packed, nullptr);
    EXPECT_TRUE(packed->IsArchive());
    EXPECT_TRUE(Vex::FileOps::IsArchiveRoot("packed"));
    EXPECT_FALSE(Vex::FileOps::Exists("packed", "config.txt"));

    // A root with neither an archive nor a folder opens the folder of that name.
    KorvalResourceDatabase* missing = ArchiveCache::Open("missing", folder.Path());
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsArchive());
    EXPECT_TRUE(Vex::FileOps::HasRoot("missing"));
}

TEST_F(ArchiveCacheTest, FullCacheEvictsOnlyUnusedDatabases) {
    // root0 to root255 hold a count of 1 each, so no slot can be evicted and the next open gives
    // null.
    std::vector<KorvalResourceDatabase*> roots = OpenRoots(ArchiveCache::kSlots);
    for (KorvalResourceDatabase* db : roots) ASSERT_NE(db, nullptr);
    EXPECT_EQ(ArchiveCache::Open("one-more", folder.Path()), nullptr);

    // The first and the last slot fall unused: evicting the first moves the last into its
    // place, which must be examined too.
    ArchiveCache::Release(roots.front());
    ArchiveCache::Release(roots.back());
    KorvalResourceDatabase* extra = ArchiveCache::Open("one-more", folder.Path());
    ASSERT_NE(extra, nullptr);
    // Both unused databases go in one pass: 256 - 2 + 1 = 255. Skipping the slot moved into the
    // first place would leave 256.
    EXPECT_EQ(ArchiveCache::SlotsInUse(), ArchiveCache::kSlots - 1);
    EXPECT_EQ(ArchiveCache::GetReferenceCount(extra), 1);
    // roots[1] was not released, so its count survives the eviction. The pointers to the first and
    // last root are dangling by now and must not be used.
    EXPECT_EQ(ArchiveCache::GetReferenceCount(roots[1]), 1);

    // Evicted roots keep their names registered until the cache is closed.
    EXPECT_TRUE(Vex::FileOps::HasRoot("root0"));
    EXPECT_TRUE(Vex::FileOps::HasRoot("root255"));
    // root1 still has a count of 1 here; CloseAll deletes it and removes its name all the same.
    ArchiveCache::CloseAll();
    EXPECT_FALSE(Vex::FileOps::HasRoot("root0"));
    EXPECT_FALSE(Vex::FileOps::HasRoot("root1"));
    EXPECT_FALSE(Vex::FileOps::HasRoot("one-more"));
}

TEST_F(ArchiveCacheTest, ReleasingWhatTheCacheDoesNotHoldChangesNothing) {
    KorvalResourceDatabase* held = ArchiveCache::Open("held", folder.Path());
    // Built directly, so the cache has no slot for it; its destructor removes its own root name.
    KorvalResourceDatabase stranger(false, "stranger", folder.Path());
    ArchiveCache::Release(&stranger);
    ArchiveCache::Release(nullptr);
    EXPECT_EQ(ArchiveCache::GetReferenceCount(held), 1);
    EXPECT_EQ(ArchiveCache::SlotsInUse(), 1);
}

TEST_F(ArchiveCacheTest, ResourceDatabaseByRootName) {
    OpenedResourceDatabase none;
    OpenResourceDatabase("", none);
    EXPECT_EQ(none.database, nullptr);
    EXPECT_EQ(none.ok, 1);
    OpenResourceDatabase(nullptr, none);
    EXPECT_EQ(none.ok, 1);

    // The open by name takes its folder from the global data path. The old path is put back before
    // the first ASSERT, which could leave the test early.
    const std::string previous = GetDataPath();
    SetDataPath(folder.Path().c_str());
    OpenedResourceDatabase named;
    OpenResourceDatabase("editing", named);
    SetDataPath(previous.c_str());
    ASSERT_NE(named.database, nullptr);
    EXPECT_EQ(named.ok, 1);
    EXPECT_EQ(ArchiveCache::GetReferenceCount(named.database), 1);
    ReleaseResourceDatabase(named.database);
    EXPECT_EQ(ArchiveCache::GetReferenceCount(named.database), 0);
}

} // namespace
