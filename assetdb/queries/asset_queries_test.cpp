// The one-asset queries over a small test index and, for configs and thumbnails, a content
// root in a temporary folder.
#include "assetdb/asset_queries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "assetdb/archive_cache.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/test_index.h"
#include "assetdb/vocabulary/vocabulary_tables.h"
#include "core/files/file_helpers.h"
#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

namespace {

// The tests share this set-up: a content root in a temporary folder, an in-memory index, and the
// two out values a thumbnail search fills. The record config cache and the open archives outlive a
// single test, so both are emptied before and after it; otherwise a config read under one
// temporary root could answer for another.
class AssetQueries : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataPath(root_.Path().c_str());
        ClearRecordConfigCache();
        ArchiveCache::CloseAll();
    }
    void TearDown() override {
        // The temporary folder is a member and is removed only after this method returns, so the
        // archives are closed while their files still exist.
        ArchiveCache::CloseAll();
        ClearRecordConfigCache();
        SetDataPath("");
    }
    void Write(const std::string& relative, const std::string& bytes = "x") {
        const std::string path = root_ / relative;
        // An output file stream creates no folders, so the parents are made first. The default
        // content is one byte because the thumbnail search asks only whether a picture exists.
        Vex::FileOps::Md(path.substr(0, path.rfind('/')));
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A record with a local folder "local/<folder>" holding the config text.
    QDBAssetRecord& Asset(const KUID& kuid, const std::string& folder, const std::string& config, float build = 3.5f) {
        // The "kuid" line is put in front here, so callers pass only the tags their case is about.
        // The file is written with forward slashes, while the record below stores its path with a
        // backslash.
        Write("local/" + folder + "/config.txt", "kuid " + std::string(kuid.ToTagText().c_str()) + "\n" + config);
        QDBAssetRecord& r = index_.Add(kuid, ("local\\" + folder).c_str());
        r.build = build;
        return r;
    }
    // Both out values are emptied before the search. An empty path afterwards therefore proves
    // that no candidate was formed, rather than that an old one was left alone.
    int32_t Thumbnail(const KUID& kuid, int32_t size) {
        root = Vex::PString();
        path = Vex::FilePath();
        return FindAssetThumbnail(kuid, size, root, path);
    }
    // Gives the full path in the form CandidateSearch leaves it. Expected values use it for failed
    // searches, because ToNamedRoot shortens the path to a named root only after a file was found.
    std::string Local(const std::string& relative) {
        Vex::FilePath p(root_.Path());
        p.AddPath(relative);
        return Vex::FilePath(p).ReplaceForwardSlashes().Text();
    }

    // Declared first and so destroyed last: the folder outlives the index and the out values. Note
    // that root_ is this folder, while root is the root name a search returns.
    Vex::Testing::TempFolder root_{"korval-queries"};
    TestIndex index_;
    Vex::PString root;
    Vex::FilePath path;
};

} // namespace

