// The download-station client: asset lists applied to a small index by the record rules,
// the gzip reader and its cap, the search answer, and the polling step end to end against a
// TLS peer that plays the service (search, login, gzip list, records).
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/streams/stream.h"
#include "net/download/download_manager.h"
#include "net/download/download_task.h"
#include "net/download/scripted_http_peer_test_fixture.h"
#include "net/download/service_settings.h"
#include "net/station/asset_list.h"
#include "net/station/download_station.h"
#include "net/station/fake_station_index_test_fixture.h"
#include "net/transport/network_startup.h"
#include "vex/base/buffer.h"
#include "vex/base/log.h"
#include "vex/base/time.h"
#include "vex/testing/temp_folder.h"
#include "vex/testing/wait_until.h"

namespace {

using loopback::HttpReply;
using loopback::PeerLink;
using loopback::PeerRequest;
using loopback::ScriptedHttpPeer;
using station_testing::FakeRecord;
using station_testing::FakeStationIndex;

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

std::atomic<int> g_pauses{0};
std::vector<int> g_pausedAt;
std::mutex g_pausedLock;

struct StationClient : ::testing::Test {
    FakeStationIndex index;
    Vex::Testing::TempFolder temp{"korval-station"};
    std::mutex logLock;
    std::vector<std::string> log;

    void SetUp() override {
        SetDownloadStationIndex(&index);
        g_pauses = 0;
        {
            std::lock_guard<std::mutex> hold(g_pausedLock);
            g_pausedAt.clear();
        }
        SetAssetListPause([](int lines) {
            ++g_pauses;
            std::lock_guard<std::mutex> hold(g_pausedLock);
            g_pausedAt.push_back(lines);
        });
        Vex::Log::SetTestSink([this](std::string_view line) {
            std::lock_guard<std::mutex> hold(logLock);
            log.emplace_back(line);
        });
    }
    void TearDown() override {
        QDBDownloadStation::Shutdown();
        QDBDownloadStation::SetState("0", 0, {});
        SetDownloadStationIndex(nullptr);
        SetAssetListPause(nullptr);
        Vex::Log::SetTestSink({});
    }
    bool Apply(const std::string& text) {
        TBuffer b;
        b.Write(text.data(), static_cast<int32_t>(text.size()));
        b.Seek(0, 0);
        return ApplyDownloadStationAssetList(b);
    }
    bool Logged(const std::string& text) {
        std::lock_guard<std::mutex> hold(logLock);
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string AllLog() {
        std::lock_guard<std::mutex> hold(logLock);
        std::string all;
        for (const std::string& line : log) all += line + "\n";
        return all;
    }
};

TEST_F(StationClient, ListLinesFollowTheRecordRules) {
    FakeRecord installed;  // has a folder: kind and name stay, its time too
    installed.kind = "old kind";
    installed.name = "Old name";
    installed.installedTime = 55;
    installed.hasPath = true;
    index.records[KUID(100, 1)] = installed;
    FakeRecord untimed = installed;  // has a folder and no time yet
    untimed.installedTime = 0;
    index.records[KUID(100, 2)] = untimed;
    FakeRecord stationOnly;  // known only from the station: kind and name follow the list
    stationOnly.kind = "x";
    stationOnly.name = "y";
    stationOnly.installedTime = 9;
    index.records[KUID(100, 3)] = stationOnly;

    ASSERT_TRUE(Apply("100:1 2 777 New name\n"
                      "100:2 2 300 Other\r\n"
                      "\n"
                      "100:3 1 400  \"Quoted  name\" \n"
                      "12345:678 1 100 three word name\n"
                      "<kuid2:5:6:7> 9  \n"
                      "not-a-kuid 1 5 nothing\n"));
    const FakeRecord& a = index.records[KUID(100, 1)];
    EXPECT_TRUE(a.listed);
    EXPECT_EQ(a.installedTime, 55u);
    EXPECT_EQ(a.kind, "old kind");
    EXPECT_EQ(a.name, "Old name");
    EXPECT_FALSE(a.searchTextRebuilt);
    EXPECT_EQ(index.records[KUID(100, 2)].installedTime, 300u);
    EXPECT_EQ(index.records[KUID(100, 2)].name, "Old name");
    const FakeRecord& c = index.records[KUID(100, 3)];
    EXPECT_EQ(c.kind, "scenery");
    EXPECT_EQ(c.name, "Quoted  name");
    EXPECT_EQ(c.installedTime, 9u);
    EXPECT_TRUE(c.searchTextRebuilt);
    const FakeRecord& added = index.records[KUID(12345, 678)];
    EXPECT_TRUE(added.listed);
    EXPECT_TRUE(added.nullMapKuid);
    EXPECT_EQ(added.kind, "scenery");
    EXPECT_EQ(added.name, "three word name");
    EXPECT_EQ(added.installedTime, 100u);
    // Empty fields: no class, time 0, the untitled name.
    const FakeRecord& sparse = index.records[KUID(5, 6, 7)];
    EXPECT_EQ(sparse.kind, "");
    EXPECT_EQ(sparse.installedTime, 0u);
    EXPECT_EQ(sparse.name, "untitled");
    EXPECT_EQ(index.records.size(), 5u);  // the line without a KUID added nothing
    EXPECT_EQ(index.changes, 1);
    EXPECT_EQ(index.changeBits, 1u);
    EXPECT_EQ(index.unlockedUses, 0);
    EXPECT_EQ(index.waits, 6 + 1);  // one lock per non-empty line and one for the change flag

    // No lines, no change flag.
    ASSERT_TRUE(Apply("\n\r\n"));
    EXPECT_EQ(index.changes, 1);
}

TEST_F(StationClient, ListsPauseEvery256LinesAndGzipIsReadWholeOrNotAtAll) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "7:" + std::to_string(i) + " 1 " + std::to_string(i) + " n\n";
    const std::string path = temp / "list.gz";
    // Two gzip members one after the other, as gzip tools concatenate them.
    std::ofstream(path, std::ios::binary) << Gzip(text.substr(0, 3000)) << Gzip(text.substr(3000));
    ASSERT_TRUE(ParseDownloadStationAssetList(path.c_str()));
    EXPECT_EQ(index.records.size(), 600u);
    {
        std::lock_guard<std::mutex> hold(g_pausedLock);
        EXPECT_EQ(g_pausedAt, (std::vector<int>{256, 512}));
    }

