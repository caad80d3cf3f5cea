#include "assetdb/records/record_refresh.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/records/record_config.h"
#include "assetdb/records/record_obsoletions.h"
#include "assetdb/records/test_index.h"
#include "assetdb/tables/dependency_table.h"
#include "assetdb/validation_hooks.h"
#include "core/files/file_helpers.h"
#include "core/log/results_log.h"
#include "vex/base/file_system.h"
#include "vex/testing/temp_folder.h"

namespace {

int gValidations = 0;

bool CountValidation(const char*, ResultsLog&, const Vex::PString&) {
    ++gValidations;
    return true;
}

// A content root in a temporary folder with an asset index over it; validation only counts.
class RecordRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Changes stay with this index rather than going to a database an earlier test opened.
        QDBAssetIndex::SetChangeHook(nullptr);
        SetIndexAccess(&index_);
        saved_ = GetValidationHooks();
        ValidationHooks hooks;
        hooks.validateConfigAndFiles = &CountValidation;
        SetValidationHooks(hooks);
        gValidations = 0;
        SetDataPath(root_.Path().c_str());
        GetDependencyTable().DeleteAll();
        ClearRecordConfigCache();
        ArchiveCache::CloseAll();
    }
    void TearDown() override {
        ArchiveCache::CloseAll();
        ClearRecordConfigCache();
        GetDependencyTable().DeleteAll();
        SetDataPath("");
        SetValidationHooks(saved_);
    }

    void Write(const std::string& relative, const std::string& bytes) {
        const std::string path = root_ / relative;
        Vex::FileOps::Md(path.substr(0, path.rfind('/')));
        std::ofstream(path, std::ios::binary) << bytes;
    }
    bool Exists(const std::string& relative) { return Vex::FileOps::Exists(root_ / relative); }

    // A record in the index with the local folder `folder`.
    QDBAssetRecord& Local(const KUID& kuid, const char* folder) {
        auto record = std::make_unique<QDBAssetRecord>();
        record->kuid = kuid;
        record->localPath = folder;
        QDBAssetRecord* r = record.get();
        index_.AddRecord(std::move(record));
        return *r;
    }

    KUIDList DependenciesOf(const KUID& kuid) {
        KUIDList out;
        GetDependencyTable().GetAssetDependencies(kuid, out);
        return out;
    }

    Vex::Testing::TempFolder root_;
    QDBAssetIndex index_;
    ValidationHooks saved_;
};

TEST_F(RecordRefreshTest, RefreshFillsValidatesAndSkipsAnUnchangedFolder) {
    Write("local/a/config.txt", "kuid <kuid:300:1>\nkind \"mesh\"\nusername \"First\"\nkorval-build 3.5\n"
                                "mesh-asset <kuid:300:9>\n");
    Write("local/a/script.gs", "x");
    QDBAssetRecord& r = Local(KUID(300, 1), "local/a");
    ASSERT_TRUE(RefreshAssetRecord(r));
    EXPECT_EQ(r.name, "First");
    EXPECT_EQ(r.kindTags, "CMP;MESH");
    EXPECT_EQ(gValidations, 1);
    EXPECT_FALSE(r.statusFlags.Test(kStatusFaulty));
    EXPECT_EQ(r.hasScripts, 1);
    EXPECT_GT(r.sizeOnDisk, 0);
    EXPECT_NE(r.installedTime, 0u);
    EXPECT_NE(r.modifiedTime, 0u);
    EXPECT_GT(r.folderSignature, 1u);
    EXPECT_TRUE(DependenciesOf(r.kuid).Contains(KUID(300, 9)));
    EXPECT_NE(index_.dirtyBits.load() & kIndexChangedRecords, 0);

    // Nothing changed in the folder: nothing is read, validated or counted again.
    r.name = "kept";
    const uint32_t generation = index_.Generation();
    ASSERT_TRUE(RefreshAssetRecord(r));
    EXPECT_EQ(r.name, "kept");
    EXPECT_EQ(gValidations, 1);
    EXPECT_EQ(index_.Generation(), generation);

    // A changed folder is read again; the asset is no longer new, so its scripts empty the
    // library cache.
    Write("cache/libraries/old.lib", "x");
    Write("local/a/config.txt", "kuid <kuid:300:1>\nkind \"mesh\"\nusername \"Second\"\nkorval-build 3.5\n");
    Write("local/a/extra.txt", "x");
    ASSERT_TRUE(RefreshAssetRecord(r));
    EXPECT_EQ(r.name, "Second");
    EXPECT_EQ(gValidations, 2);
    EXPECT_GT(index_.Generation(), generation);
    EXPECT_FALSE(Exists("cache/libraries/old.lib"));
    EXPECT_TRUE(Exists("cache/libraries"));
    EXPECT_TRUE(DependenciesOf(r.kuid).IsEmpty());
}

