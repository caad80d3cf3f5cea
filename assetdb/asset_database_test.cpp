// Opening and closing the database on a temporary content root, and what loads from which
// state of "assets.tdx", "cache/assets.tdx" and "cache/assets.bku".
#include "assetdb/asset_database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <chrono>
#include <thread>

#include "assetdb/database_lock_state.h"
#include "assetdb/database_ownership.h"
#include "assetdb/index_reload.h"
#include "core/threads/reader_writer_lock.h"
#include "assetdb/database_state.h"
#include "assetdb/database_sync.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/index/index_file.h"
#include "assetdb/qdb_lock.h"
#include "net/station/download_station.h"
#include "vex/base/log.h"
#include "vex/testing/ipcprobe_client.h"
#include "vex/testing/temp_folder.h"

namespace {

// A missing file gives "<absent>" rather than "", so a check against "" proves that the file
// exists and has 0 bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<absent>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Uses lstat, so a folder or a dangling link at the path counts as existing too.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The bytes of an index holding one record of that name.
std::string IndexBytes(const std::string& name) {
    static std::mutex m;
    std::lock_guard<std::mutex> guard(m);
    Vex::Testing::TempFolder scratch{"korval-idxbytes"};
    {
        // A separate index object, not GetAssetIndex(), so making the bytes adds nothing to the
        // database under test.
        QDBAssetIndex index;
        auto r = std::make_unique<QDBAssetRecord>();
        r->kuid = KUID(77, 1);
        r->name = name;
        index.AddRecord(std::move(r));
        EXPECT_TRUE(WriteIndexFile(index, (scratch / "x.tdx").c_str()));
        index.Clear();
    }
    return ReadFile(scratch / "x.tdx");
}

// Each test puts files into a fresh root, opens the database there and compares what was loaded,
// logged and left on disk. Open() only starts things; the load comes with the first waiting lock,
// taken by Loaded(), RepairLevel() or the synchronisation thread. The state must be current before
// Open() and stay so until CloseDatabase() has run.
class DatabaseLoading : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir((root_ / "cache").c_str(), 0700);
        SetCurrentDatabaseState(&state_);
        Vex::Log::SetTestSink([this](std::string_view line) {
            // Lines can come from the synchronisation thread while the test thread searches them
            // in Logged().
            std::lock_guard<std::mutex> guard(linesLock_);
            lines_.emplace_back(line);
        });
    }
    void TearDown() override {
        // Closing comes first: it may still write the index, which needs the current state, and
        // may log through the sink, which points into this fixture. After a test that closed the
        // database itself, this call does nothing.
        CloseDatabase();
        SetCurrentDatabaseState(nullptr);
        Vex::Log::SetTestSink({});
    }

    std::string R() const { return root_ / "assets.tdx"; }
    std::string T() const { return root_ / "cache/assets.tdx"; }
    std::string B() const { return root_ / "cache/assets.bku"; }
    std::string Bad() const { return root_ / "cache/assets.bad"; }

    void Open() {
        QDBOpenSettings settings;
        settings.rootPath = root_.Path() + "/";
        settings.downloadStationPolling = 0;
        OpenDatabase(settings);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(IsDatabaseOpen());
    }
    // The name of the one record loaded, "" for none; takes a waiting lock (which loads).
    std::string Loaded() {
        QDBLock lock(false);
        // More than one record gives "many", so a wrong count fails the name comparison instead of
        // passing on record 0.
        if (RecordCount() != 1) return RecordCount() == 0 ? "" : "many";
        return RecordAt(0)->name;
    }
    uint32_t RepairLevel() {
        QDBLock lock(false);
        return GetAssetIndex().repairLevel;
    }
    bool Logged(const std::string& text) {
        std::lock_guard<std::mutex> guard(linesLock_);
        for (const std::string& line : lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    Vex::Testing::TempFolder root_{"korval-dbload"};
    QDBDatabaseState state_;
    std::mutex linesLock_;
    std::vector<std::string> lines_;
};

TEST_F(DatabaseLoading, AGoodRootLoadsAndAnUnchangedRunLeavesTheFiles) {
    // The two names differ, so a load that wrongly fell back to the backup would give "backup".
    const std::string r = IndexBytes("root"), b = IndexBytes("backup");
    WriteFile(R(), r);
    WriteFile(B(), b);
    Open();
    EXPECT_EQ(Loaded(), "root");
    EXPECT_EQ(RepairLevel(), 0u);
    CloseDatabase();
    EXPECT_EQ(ReadFile(R()), r);
    EXPECT_EQ(ReadFile(B()), b);
    EXPECT_FALSE(Exists(T()));
}

TEST_F(DatabaseLoading, TheFallbackChainForEachStartingState) {
    const std::string good = IndexBytes("x");
    std::string tampered = good;
    // Only the byte at offset 8 differs from a good index, so the file must be refused for its
    // contents, not for being short or foreign.
    tampered[8] = static_cast<char>(tampered[8] + 1);
    const std::string corrupt = "not an index";
    struct Case {
        const char* what;
        const char* r;  // "good", "corrupt", "tampered", "empty", null: absent
        const char* t;
        const char* b;
        std::string loads;    // the file whose record loads; "" for a rebuild
        bool badKept;         // the unreadable root kept as cache/assets.bad
    };
    const Case cases[] = {
        {"R absent, B good", nullptr, nullptr, "good", "B", false},
        {"R corrupt, T good", "corrupt", "good", nullptr, "T", true},
        {"R corrupt, T corrupt, B good", "corrupt", "corrupt", "good", "B", true},
        {"all corrupt", "corrupt", "corrupt", "corrupt", "", true},
        {"R with a tampered length word", "tampered", nullptr, "good", "B", true},
        {"R of 0 bytes", "empty", "good", nullptr, "T", true},
        {"nothing at all", nullptr, nullptr, nullptr, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before leaves a root and perhaps a backup or a bad copy; without this they
        // would decide what the next case loads.
        for (const std::string& p : {R(), T(), B(), Bad()}) ::unlink(p.c_str());
        // The record is named after its file, so Loaded() returning "T" shows that T was the one
        // read. A null state writes nothing, which is not the same as "empty": a 0 byte root is
        // kept as the bad copy, an absent one is not.
        auto put = [&](const std::string& path, const char* state, const char* name) {
            if (!state) return;
            const std::string s = state;
            WriteFile(path, s == "good" ? IndexBytes(name) : s == "tampered" ? tampered : s == "empty" ? "" : corrupt);
        };
        put(R(), c.r, "R");
        put(T(), c.t, "T");
        put(B(), c.b, "B");
        Open();
        EXPECT_EQ(Loaded(), c.loads);
        // No case here has a readable root, so restoring and rebuilding alike must end at level
        // 100.
        EXPECT_EQ(RepairLevel(), 100u);
        EXPECT_EQ(Exists(Bad()), c.badKept);
        if (!c.loads.empty()) {
            // Restored: written back as the root at once, and the copy read kept as backup.
            EXPECT_EQ(GetDirtyBits(), 0);
            // Only the start can be compared, because the rewritten index holds a record named "T"
            // or "B", not "x". With R corrupt and T good, T is read and moved to B, then a new T
            // is written and renamed over R, which leaves R and B but no T.
            EXPECT_EQ(ReadFile(R()).substr(0, 4), good.substr(0, 4));
            EXPECT_FALSE(Exists(T()));
            ASSERT_TRUE(Exists(B()));
        } else {
            EXPECT_NE(GetDirtyBits() & kChangedRecords, 0);  // the rebuild is written at close
        }
        CloseDatabase();
        // The next start loads what this one left.
        Open();
        // A restored case now reads its record from the rewritten root. A rebuilt one held no
        // records, so it comes up empty again.
        EXPECT_EQ(Loaded(), c.loads);
        CloseDatabase();
    }
}

TEST_F(DatabaseLoading, AnEmptyIndexWriteDropsTheBackup) {
    WriteFile(B(), IndexBytes("deleted since"));
    WriteFile(R(), "corrupt");
    WriteFile(T(), "corrupt");
    Open();
    EXPECT_EQ(Loaded(), "deleted since");
    {
        QDBLock lock(true);
        // Clear() alone is not relied on to mark a change; the note after it is what makes closing
        // write the index.
        GetAssetIndex().Clear();  // every record removed
        NoteIndexChanged(kChangedRecords);
    }
    CloseDatabase();
    EXPECT_EQ(ReadFile(R()), "");
    // A backup left here would bring the removed record back, since the next start cannot read a 0
    // byte root and falls through to B.
    EXPECT_FALSE(Exists(B()));
    Open();
    EXPECT_EQ(Loaded(), "");  // rebuilt, not restored
}

TEST_F(DatabaseLoading, TheFirstChangeAfterAWriteMovesTheRootToTheBackup) {
    const std::string r = IndexBytes("root");
    WriteFile(R(), r);
    Open();
    EXPECT_EQ(Loaded(), "root");
    // Taken after the load, so the later comparison with counter + 1 covers just the one write.
    const int32_t counter = GetChangeCounterCopy();
    {
        QDBLock lock(true);
        NoteIndexChanged(kChangedRecords);
    }
    EXPECT_FALSE(Exists(R()));
    EXPECT_EQ(ReadFile(B()), r);
    // A marker: if the second change touched the cache folder again, this text or the backup would
    // differ.
    WriteFile(T(), "stale");
    {
        QDBLock lock(true);
        NoteIndexChanged(kChangedRecords);  // a second change leaves the files alone
    }
    EXPECT_EQ(ReadFile(B()), r);
    EXPECT_EQ(ReadFile(T()), "stale");
    QDBThread_WriteDatabaseLocal();
    EXPECT_EQ(GetDirtyBits(), 0);
    EXPECT_FALSE(Exists(T()));
    EXPECT_TRUE(Exists(R()));
    EXPECT_EQ(GetChangeCounterCopy(), counter + 1);
    // The local copy and the shared counter must rise together, or this process would take its own
    // write for another's and reload.
    EXPECT_EQ(ReadDatabaseOwnershipBlock().changeCounter, counter + 1);
}

TEST_F(DatabaseLoading, AFailedWriteKeepsTheIndexDirtyAndLogs) {
    WriteFile(R(), IndexBytes("root"));
    Open();
    EXPECT_EQ(Loaded(), "root");
    // The temporary name is taken by a folder: the file cannot be made.
    ASSERT_EQ(::mkdir(T().c_str(), 0700), 0);
    {
        QDBLock lock(true);
        // Only the settings bit is noted here, yet the records bit is expected after the failed
        // write.
        NoteIndexChanged(kChangedSettings);
    }
    QDBThread_WriteDatabaseLocal();
    EXPECT_NE(GetDirtyBits() & kChangedRecords, 0);
    EXPECT_TRUE(Logged("QDBThread_WriteDatabaseLocal> gQdbAssetIndex.WriteDatabase(\""));
    // The change had already moved the root to B and the failed write put nothing in its place, so
    // B is the only complete copy.
    EXPECT_FALSE(Exists(R()));
    EXPECT_TRUE(Exists(B()));  // the last written state
    ::rmdir(T().c_str());
    // With the folder gone the name T is free again, so closing can write the index that is still
    // dirty.
    CloseDatabase();
    Open();
    EXPECT_EQ(Loaded(), "root");
}

TEST_F(DatabaseLoading, LoginDatesMoreThanADayLaterChangeTheRecords) {
    WriteFile(R(), IndexBytes("root"));
    Open();
    EXPECT_EQ(Loaded(), "root");
    SetServerTime(1000000);
    EXPECT_NE(GetDirtyBits() & kChangedRecords, 0);  // from 0
    QDBThread_WriteDatabaseLocal();
    // Exactly 86400 seconds is not more than a day, so nothing changes.
    SetServerTime(1000000 + 86400);
    EXPECT_EQ(GetDirtyBits(), 0);
    // This is 86401 seconds after the second date and 172801 after the first, so it is over a day
    // from either.
    SetServerTime(1000000 + 86400 + 86401);
    EXPECT_NE(GetDirtyBits() & kChangedRecords, 0);
}

TEST_F(DatabaseLoading, ProductRefreshKeepsACheckTimeOfZero) {
    WriteFile(R(), IndexBytes("root"));
    Open();
    EXPECT_EQ(Loaded(), "root");
    RequestProductRefresh();
    EXPECT_EQ(GetAssetIndex().productCheckTime, 0);
    // 0x09 is kChangedRecords (0x01) together with kChangedProductRefresh (0x08).
    EXPECT_EQ(GetDirtyBits() & 0x09, 0x09);
    {
        QDBLock lock(true);
        GetAssetIndex().productCheckTime = -5;
    }
    RequestProductRefresh();
    EXPECT_EQ(GetAssetIndex().productCheckTime, -1);
}

TEST_F(DatabaseLoading, OpenAndCloseTwiceAndTheThreads) {
    WriteFile(R(), IndexBytes("root"));
    QDBOpenSettings settings;
    settings.rootPath = root_.Path();
    OpenDatabase(settings);
    EXPECT_TRUE(QDBDownloadStation::IsPolling());
    OpenDatabase(settings);  // nothing the second time
    EXPECT_TRUE(IsDatabaseOpen());
    // The synchronisation thread loads the index without any lock of this thread.
    StopDatabaseThreads();
    EXPECT_FALSE(IsSyncThreadRunning());
    // Read directly, because the lock in Loaded() would load the index itself and hide a thread
    // that had not.
    EXPECT_EQ(GetAssetIndex().RecordCount(), 1);
    EXPECT_EQ(GetAssetIndex().loadedHere.load(), 1);
    CloseDatabase();
    EXPECT_FALSE(IsDatabaseOpen());
    EXPECT_FALSE(QDBDownloadStation::IsPolling());
    EXPECT_EQ(GetAssetIndex().RecordCount(), 0);
    EXPECT_FALSE(IsDatabaseOwnershipAttached());
    CloseDatabase();  // nothing the second time
    EXPECT_FALSE(IsDatabaseOpen());
    Open();
    EXPECT_EQ(Loaded(), "root");
}

TEST_F(DatabaseLoading, CloseJoinsASyncThreadWaitingForAnotherProcess) {
    const std::string r = IndexBytes("root");
    WriteFile(R(), r);
    Vex::Testing::ProbeProcess other(Vex::Testing::HelperPath("ownerprobe"), {"ownerprobe"});
    ASSERT_EQ(other.ReadLine().rfind("ready ", 0), 0u);
    ASSERT_EQ(other.Ask("open 0 " + R()), "1");
    ASSERT_EQ(other.Ask("acquire"), "acquired");
    Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(IsSyncThreadRunning());  // waiting for the other process
    const auto start = std::chrono::steady_clock::now();
    CloseDatabase();
    // The other process never lets go in this test, so closing must break the thread's wait rather
    // than sit it out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(IsDatabaseOpen());
    EXPECT_FALSE(IsSyncThreadRunning());
    // Nothing was loaded or written without ownership.
    EXPECT_EQ(GetAssetIndex().RecordCount(), 0);
    EXPECT_EQ(ReadFile(R()), r);
}

TEST_F(DatabaseLoading, AWriteHandsOwnershipToAWaitingProcess) {
    WriteFile(R(), IndexBytes("root"));
    Open();
    EXPECT_EQ(Loaded(), "root");
    // Without the synchronisation thread, only this thread's lock and write can change who owns
    // the database.
    StopDatabaseThreads();
    ASSERT_TRUE(OwnsDatabase());
    Vex::Testing::ProbeProcess other(Vex::Testing::HelperPath("ownerprobe"), {"ownerprobe"});
    ASSERT_EQ(other.ReadLine().rfind("ready ", 0), 0u);
    ASSERT_EQ(other.Ask("open 0 " + R()), "1");
    ASSERT_EQ(other.Ask("try 1"), "0");  // queued as the requester
    ASSERT_TRUE(OwnerHasRequester());
    {
        QDBLock lock(true);
        NoteIndexChanged(kChangedRecords);
    }
    QDBThread_WriteDatabaseLocal();
    EXPECT_EQ(ReadDatabaseOwnershipBlock().owner, -1);
    // Once ownership is given up the other process may write, so the index here no longer counts
    // as loaded.
    EXPECT_EQ(GetAssetIndex().loadedHere.load(), 0);
    EXPECT_TRUE(Exists(R()));
    EXPECT_EQ(other.Ask("moved"), "1");  // the other process sees the new write
}

TEST_F(DatabaseLoading, AFailingReloadOnTheSyncThreadIsLoggedNotFatal) {
    WriteFile(R(), IndexBytes("root"));
    Open();
    EXPECT_EQ(Loaded(), "root");
    StopDatabaseThreads();
    SetIndexReloadHook([] { throw std::runtime_error("damaged"); });
    Vex::Testing::ProbeProcess other(Vex::Testing::HelperPath("ownerprobe"), {"ownerprobe"});
    ASSERT_EQ(other.ReadLine().rfind("ready ", 0), 0u);
    ASSERT_EQ(other.Ask("open 0 " + R()), "1");
    // The raised counter makes the index here look out of date, so the thread's next lock runs the
    // throwing hook.
    ASSERT_EQ(other.Ask("bump"), "ok");  // another process wrote the index
    StartSyncThread();
    StopDatabaseThreads();
    EXPECT_TRUE(Logged("SyncThreadProc> reload failed: damaged"));
    // The exception passed through the taking of the lock; a hold left behind would keep later
    // lockers out.
    EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 0);
    // Puts the real reload back, so the throwing hook does not outlast this test.
    SetIndexReloadHook(&ReloadIndex);
}

} // namespace
