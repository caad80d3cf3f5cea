// The download-station client on the real asset index: the database registers its side while
// it is open, list lines change real records by the record rules, the lock is taken as the
// client asks (a try that does not queue for another process, a wait), and the change bits
// reach the database.
#include "assetdb/download_station_index.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "assetdb/asset_database.h"
#include "assetdb/database_lock_state.h"
#include "assetdb/database_ownership.h"
#include "assetdb/database_state.h"
#include "assetdb/database_sync.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/qdb_lock.h"
#include "core/streams/stream.h"
#include "core/threads/reader_writer_lock.h"
#include "net/station/asset_list.h"
#include "net/station/download_station.h"
#include "vex/base/sync.h"
#include "vex/base/time.h"
#include "vex/testing/ipcprobe_client.h"
#include "vex/testing/temp_folder.h"
#include "vex/testing/wait_until.h"

namespace {

std::mutex g_changesLock;
uint32_t g_changes = 0;

void RecordChange(uint32_t bits) {
    std::lock_guard<std::mutex> guard(g_changesLock);
    g_changes |= bits;
}

uint32_t Changes() {
    std::lock_guard<std::mutex> guard(g_changesLock);
    return g_changes;
}

// An open database on a fresh content root, owned by this process, with an empty index.
class StationOnRealIndex : public ::testing::Test {
protected:
    void SetUp() override {
        indexPath_ = root_ / "assets.tdx";
        ASSERT_TRUE(OpenDatabaseOwnership(indexPath_, false));
        ASSERT_TRUE(TryAcquireDatabase(0));
        SyncChangeCounter();
        {
            std::lock_guard<std::mutex> guard(g_changesLock);
            g_changes = 0;
        }
        SetCurrentDatabaseState(&state_);
        QDBOpenSettings settings;
        settings.rootPath = root_.Path();
        settings.changeCallback = &RecordChange;
        settings.downloadStationPolling = 0;
        OpenDatabase(settings);
        ASSERT_TRUE(IsDatabaseOpen());
        // The synchronisation thread has loaded (rebuilt) the empty index once it is joined.
        StopDatabaseThreads();
        {
            QDBLock load(true);
        }
        GetAssetIndex().dirtyBits.store(0);
        SetAssetListPause([](int) {});
        {
            std::lock_guard<std::mutex> guard(g_changesLock);
            g_changes = 0;
        }
    }
    void TearDown() override {
        SetAssetListPause(nullptr);
        CloseDatabase();
        SetCurrentDatabaseState(nullptr);
        CloseDatabaseOwnership();
    }

    static bool Apply(const std::string& text) {
        TBuffer b;
        b.Write(text.data(), static_cast<int32_t>(text.size()));
        b.Seek(0, 0);
        return ApplyDownloadStationAssetList(b);
    }
    // Adds a record straight to the index, under the lock.
    static void Add(const QDBAssetRecord& record) {
        QDBLock lock(true);
        GetAssetIndex().AddRecord(std::make_unique<QDBAssetRecord>(record));
    }

    Vex::Testing::TempFolder root_{"korval-dsindex"};
    std::string indexPath_;
    QDBDatabaseState state_;
};

} // namespace

TEST_F(StationOnRealIndex, TheDatabaseRegistersItsIndexOnlyWhileOpen) {
    EXPECT_EQ(GetDownloadStationIndex(), &DatabaseDownloadStationIndex());
    CloseDatabase();
    EXPECT_EQ(GetDownloadStationIndex(), nullptr);
}