    const std::string damaged = temp / "damaged.gz";
    std::string bytes = Gzip(text);
    bytes[bytes.size() / 2] ^= 0x55;
    std::ofstream(damaged, std::ios::binary) << bytes;
    const std::string cut = temp / "cut.gz";
    std::ofstream(cut, std::ios::binary) << Gzip(text).substr(0, 200);
    index.records.clear();
    EXPECT_FALSE(ParseDownloadStationAssetList(damaged.c_str()));
    EXPECT_FALSE(ParseDownloadStationAssetList(cut.c_str()));
    EXPECT_FALSE(ParseDownloadStationAssetList((temp / "none.gz").c_str()));
    EXPECT_TRUE(index.records.empty());  // nothing of a bad list is applied
}

TEST_F(StationClient, AListDecompressingPastTheCapIsRefused) {
    // 256 MiB and one more piece of blanks compress to little.
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const std::string block(1 << 20, '\n');
    std::string out;
    std::vector<unsigned char> buffer(1 << 16);
    const int blocks = static_cast<int>(kMaxAssetListBytes >> 20) + 1;
    for (int i = 0; i < blocks; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        z.avail_in = static_cast<uInt>(block.size());
        const int flush = i + 1 == blocks ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const std::string path = temp / "huge.gz";
    std::ofstream(path, std::ios::binary) << out;
    EXPECT_FALSE(ParseDownloadStationAssetList(path.c_str()));
    EXPECT_TRUE(Logged("ParseDownloadStationAssetList> list too large"));
    EXPECT_EQ(index.changes, 0);
}

TEST_F(StationClient, SearchAnswersQueueEachUrlOnce) {
    QDBDownloadStation::SetState("0", 0, {"https://lists.example/a.gz"});
    const std::string answer = temp / "answer.txt";
    std::ofstream(answer) << "timestamp \"T-2\"\nfiles\n{\n  0 \"https://lists.example/b.gz\"\n"
                             "  1 \"https://LISTS.example/a.gz\"\n  2 \"https://lists.example/b.gz\"\n}\n";
    const uint64_t before = Vex::Time::TimeStamp();
    QDBDownloadStation::ParseSearchResults(answer.c_str(), nullptr);
    EXPECT_EQ(QDBDownloadStation::QueuedUrls(),
              (std::vector<std::string>{"https://lists.example/a.gz", "https://lists.example/b.gz"}));
    EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "T-2");
    EXPECT_GE(QDBDownloadStation::LastSearchTime(), before);
    EXPECT_TRUE(Logged("QDBDownloadStation::ParseSearchResults> 3 files"));
    EXPECT_EQ(index.changeBits, 1u);

    // Without "timestamp" the answer is ignored and the last search stays.
    const std::string bad = temp / "bad.txt";
    std::ofstream(bad) << "files\n{\n  0 \"https://lists.example/c.gz\"\n}\n";
    QDBDownloadStation::SetState("T-2", 77, QDBDownloadStation::QueuedUrls());
    QDBDownloadStation::ParseSearchResults(bad.c_str(), nullptr);
    EXPECT_EQ(QDBDownloadStation::LastSearchTime(), 77u);
    EXPECT_EQ(QDBDownloadStation::QueuedUrls().size(), 2u);
    EXPECT_TRUE(Logged("QDBDownloadStation::ParseSearchResults> bad data in"));
}

TEST_F(StationClient, ReadLogsQueuedUrlsWithoutTheirPassword) {
    TBuffer b;
    QDBDownloadStation::SetState("s", 5, {"ftp://user:Kanary@files.example/list.gz"});
    QDBDownloadStation::Write(b);
    b.Seek(0, 0);
    ASSERT_TRUE(QDBDownloadStation::Read(b));
    EXPECT_TRUE(Logged("QDBDownloadStation::Read> queued url: ftp://user:***@files.example/list.gz"));
    EXPECT_EQ(AllLog().find("Kanary"), std::string::npos);
}

// The station end to end, with the test's thread as main thread and the poller's steps run
// by hand: a TLS peer plays the service.
class StationOnline : public StationClient {
protected:
    static void SetUpTestSuite() {
        certs_ = new loopback::TestCertificates;
        certs_->MakeServer("service", "DNS:localhost");
    }
    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
    }
    void SetUp() override {
        StationClient::SetUp();
        ASSERT_TRUE(certs_->ok());
        NetworkSettings settings;
        settings.caFile = certs_->CaFile();
        ASSERT_TRUE(StartNetworkForTesting(settings));
        tls_ = certs_->ServerContext("service");
        g_clock = 0;
        SetApplicationClockSource([] { return g_clock.load(); });
    }
    void TearDown() override {
        QDBDownloadStation::Shutdown();
        InstallDownloadManager(nullptr);
        manager_.reset();
        SetApplicationClockSource(nullptr);
        SetServiceHosts(ServiceHosts());
        StopNetworkForTesting();
        StationClient::TearDown();
    }
    void MakeManager() {
        manager_ = std::make_unique<DownloadManager>(temp.Path());
        InstallDownloadManager(manager_.get());
    }
    // Polls as the main thread until the station's pending request has finished.
    bool WaitFor(bool (*pending)()) {
        return Vex::Testing::WaitUntil([&] {
            manager_->Poll();
            return !pending();
        });
    }

