/*
 * Checks that folder paths differing in separators and letter case come out in one form, with and
 * without a base folder on disk.
 */
#include "assetdb/folders/asset_paths.h"

#include <gtest/gtest.h>

#include "assetdb/folders/folder_test_fixture.h"

namespace {

TEST(CanonicalRelativePath, OneSeparatorAndTheSpellingOnDisk) {
    ContentRootFixture root;
    // Only these three folders exist, so in the second case "new Folder" keeps the caller's
    // spelling.
    root.MakeFolder("Local/hash-0A/Kuid 5 5");
    struct Case {
        const char* path;
        bool withBase;
        const char* canonical;
    } cases[] = {
        {"local/HASH-0a//kuid 5 5/", true, "Local\\hash-0A\\Kuid 5 5"},
        {"\\local\\hash-0a\\kuid 5 5\\new Folder", true, "Local\\hash-0A\\Kuid 5 5\\new Folder"},
        {"local/HASH-0a//kuid 5 5/", false, "local\\HASH-0a\\kuid 5 5"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CanonicalRelativePath(c.path, c.withBase ? root.Root() : std::string()), c.canonical) << c.path;
    }
}

} // namespace