TEST_F(StationOnRealIndex, ListLinesChangeRealRecordsByTheRecordRules) {
    QDBAssetRecord installed;  // has a local folder: kind and name stay, and its time
    installed.kuid = KUID(100, 1);
    installed.kindTags = "LOCO";
    installed.name = "Old name";
    installed.localPath = "local\\old";
    installed.installedTime = 55;
    Add(installed);
    QDBAssetRecord untimed = installed;  // in an archive, no time yet
    untimed.kuid = KUID(100, 2);
    untimed.localPath.clear();
    untimed.archiveName = Vex::PString("base");
    untimed.archivePath = "x\\y";
    untimed.installedTime = 0;
    Add(untimed);
    QDBAssetRecord stationOnly;  // known only from the station: kind and name follow the list
    stationOnly.kuid = KUID(100, 3);
    stationOnly.kindTags = "old";
    stationOnly.name = "gone";
    stationOnly.installedTime = 9;
    Add(stationOnly);
    ASSERT_EQ(GetDirtyBits(), 0);

    ASSERT_TRUE(Apply("100:1 AA 777 New name\n"
                      "100:2 AA 300 Other\n"
                      "\n"
                      "100:3 BC 400  \"Blue  Express\" \n"
                      "12345:678 AA 100 three word name\n"
                      "not-a-kuid BC 5 nothing\n"));

    QDBLock lock(false);
    const QDBAssetRecord* a = FindRecord(KUID(100, 1));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->locationFlags.Test(kLocDownloadStation));
    EXPECT_EQ(a->installedTime, 55u);
    EXPECT_EQ(a->kindTags, "LOCO");
    EXPECT_EQ(a->name, "Old name");
    const QDBAssetRecord* b = FindRecord(KUID(100, 2));
    EXPECT_TRUE(b->locationFlags.Test(kLocDownloadStation));
    EXPECT_EQ(b->installedTime, 300u);
    EXPECT_EQ(b->name, "Old name");
    const QDBAssetRecord* c = FindRecord(KUID(100, 3));
    EXPECT_EQ(c->kindTags, "BD;COM");  // the category class of "BC"
    EXPECT_EQ(c->name, "Blue  Express");
    EXPECT_EQ(c->installedTime, 9u);
    EXPECT_NE(c->searchText.find("express"), std::string::npos) << c->searchText;
    const QDBAssetRecord* added = FindRecord(KUID(12345, 678));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->locationFlags.Test(kLocDownloadStation));
    EXPECT_TRUE(added->mapKuid.IsNull());
    EXPECT_EQ(added->kindTags, "TR;TV;LOC;ELEC");
    EXPECT_EQ(added->name, "three word name");
    EXPECT_EQ(added->installedTime, 100u);
    EXPECT_FALSE(added->HasAnyLocation());
    EXPECT_EQ(RecordCount(), 4);  // the line without a KUID added nothing
    lock.Release();

    // The records changed: the index is dirty and the change reached the database's callback.
    EXPECT_NE(GetDirtyBits() & kChangedRecords, 0);
    EXPECT_NE(Changes() & kChangedRecords, 0u);
    EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 0);
}

TEST_F(StationOnRealIndex, TheLockIsTakenAsTheClientAsks) {
    DownloadStationIndex& index = DatabaseDownloadStationIndex();
    ReaderWriterLock& lock = GetDatabaseLock();
    // Nested: a try and a wait on one thread, given back innermost first.
    ASSERT_TRUE(index.TryLockExclusive());
    EXPECT_TRUE(lock.IsHeldExclusively());
    index.LockExclusive();
    EXPECT_EQ(lock.GetHoldCount(), 2);
    index.FlagChanged(kChangedRecords);
    index.Unlock();
    EXPECT_EQ(Changes(), 0u);  // reported when the outer guard goes
    index.Unlock();
    EXPECT_EQ(lock.GetHoldCount(), 0);
    EXPECT_NE(Changes() & kChangedRecords, 0u);

    // A reader on another thread: the try gives up at once, the wait waits for it.
    Vex::WEvent release{true, false};
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        QDBLock guard(false);
        reading = true;
        release.Wait(-1);
    });
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return reading.load(); }));
    const int64_t start = Vex::Time::Ms();
    EXPECT_FALSE(index.TryLockExclusive());
    EXPECT_LT(Vex::Time::Ms() - start, 1000);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        DatabaseDownloadStationIndex().LockExclusive();
        written = true;
        DatabaseDownloadStationIndex().Unlock();
    });
    Vex::Time::Delay(100);
    EXPECT_FALSE(written.load());
    release.Set();
    reader.join();
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(lock.GetHoldCount(), 0);
}

TEST_F(StationOnRealIndex, TheTryDoesNotQueueForADatabaseAnotherProcessOwns) {
    ReleaseDatabase();
    Vex::Testing::ProbeProcess other(Vex::Testing::HelperPath("ownerprobe"), {"ownerprobe"});
    ASSERT_EQ(other.ReadLine().rfind("ready ", 0), 0u);
    ASSERT_EQ(other.Ask("open 0 " + indexPath_), "1");
    ASSERT_EQ(other.Ask("try 0"), "1");
    EXPECT_FALSE(DatabaseDownloadStationIndex().TryLockExclusive());
    EXPECT_EQ(ReadDatabaseOwnershipBlock().requester, -1);
    EXPECT_EQ(other.Ask("hasrequester"), "0");
    EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 0);
    ASSERT_EQ(other.Ask("release"), "ok");
    ASSERT_TRUE(DatabaseDownloadStationIndex().TryLockExclusive());
    DatabaseDownloadStationIndex().Unlock();
}