TEST_F(RecordRefreshTest, FailuresKeepTheRecordAndVanishedFoldersAreDropped) {
    // No config in the folder: the refresh fails and the record keeps its fields, its old
    // signature included, so a later rescan tries again.
    Write("local/empty/readme.txt", "x");
    QDBAssetRecord& r = Local(KUID(300, 1), "local/empty");
    r.name = "old";
    r.folderSignature = 5;
    EXPECT_FALSE(RefreshAssetRecord(r));
    EXPECT_EQ(r.name, "old");
    EXPECT_EQ(r.folderSignature, 5u);

    // An editing folder beside a local one.
    Write("local/b/config.txt", "kind \"mesh\"\n");
    Write("editing/b/config.txt", "kind \"mesh\"\n");
    QDBAssetRecord& both = Local(KUID(300, 2), "local/b");
    both.editingPath = "editing/b";
    EXPECT_FALSE(RefreshAssetRecord(both));
    EXPECT_EQ(gValidations, 0);

    // Folders that no longer exist are dropped; a record left without any location stays in
    // the index without dependencies.
    QDBAssetRecord& gone = Local(KUID(300, 3), "local/gone");
    gone.editingPath = "editing/gone";
    KUIDList deps;
    deps.PushBack(KUID(300, 9));
    GetDependencyTable().SetAssetDependencies(gone.kuid, deps);
    EXPECT_TRUE(RefreshAssetRecord(gone));
    EXPECT_TRUE(gone.localPath.empty());
    EXPECT_TRUE(gone.editingPath.empty());
    EXPECT_TRUE(DependenciesOf(gone.kuid).IsEmpty());
    EXPECT_EQ(index_.FindRecord(KUID(300, 3)), &gone);

    // A vanished folder in a folder root goes; a location inside an archive, which cannot be
    // looked into here, is kept (its config cannot be read, so the refresh fails).
    Write("builtin/kept/config.txt", "kind \"mesh\"\n");
    Write("packed.ja", "JA");
    QDBAssetRecord& inRoot = Local(KUID(300, 4), "");
    inRoot.archiveName = Vex::PString("builtin");
    inRoot.archivePath = "vanished";
    EXPECT_TRUE(RefreshAssetRecord(inRoot));
    EXPECT_FALSE(inRoot.HasAnyLocation());
    QDBAssetRecord& packed = Local(KUID(300, 5), "");
    packed.archiveName = Vex::PString("packed");
    packed.archivePath = "x";
    EXPECT_FALSE(RefreshAssetRecord(packed));
    EXPECT_EQ(packed.archivePath, "x");
}

TEST_F(RecordRefreshTest, ObsoletionRules) {
    // Version 3 of author 300: its own earlier versions, its own other asset, but neither its
    // own KUID in another version nor another author's entry.
    Write("local/p/config.txt",
          "korval-build 3.0\nobsolete-table\n{\n  0 <kuid:300:7>\n  1 <kuid:400:1>\n  2 <kuid2:300:5:9>\n}\n");
    QDBAssetRecord& positive = Local(KUID(300, 5, 3), "local/p");
    positive.build = 3.0f;
    const uint32_t generation = index_.Generation();
    AddObsoletions(index_, positive);
    EXPECT_GT(index_.Generation(), generation);
    for (const KUID& k : {KUID(300, 7), KUID(300, 5, 0), KUID(300, 5, 1), KUID(300, 5, 2)}) {
        EXPECT_EQ(index_.obsoleteMap.Lookup(k), positive.kuid) << k.ToCompactText();
        // Locally enabled, build 3.1 or below, with files: also replacements.
        EXPECT_EQ(index_.replacementMap.Lookup(k), positive.kuid) << k.ToCompactText();
    }
    EXPECT_TRUE(index_.obsoleteMap.Lookup(KUID(400, 1)).IsNull());
    EXPECT_TRUE(index_.obsoleteMap.Lookup(KUID(300, 5, 9)).IsNull());
    EXPECT_EQ(index_.obsoleteMap.Count(), 4);

    // A negative author id: no earlier versions, other authors' entries kept; build 3.5 adds
    // no replacements.
    Write("local/n/config.txt", "obsolete-table\n{\n  0 <kuid:400:2>\n  1 <kuid:-3:8>\n  2 <kuid:-3:5>\n}\n");
    QDBAssetRecord& negative = Local(KUID(-3, 5, 127), "local/n");
    negative.build = 3.5f;
    AddObsoletions(index_, negative);
    EXPECT_EQ(index_.obsoleteMap.Lookup(KUID(400, 2)), negative.kuid);
    EXPECT_EQ(index_.obsoleteMap.Lookup(KUID(-3, 8, 127)), negative.kuid);
    EXPECT_TRUE(index_.obsoleteMap.Lookup(KUID(-3, 5, 0)).IsNull());
    EXPECT_EQ(index_.obsoleteMap.Count(), 6);
    EXPECT_TRUE(index_.replacementMap.Lookup(KUID(400, 2)).IsNull());
}