    static loopback::TestCertificates* certs_;
    static std::atomic<float> g_clock;
    std::shared_ptr<SSL_CTX> tls_;
    std::unique_ptr<DownloadManager> manager_;
};
loopback::TestCertificates* StationOnline::certs_ = nullptr;
std::atomic<float> StationOnline::g_clock{0};

TEST_F(StationOnline, SearchLoginListAndRecords) {
    MakeManager();
    const std::string list = Gzip("12345:678 2 100 three word name\n100:1 1 5 known\n");
    std::atomic<uint16_t> port{0};
    ScriptedHttpPeer service(
        [&](const PeerRequest& r, PeerLink& link) {
            if (r.target.rfind("/olvexnet/ikorval/remote_login.php", 0) == 0)
                return link.Send(HttpReply("200 OK", "cookie \"1\"\ndate \"5\"\n", "Set-Cookie: sid=abc\r\n"));
            if (r.head.find("Cookie: sid=abc") == std::string::npos) return link.Send(HttpReply("403 Forbidden", "x"));
            if (r.target == "/games/gamefiles/korval/scripts/RecordManager/client.php?LASTRECEIVEDFILE=0")
                return link.Send(HttpReply("200 OK", "timestamp \"T1\"\nfiles\n{\n  0 \"https://localhost:" +
                                                         std::to_string(port.load()) + "/lists/one.gz\"\n}\n"));
            if (r.target == "/lists/one.gz") return link.Send(HttpReply("200 OK", list));
            return link.Send(HttpReply("404 Not Found", "x"));
        },
        64, tls_.get());
    port = service.Port();
    SetServiceHosts(ServiceHosts{"localhost:" + std::to_string(service.Port()), ""});
    FakeRecord known;
    known.hasPath = true;
    known.installedTime = 3;
    index.records[KUID(100, 1)] = known;
    QDBDownloadStation::Init(false);

    // A busy database makes the step return at once.
    index.refuseTry = true;
    EXPECT_FALSE(QDBDownloadStation::ScheduleUpdateSearch());
    g_clock = 1;
    QDBDownloadStation::Idle();
    EXPECT_FALSE(QDBDownloadStation::HasSearchRequest());
    index.refuseTry = false;

    QDBDownloadStation::Idle();  // starts the search, which logs in first
    ASSERT_TRUE(QDBDownloadStation::HasSearchRequest());
    EXPECT_FALSE(QDBDownloadStation::AutoUpdateWanted());
    EXPECT_TRUE(Logged("QDBDownloadStation::BeginAssetUpdateSearch> starting update"));
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] {
        manager_->Poll();
        return QDBDownloadStation::QueuedUrls().empty() && service.RequestCount() >= 2;
    }));
    // Each step collects what finished and starts what is due.
    for (int i = 0; i < 200 && index.records.size() < 2; ++i) {
        QDBDownloadStation::Idle();
        manager_->Poll();
        Vex::Time::Delay(10);
    }
    ASSERT_EQ(index.records.size(), 2u);
    EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "T1");
    EXPECT_TRUE(QDBDownloadStation::QueuedUrls().empty());
    EXPECT_FALSE(QDBDownloadStation::HasAssetListRequest());
    const FakeRecord& added = index.records[KUID(12345, 678)];
    EXPECT_EQ(added.kind, "traincar");
    EXPECT_EQ(added.name, "three word name");
    EXPECT_EQ(added.installedTime, 100u);
    EXPECT_TRUE(index.records[KUID(100, 1)].listed);
    EXPECT_EQ(index.records[KUID(100, 1)].installedTime, 3u);
    EXPECT_EQ(index.unlockedUses, 0);  // the step let go of its lock while the list was parsed
    EXPECT_TRUE(Logged("QDBDownloadStation::Idle> Downloading asset list: https://localhost:"));
    EXPECT_TRUE(Logged("QDBDownloadStation::Idle> Parsing asset list 'https://localhost:"));

    // Right after a good answer the next search is too soon.
    EXPECT_FALSE(QDBDownloadStation::ScheduleUpdateSearch());
    g_clock = 2;
    QDBDownloadStation::Idle();
    EXPECT_FALSE(QDBDownloadStation::HasSearchRequest());
    EXPECT_TRUE(Logged("QDBDownloadStation::BeginAssetUpdateSearch> too soon for auto-update"));
}

