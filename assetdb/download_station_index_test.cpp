// The download-station client on the real asset index: the database registers its side while
// it is open, list lines change real records by the record rules, the lock is taken as the
// client asks (a try that does not queue for another process, a wait), and the change bits
// reach the database.
#include "assetdb/download_station_index.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>
#include <vector>

#include "assetdb/asset_database.h"
#include "assetdb/database_lock_state.h"
#include "assetdb/database_ownership.h"
#include "assetdb/database_state.h"
#include "assetdb/database_sync.h"
#include "assetdb/index/asset_index.h"
#include "assetdb/index/index_file.h"
#include "assetdb/qdb_lock.h"
#include "core/streams/stream.h"
#include "core/threads/reader_writer_lock.h"
#include "net/download/download_manager.h"
#include "net/download/scripted_http_peer_test_fixture.h"
#include "net/download/service_settings.h"
#include "net/station/asset_list.h"
#include "net/station/download_station.h"
#include "net/transport/network_startup.h"
#include "vex/base/log.h"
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

namespace {

std::string Gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::atomic<float> g_clock{0};

// Every byte of every file below the folder, for the canary search.
std::string AllFileBytes(const std::string& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        all += bytes.str();
    }
    return all;
}

} // namespace

// Search, login, gzip list and records end to end, on the real index: a TLS peer on
// 127.0.0.1 plays the service, the polling steps run by hand, and the community password set
// for the run shows in no log line, no file of the content root and no record.
TEST_F(StationOnRealIndex, SearchLoginAndListFillTheRealIndex) {
    loopback::TestCertificates certs;
    certs.MakeServer("service", "DNS:localhost");
    ASSERT_TRUE(certs.ok());
    NetworkSettings network;
    network.caFile = certs.CaFile();
    ASSERT_TRUE(StartNetworkForTesting(network));
    std::shared_ptr<SSL_CTX> tls = certs.ServerContext("service");
    std::mutex logLock;
    std::string log;
    Vex::Log::SetTestSink([&](std::string_view line) {
        std::lock_guard<std::mutex> hold(logLock);
        log.append(line).append("\n");
    });
    const char kCanary[] = "Kanary+P@ss/42";
    SetCommunityCredentials(CommunityCredentials{"someone", kCanary});
    g_clock = 0;
    SetApplicationClockSource([] { return g_clock.load(); });

    const std::string list = Gzip("12345:678 AA 100 three word name\n100:1 BC 5 known\n");
    std::atomic<uint16_t> port{0};
    loopback::ScriptedHttpPeer service(
        [&](const loopback::PeerRequest& r, loopback::PeerLink& link) {
            if (r.target.rfind("/olvexnet/ikorval/remote_login.php", 0) == 0)
                return link.Send(loopback::HttpReply("200 OK", "cookie \"1\"\ndate \"5\"\n", "Set-Cookie: sid=abc\r\n"));
            if (r.head.find("Cookie: sid=abc") == std::string::npos)
                return link.Send(loopback::HttpReply("403 Forbidden", "x"));
            if (r.target == "/games/gamefiles/korval/scripts/RecordManager/client.php?LASTRECEIVEDFILE=0")
                return link.Send(loopback::HttpReply("200 OK", "timestamp \"T1\"\nfiles\n{\n  0 \"https://localhost:" +
                                                                   std::to_string(port.load()) + "/lists/one.gz\"\n}\n"));
            if (r.target == "/lists/one.gz") return link.Send(loopback::HttpReply("200 OK", list));
            return link.Send(loopback::HttpReply("404 Not Found", "x"));
        },
        64, tls.get());
    port = service.Port();
    SetServiceHosts(ServiceHosts{"localhost:" + std::to_string(service.Port()), ""});
    auto manager = std::make_unique<DownloadManager>(root_.Path());
    InstallDownloadManager(manager.get());

    QDBAssetRecord known;
    known.kuid = KUID(100, 1);
    known.name = "Known";
    known.localPath = "local\\known";
    known.installedTime = 3;
    Add(known);
    QDBDownloadStation::Init(false);
    QDBDownloadStation::ScheduleUpdateSearch();
    g_clock = 1;
    auto added = [] {
        QDBLock lock(false);
        return FindRecord(KUID(12345, 678)) != nullptr;
    };
    for (int i = 0; i < 400 && !added(); ++i) {
        QDBDownloadStation::Idle();
        manager->Poll();
        Vex::Time::Delay(10);
    }
    ASSERT_TRUE(added());
    EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "T1");
    ASSERT_TRUE(Vex::Testing::WaitUntil([] {
        QDBDownloadStation::Idle();
        return QDBDownloadStation::QueuedUrls().empty() && !QDBDownloadStation::HasAssetListRequest();
    }));
    {
        QDBLock lock(false);
        const QDBAssetRecord* record = FindRecord(KUID(12345, 678));
        EXPECT_EQ(record->name, "three word name");
        EXPECT_EQ(record->kindTags, "TR;TV;LOC;ELEC");
        EXPECT_EQ(record->installedTime, 100u);
        EXPECT_TRUE(record->locationFlags.Test(kLocDownloadStation));
        const QDBAssetRecord* old = FindRecord(KUID(100, 1));
        EXPECT_TRUE(old->locationFlags.Test(kLocDownloadStation));
        EXPECT_EQ(old->name, "Known");
        EXPECT_EQ(old->installedTime, 3u);
    }
    EXPECT_EQ(GetDatabaseLock().GetHoldCount(), 0);

    QDBDownloadStation::Shutdown();
    InstallDownloadManager(nullptr);
    manager.reset();
    // The index is written with the station's block as the database closes.
    CloseDatabase();
    QDBDownloadStation::SetState("0", 0, {});
    {
        QDBAssetIndex written;
        ASSERT_TRUE(ReadIndexFile(written, indexPath_.c_str()));
        EXPECT_NE(written.FindRecord(KUID(12345, 678)), nullptr);
        written.Clear();
    }
    EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "T1");
    {
        std::lock_guard<std::mutex> hold(logLock);
        EXPECT_EQ(log.find("Kanary"), std::string::npos);
    }
    EXPECT_EQ(AllFileBytes(root_.Path()).find("Kanary"), std::string::npos);
    Vex::Log::SetTestSink({});
    SetApplicationClockSource(nullptr);
    SetServiceHosts(ServiceHosts());
    SetCommunityCredentials(CommunityCredentials());
    StopNetworkForTesting();
}
