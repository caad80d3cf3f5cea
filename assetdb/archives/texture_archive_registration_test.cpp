/*
 * Installs the cache as the texture conversion's opener and checks that both ways of opening share
 * one counted slot. The opener and the cache are process-wide, so the test resets both at its end.
 */
#include "assetdb/archives/texture_archive_registration.h"

#include <gtest/gtest.h>

#include "assetdb/archive_cache.h"
#include "media/texture/texture_archive_access.h"
#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

TEST(TextureArchiveRegistration, TheConversionOpensRootsThroughTheArchiveCache) {
    Vex::Testing::TempFolder folder;
    ASSERT_TRUE(Vex::FileOps::Md(folder / "local"));
    RegisterArchiveCacheForTextures();
    const Vex::PString name("local");
    Vex::ResourceDatabase* database = OpenTextureArchive(name, folder.Path().c_str());
    ASSERT_NE(database, nullptr);
    auto* cached = dynamic_cast<KorvalResourceDatabase*>(database);
    ASSERT_NE(cached, nullptr);
    // The same slot the database's own opens use, held once by the conversion.
    EXPECT_EQ(ArchiveCache::GetReferenceCount(cached), 1);
    KorvalResourceDatabase* again = ArchiveCache::Open(name, folder.Path());
    EXPECT_EQ(again, cached);
    EXPECT_EQ(ArchiveCache::GetReferenceCount(cached), 2);
    ArchiveCache::Release(again);
    // The count falls from 1 to 0, but the database stays cached, so the pointer can still be used
    // below until CloseAll deletes it.
    ReleaseTextureArchive(database);
    EXPECT_EQ(ArchiveCache::GetReferenceCount(cached), 0);
    // Files of the root are reached inside it only.
    EXPECT_FALSE(database->GetFileName("a.tga").empty());
    EXPECT_TRUE(database->GetFileName("../a.tga").empty());
    SetTextureArchiveAccess(TextureArchiveAccess{});
    ArchiveCache::CloseAll();
}