TEST_F(StationOnline, FailedRequestsRetryAfterTwoMinutesOfTheClock) {
    MakeManager();
    ScriptedHttpPeer service([](const PeerRequest&, PeerLink& link) { return link.Send(HttpReply("500 Oops", "x")); }, 64,
                             tls_.get());
    SetServiceHosts(ServiceHosts{"localhost:" + std::to_string(service.Port()), ""});
    QDBDownloadStation::Init(false);
    QDBDownloadStation::ScheduleUpdateSearch();
    g_clock = 10;
    QDBDownloadStation::Idle();
    ASSERT_TRUE(QDBDownloadStation::HasSearchRequest());
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] {
        manager_->Poll();
        return service.RequestCount() >= 1;
    }));
    for (int i = 0; i < 200 && QDBDownloadStation::HasSearchRequest(); ++i) {
        Vex::Time::Delay(10);
        manager_->Poll();
        QDBDownloadStation::Idle();
    }
    EXPECT_FALSE(QDBDownloadStation::HasSearchRequest());
    EXPECT_TRUE(QDBDownloadStation::AutoUpdateWanted());
    EXPECT_FLOAT_EQ(QDBDownloadStation::RetryTime(), 130.0f);
    EXPECT_TRUE(Logged("QDBDownloadStation::Idle> Asset update failed 'https://localhost:"));
    // Not before the retry time.
    g_clock = 129;
    QDBDownloadStation::Idle();
    EXPECT_FALSE(QDBDownloadStation::HasSearchRequest());
    g_clock = 131;
    QDBDownloadStation::Idle();
    EXPECT_TRUE(QDBDownloadStation::HasSearchRequest());
}