TEST_F(AssetQueries, SnapshotOfUnknownAndKnownAssets) {
    QDBAssetInfo info;
    // Old values are planted first, so the checks can tell a snapshot that was reset from one that
    // was merely left alone.
    info.displayName = "left over";
    info.exists = 1;
    EXPECT_FALSE(GetAssetInfo(KUID(1, 99), info, kInfoAll));
    const QDBAssetInfo fresh;
    EXPECT_EQ(info.displayName, fresh.displayName);
    EXPECT_EQ(info.locationBits, fresh.locationBits);
    EXPECT_EQ(info.exists, 0);
    EXPECT_EQ(info.sizeOnDisk, -1);
    EXPECT_EQ(info.rating, 255);

    QDBAssetRecord& r = index_.Add(KUID(7, 1));
    r.name = "plain";
    r.altName = "Shown";
    // This tag is expected to fit no category group, which makes the snapshot fall back to the
    // last one, "misc".
    r.kindTags = "ZZZZ";
    r.regionList = "UK";
    r.eraList = "1990s";
    r.editingPath = "editing\\e";
    r.archivePath = "p";
    r.archiveName = Vex::PString("builtin\\1");
    r.statusFlags.Set(kStatusFaulty | kStatusBuiltIn);
    r.locationFlags.Set(kLocDownloadStation | kLocArchiveRoot | kLocFavourite);
    // With the "known" flag cleared, the checks can see which of the two calls below works out the
    // in-archive answer.
    r.locationFlags.Clear(kLocInArchiveKnown);
    r.privilegeFlags.Set(kPrivRequiredByOthers);
    r.privilegeFlags.Clear(kPrivPermitEdit);
    r.sizeOnDisk = 1234;
    r.rating = 3;
    r.build = 2.6f;
    r.installedTime = 11;
    r.modifiedTime = 22;
    // KUID(7, 2) replaces the asset. The first call still reports it as up to date, since
    // replacement is looked up only on request; the second call drops that bit.
    index_.obsolete.Add(KUID(7, 1), KUID(7, 2), KUID(7, 2));

    // Nothing optional: only the always-filled fields; bit 0 stays "up to date".
    ASSERT_TRUE(GetAssetInfo(KUID(7, 1), info, 0));
    EXPECT_EQ(info.exists, 1);
    EXPECT_TRUE(info.displayName.empty());
    EXPECT_EQ(info.categoryText, nullptr);
    EXPECT_TRUE(info.kindTags.empty());
    EXPECT_EQ(info.locationBits, kInfoLocUpToDate | kInfoLocHasLocalFolder | kInfoLocInstalled | kInfoLocBuiltIn |
                                     kInfoLocArchiveRoot | kInfoLocDownloadStation);
    // The record is marked faulty, but the bit is missing here and appears only in the call with
    // kInfoAll.
    EXPECT_EQ(info.statusBits, kInfoStatusOpenForEdit | kInfoStatusRequiredByOthers);
    EXPECT_FALSE(r.locationFlags.Test(kLocInArchiveKnown)) << "in-archive is asked only with its option";

    ASSERT_TRUE(GetAssetInfo(KUID(7, 1), info, kInfoAll));
    // The alternative name is preferred to "plain", the record's ordinary name.
    EXPECT_EQ(info.displayName, "Shown");
    ASSERT_NE(info.categoryText, nullptr);
    EXPECT_STREQ(info.categoryText, "misc");
    EXPECT_EQ(info.categoryText, CategoryGroupTable().back().groupName) << "a pointer into the constant table";
    EXPECT_EQ(info.kindTags, "ZZZZ");
    EXPECT_EQ(info.regionList, "UK");
    EXPECT_EQ(info.eraList, "1990s");
    // Obsolete: not up to date; the in-archive answer is now computed and stored.
    EXPECT_EQ(info.locationBits, kInfoLocHasLocalFolder | kInfoLocInstalled | kInfoLocBuiltIn | kInfoLocArchiveRoot |
                                     kInfoLocDownloadStation);
    EXPECT_TRUE(r.locationFlags.Test(kLocInArchiveKnown));
    EXPECT_EQ(info.statusBits, kInfoStatusOpenForEdit | kInfoStatusFaulty | kInfoStatusRequiredByOthers);
    // The permission to edit was cleared above, so its bit must be absent while commit and listing
    // remain.
    EXPECT_EQ(info.privilegeBits, kInfoPrivPermitCommit | kInfoPrivListing);
    EXPECT_EQ(info.authorId, 7);
    EXPECT_EQ(info.sizeOnDisk, 1234);
    EXPECT_EQ(info.localBits, kLocFavourite | kLocLocallyEnabled);
    EXPECT_EQ(info.rating, 3);
    EXPECT_FLOAT_EQ(info.build, 2.6f);
    EXPECT_EQ(info.installedTime, 11u);
    EXPECT_EQ(info.modifiedTime, 22u);
}