TEST_F(RecordRefreshTest, RemovingObsoletionsFormsChainsAgain) {
    // 300:10 is made obsolete by 300:20, which 300:30 makes obsolete in turn.
    Write("local/b/config.txt", "obsolete-table\n{\n  0 <kuid:300:10>\n}\n");
    Write("local/a/config.txt", "obsolete-table\n{\n  0 <kuid:300:20>\n}\n");
    QDBAssetRecord& b = Local(KUID(300, 20), "local/b");
    QDBAssetRecord& a = Local(KUID(300, 30), "local/a");
    AddObsoletions(index_, b);
    AddObsoletions(index_, a);
    ASSERT_EQ(index_.obsoleteMap.Lookup(KUID(300, 10)), a.kuid);

    RemoveObsoletions(a);
    EXPECT_EQ(index_.obsoleteMap.Lookup(KUID(300, 10)), b.kuid);
    EXPECT_TRUE(index_.obsoleteMap.Lookup(KUID(300, 20)).IsNull());
}

TEST_F(RecordRefreshTest, AddMergeAndRemoveRecords) {
    Write("local/a/config.txt", "kind \"mesh\"\nobsolete-table\n{\n  0 <kuid:300:7>\n}\nmesh-asset <kuid:300:9>\n");
    Write("builtin/a/config.txt", "kind \"mesh\"\n");
    QDBAssetRecord incoming;
    EXPECT_FALSE(AddOrMergeRecord(index_, incoming));   // null KUID

    incoming.kuid = KUID(300, 1);
    incoming.localPath = "local/a";
    incoming.name = "Named";
    ASSERT_TRUE(AddOrMergeRecord(index_, incoming));
    QDBAssetRecord* added = index_.FindRecord(incoming.kuid);
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, &incoming);
    EXPECT_EQ(added->searchText, "named");
    EXPECT_EQ(gValidations, 1);
    EXPECT_GT(added->folderSignature, 1u);
    EXPECT_EQ(index_.obsoleteMap.Lookup(KUID(300, 7)), incoming.kuid);

    // A merge that adds an archive location refreshes the record: the folder it is signed by
    // stays the local one, so nothing is read again.
    QDBAssetRecord again;
    again.kuid = incoming.kuid;
    again.archiveName = Vex::PString("builtin");
    again.archivePath = "a";
    ASSERT_TRUE(AddOrMergeRecord(index_, again));
    EXPECT_EQ(added->archivePath, "a");
    EXPECT_EQ(index_.RecordCount(), 1);
    // Two different local folders do not merge.
    again.localPath = "local/other";
    EXPECT_FALSE(AddOrMergeRecord(index_, again));
    EXPECT_EQ(added->localPath, "local/a");

    RemoveRecord(index_, KUID(300, 99));   // unknown: nothing
    EXPECT_EQ(index_.RecordCount(), 1);
    RemoveRecord(index_, incoming.kuid);
    EXPECT_EQ(index_.FindRecord(incoming.kuid), nullptr);
    EXPECT_EQ(index_.RecordCount(), 0);
    EXPECT_TRUE(index_.SortedRecords().empty());
    EXPECT_TRUE(index_.obsoleteMap.Lookup(KUID(300, 7)).IsNull());
    EXPECT_TRUE(DependenciesOf(incoming.kuid).IsEmpty());
}

