#include "assetdb/tasks/database_repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assetdb/archive_cache.h"
#include "assetdb/asset_database.h"
#include "assetdb/database_log/qdb_log.h"
#include "assetdb/folders/folder_test_fixture.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/packages/package_test_fixture.h"
#include "assetdb/records/asset_record.h"
#include "assetdb/scans/folder_scans.h"
#include "assetdb/tables/dependency_table.h"
#include "assetdb/tasks/qdb_task.h"
#include "assetdb/tasks/qdb_task_repair_database.h"
#include "core/soup/soup_file.h"

namespace {

std::string Config(const char* kuid, const char* name) {
    return std::string("kuid ") + kuid + "\nusername \"" + name + "\"\nkind \"scenery\"\n";
}

// Loose folders hold their config in the binary form.
void WriteChumpConfig(const ContentRootFixture& root, const std::string& folder, const std::string& text) {
    root.Write(folder + "/config.tmp.txt", text);
    ACSChunkRef tree;
    ASSERT_TRUE(LoadSoupFile(tree, nullptr, root.Path(folder + "/config.tmp.txt").c_str()));
    ASSERT_TRUE(SaveSoupFile(tree, nullptr, root.Path(folder + "/config.chump").c_str()));
    root.Remove(folder + "/config.tmp.txt");
}

const KUID kBuiltIn(-3, 100, 127);
const KUID kLoose(10, 1);
const KUID kEditing(10, 3);
const KUID kGone(10, 4);

// A content root with a built-in asset, a loose asset, an editing-only asset and a stored
// record whose local folder has gone, all known to the index; the loose asset's files then
// change, and an folder whose config names no asset appears under "local".
class RepairTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An earlier test in this process may have closed a database, which shuts the log.
        QDBLog::Instance().Restart();
        ClearIndex();
        fresh.reset();
        fresh = std::make_unique<ContentRootFixture>();
        ContentRootFixture& root = *fresh;
        root.Write("base/b1/config.txt", Config("<kuid:-3:100>", "Built in"));
        WriteChumpConfig(root, "local/hash-0B/loose", Config("<kuid:10:1>", "Loose"));
        root.Write("editing/Open Box/config.txt", Config("<kuid:10:3>", "Open Box"));
        const std::atomic<bool> cancel{false};
        KnownLocationKeys known;
        ScanArchiveRoot(known, Vex::PString("base"), cancel);
        ScanLocalFolders(known, Vex::PString("local"), cancel);
        ScanFolder(known, GetAssetIndex(), Vex::PString("editing"), "", kScanEditingFolder, cancel);
        auto gone = std::make_unique<QDBAssetRecord>();
        gone->kuid = kGone;
        gone->name = "Gone";
        gone->localPath = "local\\hash-0C\\gone";
        ASSERT_TRUE(GetAssetIndex().AddRecord(std::move(gone)));
        ASSERT_EQ(GetAssetIndex().RecordCount(), 4);
        ASSERT_NE(Record(kLoose)->folderSignature, 0u);

        root.Write("local/hash-0B/loose/extra.txt", "a file added behind the index's back");
        root.Write("local/hash-0B/broken/config.txt", "username \"no kuid\"\n");
        GetAssetIndex().repairLevel = 100;
    }
    void TearDown() override { ClearIndex(); }

    ContentRootFixture& Root() { return *fresh; }
    QDBAssetRecord* Record(const KUID& kuid) { return GetAssetIndex().FindRecord(kuid); }

    // The entries of the task as "severity text".
    static std::vector<std::string> Entries(const QDBTask& task) {
        std::vector<std::string> out;
        for (size_t i = 0; i < task.GetMessageCount(); ++i)
            out.push_back(std::to_string(task.GetMessage(i).severity) + " " + task.GetMessage(i).text);
        return out;
    }

    PackageTest::InterfaceTexts texts;
    std::unique_ptr<ContentRootFixture> fresh;
};

TEST_F(RepairTest, EachLevelDoesItsOwnSteps) {
    struct Case {
        int32_t level;
        bool looseChecked;     // the loose asset's change is found
        bool strayTrashed;     // the "local" folders were scanned
        bool goneCleared;      // the vanished local folder was dropped
        uint32_t repairLevel;  // afterwards, from 100
    };
    const Case cases[] = {
        {kRepairPatcher, false, false, false, 100},
        {kRepairNormal, true, true, true, 0},
        {kRepairExtended, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        TearDown();
        SetUp();
        QDBTask task;
        RepairDatabase(task, c.level, false);
        const std::vector<std::string> entries = Entries(task);
        const std::string changed = "3 Changed on disk: <kuid:10:1>";
        EXPECT_EQ(std::count(entries.begin(), entries.end(), changed), c.looseChecked ? 1 : 0);
        EXPECT_EQ(task.GetErrorCount(), c.looseChecked ? 1 : 0);
        EXPECT_EQ(Root().Exists("trash/broken/config.txt"), c.strayTrashed);
        EXPECT_EQ(Root().Exists("local/hash-0B/broken"), !c.strayTrashed);
        EXPECT_EQ(Record(kGone)->localPath.empty(), c.goneCleared);
        EXPECT_EQ(GetAssetIndex().repairLevel, c.repairLevel);
        // The unchanged built-in and editing assets are left alone at every level.
        EXPECT_FALSE(Record(kBuiltIn)->statusFlags.Test(kStatusFaulty));
        EXPECT_FALSE(Record(kEditing)->editingPath.empty());
    }
}

TEST_F(RepairTest, NewAssetsAreNewsAndDamagedOnesErrors) {
    // Never signed: information. A config that no longer loads: an error and the faulty bit.
    Root().Remove("editing/Open Box/config.txt");
    Root().Write("editing/Open Box/notes.txt", "the config is gone");
    Record(kLoose)->folderSignature = 0;
    QDBTask task;
    RepairDatabase(task, kRepairNormal, false);
    const std::vector<std::string> entries = Entries(task);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "1 Changed on disk: <kuid:10:1>"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "3 Damaged asset: <kuid:10:3>"), entries.end());
    EXPECT_TRUE(Record(kEditing)->statusFlags.Test(kStatusFaulty));
    EXPECT_EQ(task.GetErrorCount(), 1);
    // The entries carry the asset as context.
    for (size_t i = 0; i < task.GetMessageCount(); ++i) EXPECT_FALSE(task.GetMessage(i).context.IsEmpty());
}