// Missing and faulty, for the asset and through its dependencies; states are cached until
// dropped, and the first computation notes the change.
TEST_F(AssetQueries, MissingAndFaultyDependencies) {
    // The graph is top -> middle -> faulty and absent. The asset "absent" has no record at all,
    // "bare" has a record without a location, and "faulty" carries the faulty flag itself.
    const KUID top(1, 1), middle(1, 2), faulty(1, 3), absent(1, 4), bare(1, 5);
    index_.Add(top);
    index_.Add(middle);
    index_.Add(faulty).statusFlags.Set(kStatusFaulty);
    index_.Add(bare, "");
    KUIDList topNeeds, middleNeeds;
    topNeeds.PushBack(middle);
    middleNeeds.PushBack(faulty);
    middleNeeds.PushBack(absent);
    // Bottom up, as refreshes would leave them: a record that requires nothing yet is marked
    // known to have no missing or faulty dependencies.
    GetDependencyTable().SetAssetDependencies(middle, middleNeeds);
    GetDependencyTable().SetAssetDependencies(top, topNeeds);
    // Setting up the dependencies may note changes too, so the marks are cleared to leave only
    // what the queries below note.
    index_.noted = 0;

    struct Case {
        KUID kuid;
        // countUninstalled decides whether an asset that is itself not installed counts as
        // missing: "absent" and "bare" change their answer with it. The third column is about the
        // asset's own flag alone, so "top" is false there and true in the fourth, two levels above
        // the faulty asset.
        bool countUninstalled, missing, faulty, faultyOrDependency;
    };
    const Case cases[] = {
        {top, false, true, false, true},
        {middle, false, true, false, true},
        {faulty, false, false, true, true},
        {absent, true, true, false, false},
        {absent, false, false, false, false},
        {bare, true, true, false, false},
        {bare, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kuid.ToCompactText());
        EXPECT_EQ(AssetHasMissingDependencies(c.kuid, c.countUninstalled), c.missing);
        EXPECT_EQ(IsAssetFaulty(c.kuid), c.faulty);
        EXPECT_EQ(IsAssetOrDependencyFaulty(c.kuid), c.faultyOrDependency);
    }
    EXPECT_TRUE(index_.noted & kIndexChangedDependencyStates);

    // The answers are kept: installing the missing asset changes nothing until the states
    // are dropped, as a refresh does.
    index_.Add(absent);
    EXPECT_TRUE(AssetHasMissingDependencies(top, false));
    // Both levels are dropped because middle keeps an answer of its own, and the answer for top is
    // derived through it.
    index_.records[top].DropDependencyStates();
    index_.records[middle].DropDependencyStates();
    EXPECT_FALSE(AssetHasMissingDependencies(top, false));

    KUIDList listed;
    // The list already holds one of middle's two dependencies. Only the other is appended, so the
    // size is 2 instead of 3 and the new entry stands at index 1.
    listed.PushBack(absent);
    EXPECT_TRUE(ListDependencies(middle, listed));
    ASSERT_EQ(listed.Size(), 2);
    EXPECT_EQ(*listed.At(1), faulty);
}

// A long chain is walked without recursion.
TEST_F(AssetQueries, LongDependencyChain) {
    // Asset i requires asset i + 1, and the last one requires KUID(2, 200000), which has no
    // record. The missing asset is thus found only at the far end, at a depth where one stack
    // frame per asset could exhaust the stack.
    constexpr int32_t kLength = 200000;
    for (int32_t i = 0; i < kLength; ++i) {
        index_.Add(KUID(2, i));
        KUIDList needs;
        needs.PushBack(KUID(2, i + 1));
        GetDependencyTable().SetAssetDependencies(KUID(2, i), needs);
    }
    EXPECT_TRUE(AssetHasMissingDependencies(KUID(2, 0), false));
    // The walk also stores the answer for records along the way, checked here at the halfway
    // point.
    EXPECT_TRUE(index_.records[KUID(2, kLength / 2)].statusFlags.Test(kStatusMissingKnown));
}