TEST_F(StationOnline, AStepNeverWaitsLongForAFailedListTaskToBeCollected) {
    MakeManager();
    ScriptedHttpPeer lists([](const PeerRequest&, PeerLink& link) { return link.Send(HttpReply("500 Oops", "x")); });
    const std::string url = lists.Base() + "/lists/a.gz";
    QDBDownloadStation::Init(false);
    QDBDownloadStation::SetState("0", Vex::Time::TimeStamp(), {url});
    manager_->SetLoggedIn(true);
    g_clock = 1;
    // A failed task of the URL that housekeeping cannot collect yet (the test holds it).
    UrlParts parsed;
    ParseUrl(url.c_str(), parsed);
    DownloadTask* failed = manager_->RequestDownload(parsed, 0, -1);
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return failed->ThreadEnded(); }));
    // The polling thread's step gives up after two short waits, holding the database lock
    // no longer than that.
    const int64_t start = Vex::Time::Ms();
    std::thread poller([] { QDBDownloadStation::Idle(); });
    poller.join();
    EXPECT_LT(Vex::Time::Ms() - start, 2000);
    EXPECT_FALSE(QDBDownloadStation::HasAssetListRequest());
    manager_->ReleaseDownloadTask(failed);
    manager_->Housekeeping();
    QDBDownloadStation::Idle();
    EXPECT_TRUE(QDBDownloadStation::HasAssetListRequest());
}

TEST_F(StationOnline, ThePollerStepsUntilShutdownStopsItAtOnce) {
    MakeManager();
    QDBDownloadStation::Init(true);
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return index.tries.load() >= 2; }, 5000));
    const int64_t start = Vex::Time::Ms();
    QDBDownloadStation::Shutdown();
    EXPECT_LT(Vex::Time::Ms() - start, 400);  // the 500 ms wait is interrupted
    EXPECT_FALSE(QDBDownloadStation::IsPolling());
    const int tries = index.tries.load();
    Vex::Time::Delay(600);
    EXPECT_EQ(index.tries.load(), tries);
    // Without a manager a step does not even try the lock.
    InstallDownloadManager(nullptr);
    QDBDownloadStation::Idle();
    EXPECT_EQ(index.tries.load(), tries);
}

} // namespace