TEST_F(RepairTest, OnlyTheExtendedRepairRebuildsTheTables) {
    for (int32_t level : {kRepairNormal, kRepairExtended}) {
        SCOPED_TRACE(level);
        TearDown();
        SetUp();
        QDBAssetIndex& index = GetAssetIndex();
        ASSERT_TRUE(index.Replacements().Add(KUID(50, 1), KUID(50, 2), KUID(50, 2)));
        ASSERT_TRUE(index.ObsoleteKuids().Add(KUID(51, 1), KUID(51, 2), KUID(51, 2)));
        GetDependencyTable().FindOrCreateDependencyInfo(KUID(52, 1));
        QDBTask task;
        RepairDatabase(task, level, false);
        const bool rebuilt = level == kRepairExtended;
        EXPECT_EQ(index.Replacements().Lookup(KUID(50, 1)).IsNull(), rebuilt);
        EXPECT_EQ(index.ObsoleteKuids().Lookup(KUID(51, 1)).IsNull(), rebuilt);
        EXPECT_EQ(GetDependencyTable().FindDependencyInfo(KUID(52, 1)) == nullptr, rebuilt);
    }
}

TEST_F(RepairTest, TheDatabaseLogGetsTheEndEntryWithCounts) {
    QDBTask task;
    RepairDatabase(task, kRepairNormal, false);
    const std::vector<QDBLogEntry> closed = QDBLog::Instance().ClosedEntries();
    bool found = false;
    for (const QDBLogEntry& e : closed)
        found |= e.text == "Database repair finished with 0 warnings and 1 errors.";
    EXPECT_TRUE(found);
}

TEST_F(RepairTest, AnAbortedRepairKeepsTheRepairLevel) {
    QDBTask task;
    task.abort.store(true);
    RepairDatabase(task, kRepairNormal, false);
    EXPECT_EQ(GetAssetIndex().repairLevel, 100u);
    EXPECT_EQ(task.GetMessageCount(), 0u);
    EXPECT_FALSE(Record(kGone)->localPath.empty());
    EXPECT_TRUE(Root().Exists("local/hash-0B/broken"));
}

TEST_F(RepairTest, SummaryCountsChangesAndLeavesTheLevel) {
    QDBTask task;
    RepairDatabase(task, kRepairNormal, true);
    ASSERT_EQ(task.GetMessageCount(), 1u);
    EXPECT_EQ(task.GetMessage(0).severity, 1);
    EXPECT_EQ(task.GetErrorCount(), 0);
    EXPECT_EQ(GetAssetIndex().repairLevel, 100u);
}

TEST_F(RepairTest, ARootThatCannotBeOpenedKeepsItsLocations) {
    // The built-in asset's folder is gone, but with every cache slot taken its root cannot be
    // opened, so nothing is known of it.
    Root().Remove("base/b1");
    std::vector<KorvalResourceDatabase*> held;
    for (int i = 0; i < ArchiveCache::kSlots; ++i) {
        KorvalResourceDatabase* db = ArchiveCache::Open(Vex::PString(("filler" + std::to_string(i)).c_str()), Root().Root());
        if (db) held.push_back(db);
    }
    EXPECT_TRUE(RepairCheckLocations(kBuiltIn, true));
    EXPECT_TRUE(Record(kBuiltIn)->HasArchiveLocation());
    for (KorvalResourceDatabase* db : held) ArchiveCache::Release(db);
    ArchiveCache::Evict();
    EXPECT_TRUE(RepairCheckLocations(kBuiltIn, true));
    EXPECT_FALSE(Record(kBuiltIn)->HasArchiveLocation());
    EXPECT_FALSE(RepairCheckLocations(KUID(99, 99), false));
}

TEST(RepairTask, ASecondRepairInTheProcessDoesNothing) {
    // A task whose status hook records what it is told.
    struct Watched : QDBTask {
        void SetStatusText(const Vex::PString& text) override { status.push_back(std::string(text.View())); }
        std::vector<std::string> status;
    };
    ContentRootFixture root;
    ClearIndex();
    GetAssetIndex().repairLevel = 100;
    // A repair at work: the inner one only reports the duplicate through the status hook.
    struct Reentering : QDBTask {
        void SetTitle(const Vex::PString&) override {
            if (done) return;
            done = true;
            QDBTaskRepairDatabase inner(kRepairNormal);
            RunTaskInline(inner, second);
        }
        bool done = false;
        Watched second;
    } task;
    QDBTaskRepairDatabase repair(kRepairPatcher);
    RunTaskInline(repair, task);
    EXPECT_EQ(task.second.GetMessageCount(), 0u);
    ASSERT_EQ(task.second.status.size(), 1u);
    EXPECT_FALSE(QDBTaskRepairDatabase::RepairUnderWay());
    // The outer patcher repair cleared its own level only up to 50: 100 stays.
    EXPECT_EQ(GetAssetIndex().repairLevel, 100u);
    ClearIndex();
}

} // namespace