TEST_F(AssetQueries, ObsoleteEntriesFollowChains) {
    // Two separate chains: 1 -> 2 -> 3 and 7 -> 8. Asking for 3 must give both of its
    // predecessors, the indirect one included, but neither 3 itself nor anything from the other
    // chain.
    index_.obsolete.Add(KUID(3, 1), KUID(3, 2), KUID(3, 2));
    index_.obsolete.Add(KUID(3, 2), KUID(3, 3), KUID(3, 3));
    index_.obsolete.Add(KUID(3, 7), KUID(3, 8), KUID(3, 8));
    KUIDList list;
    EXPECT_TRUE(ListObsoleteEntries(KUID(3, 3), list));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_TRUE(list.Contains(KUID(3, 1)));
    EXPECT_TRUE(list.Contains(KUID(3, 2)));
    KUIDList none;
    // Nothing was replaced by the first link of a chain. That is an empty list and still a
    // successful call.
    EXPECT_TRUE(ListObsoleteEntries(KUID(3, 1), none));
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(AssetQueries, ConfigAndDescription) {
    Asset(KUID(4, 1), "a", "description \"From the config\"\n");
    // This record has text in both places, and the stored text is expected to win over the
    // config's description.
    Asset(KUID(4, 2), "b", "description \"Not this\"\n").reservedText = "Stored text";
    index_.Add(KUID(4, 3), "");   // known only by name: no files

    ACSChunkRef config;
    GetAssetConfig(config, KUID(4, 1));
    ASSERT_FALSE(config.IsEmpty());
    EXPECT_EQ(config.GetKUID(Vex::PString("kuid"), KUID()), KUID(4, 1));
    // The reference still holds the previous asset's config, so this also checks that an unknown
    // asset empties it.
    GetAssetConfig(config, KUID(4, 9));
    EXPECT_TRUE(config.IsEmpty());

    struct Case {
        KUID kuid;
        const char* text;
    };
    const Case cases[] = {{KUID(4, 1), "From the config"}, {KUID(4, 2), "Stored text"}, {KUID(4, 3), ""}, {KUID(4, 9), ""}};
    for (const Case& c : cases) {
        // The text starts out filled because the last two cases expect an empty result, which has
        // to be written and not just left over.
        Vex::String text = "stale";
        GetAssetDescription(text, c.kuid);
        EXPECT_EQ(text, c.text) << c.kuid.ToCompactText();
    }
}

TEST(ThumbnailCost, LargerSideAgainstTheRequest) {
    struct Case {
        int32_t pixels, size, cost;
    };
    // Surplus pixels count once and lacking pixels twice: 200 for 128 costs 72, while 100 for 128
    // costs 2 * 28 = 56. In the last row INT32_MAX + 2 no longer fits 32 bits; the cost is
    // computed in 64 bits and cut to INT32_MAX.
    const Case cases[] = {{64, 128, 128}, {256, 128, 128}, {200, 128, 72}, {100, 128, 56}, {32, 32, 0},
                          {INT32_MAX, -2, INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(ThumbnailCost(c.pixels, c.size), c.cost) << c.pixels << " " << c.size;
}

// The lowest cost wins, the first among equals; a winner whose file is missing gives 0 and
// leaves its candidate in the out path; a child that is no container counts as 32 pixels
// without an image.
TEST_F(AssetQueries, ThumbnailTableByCost) {
    auto entry = [](const char* name, const char* image, const char* sizes) {
        return std::string("  ") + name + "\n  {\n    image \"" + image + "\"\n" + sizes + "  }\n";
    };
    // Only the larger side counts, so these entries stand for 64 and 256 pixels despite their
    // short sides of 10.
    Asset(KUID(5, 1), "a",
          "thumbnails\n{\n" + entry("0", "t64.jpg", "    width 64\n    height 10\n") +
              entry("1", "t256.jpg", "    width 10\n    height 256\n") + "}\n");
    // The first entry has no height, which then defaults to 32, so its width of 200 decides.
    // "junk" is a plain value instead of a container.
    Asset(KUID(5, 2), "b",
          "thumbnails\n{\n" + entry("0", "t200.jpg", "    width 200\n") +
              entry("1", "t100.jpg", "    width 100\n    height 100\n") + "  junk 5\n}\n");
    // The picture t100.jpg is left out on purpose: its entry can win on cost and then fail for
    // want of the file, without falling back to t200.jpg.
    for (const char* file : {"a/t64.jpg", "a/t256.jpg", "b/t200.jpg"}) Write(std::string("local/") + file);

    struct Case {
        KUID kuid;
        int32_t size;
        int32_t result;
        const char* root;
        std::string path;
    };
    // For the second asset at 250, the entry of 200 costs 100, the one of 100 costs 300 and "junk"
    // costs 2 * 218 = 436. At 32 they cost 168, 68 and 0, so "junk" wins and the search ends
    // before a path is formed.
    const Case cases[] = {
        {KUID(5, 1), 128, 1, "local", "a\\t64.jpg"},          // both cost 128: the first
        {KUID(5, 1), 200, 1, "local", "a\\t256.jpg"},         // 56 against 272
        {KUID(5, 2), 128, 0, "", Local("local/b/t100.jpg")},  // 100 costs 56, 200 costs 72; missing
        {KUID(5, 2), 250, 1, "local", "b\\t200.jpg"},
        {KUID(5, 2), 32, 0, "", ""},                          // "junk" costs 0 and has no image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kuid.contentId) + " at " + std::to_string(c.size));
        EXPECT_EQ(Thumbnail(c.kuid, c.size), c.result);
        EXPECT_STREQ(root.c_str(), c.root);
        EXPECT_EQ(path.Text(), c.path);
    }
}

// Without a table, an asset built up to 2.9 is looked for at its icon textures; the out path
// ends with the last candidate formed.
TEST_F(AssetQueries, ThumbnailFromTextures) {
    Asset(KUID(6, 1), "Box", "", 2.6f);
    // The config names no file, so the folder name "Box" is the base. Box_art_icon is tried first
    // and Box.texture second, which is why the latter is left in the path.
    EXPECT_EQ(Thumbnail(KUID(6, 1), 64), 0);
    EXPECT_EQ(path.Text(), Local("local/Box/Box.texture"));
    // A texture also counts as present when only its ".txt" form exists. The returned path keeps
    // the name without that ending.
    Write("local/Box/Box.texture.txt");
    EXPECT_EQ(Thumbnail(KUID(6, 1), 64), 1);
    EXPECT_STREQ(root.c_str(), "local");
    EXPECT_EQ(path.Text(), "Box\\Box.texture");
    Write("local/Box/Box_art/Box_art_icon.texture");
    EXPECT_EQ(Thumbnail(KUID(6, 1), 64), 1);
    EXPECT_EQ(path.Text(), "Box\\Box_art\\Box_art_icon.texture");
    // Sizes above 128 ask for the "_art_512" picture, so 129 is the first one to do so.
    EXPECT_EQ(Thumbnail(KUID(6, 1), 129), 1) << "the 512 picture is missing, the plain texture is found";
    EXPECT_EQ(path.Text(), "Box\\Box.texture");

    // The config's file name replaces the folder's; an icon texture is taken alone.
    Asset(KUID(6, 2), "c", "asset-filename \"Crate\"\n", 2.6f);
    Write("local/c/Crate_art/Crate_art_512.texture");
    EXPECT_EQ(Thumbnail(KUID(6, 2), 200), 1);
    EXPECT_EQ(path.Text(), "c\\Crate_art\\Crate_art_512.texture");
    // Both tags are set, and the first one that is not empty decides. The two files written next
    // would satisfy the later steps, so a result of 0 proves that those steps are not reached.
    Asset(KUID(6, 3), "d", "icon-texture \"icons/i.texture\"\nface-texture \"f.texture\"\n", 2.6f);
    Write("local/d/f.texture");
    Write("local/d/d.texture");
    EXPECT_EQ(Thumbnail(KUID(6, 3), 64), 0) << "a missing icon texture ends the search";
    EXPECT_EQ(path.Text(), Local("local/d/icons/i.texture"));
    Write("local/d/icons/i.texture");
    EXPECT_EQ(Thumbnail(KUID(6, 3), 64), 1);
    EXPECT_EQ(path.Text(), "d\\icons\\i.texture");

    // Newer assets keep their pictures on the web only: nothing is formed.
    Asset(KUID(6, 4), "e", "", 3.0f);
    // This file would be found by the base name, but build 3.0 gives 300, above the limit of 290,
    // and the search stops before trying it.
    Write("local/e/e.texture");
    EXPECT_EQ(Thumbnail(KUID(6, 4), 64), 0);
    EXPECT_TRUE(path.IsEmpty());
}

TEST_F(AssetQueries, ThumbnailWithoutFolder) {
    // A picture fetched earlier wins before the record is looked at. The "cache" root is
    // mounted at start-up.
    Write("cache/thumbnails/kuid 8 1.jpg");
    Vex::FileOps::Subst("cache", root_ / "cache", true);
    // The mount is global, so a guard removes it at the end of the test, even when an exception
    // ends it early.
    struct Unmount {
        ~Unmount() { Vex::FileOps::Subst("cache"); }
    } unmount;
    EXPECT_EQ(Thumbnail(KUID(8, 1), 64), 1);
    EXPECT_STREQ(root.c_str(), "cache");
    EXPECT_EQ(path.Text(), "thumbnails\\kuid 8 1.jpg");

    EXPECT_EQ(Thumbnail(KUID(8, 2), 64), 0) << "no record";
    index_.Add(KUID(8, 3), "");
    EXPECT_EQ(Thumbnail(KUID(8, 3), 64), -1) << "no location: the web request is pending";
    EXPECT_TRUE(path.IsEmpty());
    index_.Add(KUID(-3, 4), "");
    EXPECT_EQ(Thumbnail(KUID(-3, 4), 64), 0) << "no web thumbnail for a negative user id";
    // Unlike KUID(8, 3), this record has a location, so the web is not asked and the result is 0
    // instead of -1. The search then stops because both the local and the archive path are empty.
    index_.Add(KUID(8, 5), "").editingPath = "editing\\x";
    EXPECT_EQ(Thumbnail(KUID(8, 5), 64), 0) << "an editing folder alone is not opened";
}

// Names from the config stay inside the asset's folder: escaping names form no candidate,
// even when the file they name exists; a link out of the folder is not found either.
TEST_F(AssetQueries, ThumbnailNamesAreConfined) {
    // Both targets really exist, so a name that was followed out of the folder would give a hit
    // and fail the test.
    Write("local/outside.jpg");
    Write("local/outside.texture");
    const std::string longName(5000, 'n');
    struct Case {
        const char* what;
        std::string config;
        float build;
    };
    // The build picks the step under test. The "thumbnails" table is read for any build, but
    // texture and file names are reached only up to 2.9, hence 2.6 in the last three rows.
    const Case cases[] = {
        {"parent in image", "thumbnails\n{\n  0\n  {\n    image \"../outside.jpg\"\n  }\n}\n", 3.5f},
        {"parent behind a folder", "thumbnails\n{\n  0\n  {\n    image \"sub\\\\..\\\\..\\\\outside.jpg\"\n  }\n}\n", 3.5f},
        {"absolute image", "thumbnails\n{\n  0\n  {\n    image \"" + root_.Path() + "/local/outside.jpg\"\n  }\n}\n", 3.5f},
        {"backslash root", "thumbnails\n{\n  0\n  {\n    image \"\\\\etc\\\\passwd\"\n  }\n}\n", 3.5f},
        {"drive form", "thumbnails\n{\n  0\n  {\n    image \"C:\\\\x.jpg\"\n  }\n}\n", 3.5f},
        {"too long to form", "thumbnails\n{\n  0\n  {\n    image \"" + longName + "\"\n  }\n}\n", 3.5f},
        {"parent in icon texture", "icon-texture \"../outside.texture\"\n", 2.6f},
        {"parent in face texture", "face-texture \"../outside.texture\"\n", 2.6f},
        {"parent in file name", "asset-filename \"../outside\"\n", 2.6f},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KUID kuid(9, ++n);
        Asset(kuid, "s" + std::to_string(n), c.config, c.build);
        EXPECT_EQ(Thumbnail(kuid, 64), 0);
        // A result of 0 alone could also mean a candidate whose file is missing. The empty path
        // shows that the name was refused before one was formed.
        EXPECT_TRUE(path.IsEmpty()) << path.Text();
    }

    Asset(KUID(9, 100), "link", "thumbnails\n{\n  0\n  {\n    image \"t.jpg\"\n  }\n}\n");
    // The name "t.jpg" passes the name check, so the link is caught only when the found file is
    // resolved and compared with the asset's folder. Asset() comes first because it creates the
    // folder the link is put in.
    ASSERT_EQ(::symlink((root_ / "local/outside.jpg").c_str(), (root_ / "local/link/t.jpg").c_str()), 0);
    EXPECT_EQ(Thumbnail(KUID(9, 100), 64), 0);
}

// Inside a named root the path is returned as formed.
TEST_F(AssetQueries, ThumbnailInANamedRoot) {
    Write("builtin/arch/a/config.txt", "kuid <kuid:9:200>\nthumbnails\n{\n  0\n  {\n    image \"p.jpg\"\n  }\n}\n");
    Write("builtin/arch/a/p.jpg");
    // The record has no local folder and is reached by its archive root and path alone. With a
    // root name already set, ToNamedRoot leaves the path whole, whereas a file on the plain file
    // system would lose its first component.
    QDBAssetRecord& r = index_.Add(KUID(9, 200), "");
    r.archiveName = Vex::PString("builtin");
    r.archivePath = "arch\\a";
    EXPECT_EQ(Thumbnail(KUID(9, 200), 64), 1);
    EXPECT_STREQ(root.c_str(), "builtin");
    EXPECT_EQ(path.Text(), "arch\\a\\p.jpg");
}