TEST_F(RecordRefreshTest, FolderSignatures) {
    Write("local/a/config.txt", "kind \"mesh\"\n");
    Write("builtin/x/a/config.txt", "kind \"mesh\"\n");
    QDBAssetRecord r;
    EXPECT_EQ(RecordFolderSignature(r), 0u);
    r.archiveName = Vex::PString("builtin");
    r.archivePath = "x/a";
    const uint32_t inRoot = RecordFolderSignature(r);
    EXPECT_GT(inRoot, 1u);
    r.archivePath = "x/missing";
    EXPECT_EQ(RecordFolderSignature(r), 1u);
    r.localPath = "local/a";   // the local folder goes first
    EXPECT_GT(RecordFolderSignature(r), 1u);
    Write("local/a/more.txt", "x");
    EXPECT_NE(RecordFolderSignature(r), inRoot);
}

TEST_F(RecordRefreshTest, ConfigCacheHoldsOneRecordAndIsSafeAcrossThreads) {
    Write("local/a/config.txt", "username \"A\"\n");
    Write("local/b/config.txt", "username \"B\"\n");
    QDBAssetRecord& a = Local(KUID(300, 1), "local/a");
    QDBAssetRecord& b = Local(KUID(300, 2), "local/b");
    EXPECT_TRUE(GetCachedRecordConfig(nullptr).IsEmpty());
    const ACSChunkRef first = GetCachedRecordConfig(&a);
    EXPECT_EQ(GetCachedRecordConfig(&a).Get(), first.Get());
    DropCachedRecordConfig(&b);   // not the cached one: kept
    EXPECT_EQ(GetCachedRecordConfig(&a).Get(), first.Get());
    DropCachedRecordConfig(&a);
    EXPECT_NE(GetCachedRecordConfig(&a).Get(), first.Get());

    // Readers under the shared lock replace the pair at the same time; each gets its own
    // record's config.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                QDBAssetRecord& r = (i + t) % 2 ? a : b;
                if (GetCachedRecordConfig(&r).GetString(Vex::PString("username")) != ((i + t) % 2 ? "A" : "B")) ++wrong;
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(RecordDependents, RefreshDropsTheStatesOfEveryAssetThatRequiresIt) {
    TestIndex index;
    // D requires C, C requires A, A requires B; E stands apart.
    for (int n = 1; n <= 5; ++n) index.Add(KUID(300, n));
    auto require = [](int from, int to) {
        KUIDList list;
        list.PushBack(KUID(300, to));
        GetDependencyTable().SetAssetDependencies(KUID(300, from), list);
    };
    require(1, 2);
    require(3, 1);
    require(4, 3);
    require(5, 5);
    for (auto& [kuid, record] : index.records) {
        record.HasMissingDependencies();
        record.HasFaultyDependencies();
    }
    constexpr uint8_t known = kStatusMissingKnown | kStatusFaultyKnown;
    RefreshRecord(index.records[KUID(300, 2)], false);
    for (int n : {1, 2, 3, 4}) EXPECT_FALSE(index.records[KUID(300, n)].statusFlags.Test(known)) << n;
    EXPECT_EQ(index.records[KUID(300, 5)].statusFlags.Load() & known, known);
}

TEST(RecordDependents, LongChainsDoNotRecurse) {
    TestIndex index;
    constexpr int kChain = 200000;
    for (int n = 0; n < kChain; ++n) {
        index.Add(KUID(300, n));
        if (n == 0) continue;
        KUIDList list;
        list.PushBack(KUID(300, n - 1));
        GetDependencyTable().SetAssetDependencies(KUID(300, n), list);
    }
    ASSERT_FALSE(index.records[KUID(300, kChain - 1)].HasMissingDependencies());
    ASSERT_TRUE(index.records[KUID(300, 1)].statusFlags.Test(kStatusMissingKnown));
    RefreshRecord(index.records[KUID(300, 0)], false);
    int stillKnown = 0;
    for (auto& [kuid, record] : index.records) stillKnown += record.statusFlags.Test(kStatusMissingKnown) ? 1 : 0;
    EXPECT_EQ(stillKnown, 0);
}

} // namespace
