// The community login against a TLS peer on 127.0.0.1 that plays the service: https
// downloads for the service host join one login and wait for it, the reply is read as a
// config soup, and the states, the logged-in flag and the application-state calls come in
// their order. The credentials never show in a log line or a file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/soup/acs_chunk_ref.h"
#include "net/download/download_manager.h"
#include "net/download/download_task.h"
#include "net/download/query_encoding.h"
#include "net/download/scripted_http_peer_test_fixture.h"
#include "net/download/service_settings.h"
#include "net/transport/network_startup.h"
#include "vex/base/log.h"
#include "vex/base/sync.h"
#include "vex/testing/temp_folder.h"
#include "vex/testing/wait_until.h"

namespace {

using loopback::HttpReply;
using loopback::PeerLink;
using loopback::PeerRequest;
using loopback::ScriptedHttpPeer;

const char kCanary[] = "Kanary+P@ss/1%x";

// What the application state was told, in order.
std::mutex g_eventsLock;
std::vector<std::string> g_events;
std::atomic<bool> g_indexLoaded{true};
Vex::WEvent g_indexLoadedEvent{true, false};

void Record(const std::string& event) {
    std::lock_guard<std::mutex> hold(g_eventsLock);
    g_events.push_back(event);
}
std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(g_eventsLock);
    return g_events;
}

LoginStateHooks TestHooks() {
    LoginStateHooks hooks;
    hooks.isIndexLoaded = [] { return g_indexLoaded.load(); };
    hooks.waitIndexLoaded = [] { g_indexLoadedEvent.Wait(); };
    hooks.betaPatch = [] { return int32_t{7}; };
    hooks.publishedBuildList = [] { return Vex::PString(",41844,100"); };
    hooks.storeLoginDate = [](int64_t date) { Record("date:" + std::to_string(date)); };
    hooks.storePatchList = [](const ACSChunkRef& tree) { Record("patches:" + std::to_string(tree.GetChildCount())); };
    return hooks;
}

UrlParts Url(const std::string& text) {
    UrlParts url;
    ParseUrl(text.c_str(), url);
    return url;
}

// Every byte of every file below the folder, for the canary search.
std::string AllFileBytes(const std::string& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

class CommunityLogin : public ::testing::Test {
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
        ASSERT_TRUE(certs_->ok()) << "the openssl command could not make the test authority";
        NetworkSettings settings;
        settings.caFile = certs_->CaFile();
        ASSERT_TRUE(StartNetworkForTesting(settings));
        tls_ = certs_->ServerContext("service");
        manager_ = std::make_unique<DownloadManager>(root_.Path());
        InstallDownloadManager(manager_.get());
        SetLoginStateHooks(TestHooks());
        {
            std::lock_guard<std::mutex> hold(g_eventsLock);
            g_events.clear();
        }
        g_indexLoaded = true;
        Vex::Log::SetTestSink([this](std::string_view line) {
            std::lock_guard<std::mutex> hold(logLock_);
            log_.emplace_back(line);
        });
    }
    void TearDown() override {
        InstallDownloadManager(nullptr);
        manager_.reset();
        Vex::Log::SetTestSink({});
        SetLoginStateHooks(LoginStateHooks());
        SetServiceHosts(ServiceHosts());
        SetCommunityCredentials(CommunityCredentials());
        StopNetworkForTesting();
    }

    // Makes the peer the service host.
    void UseAsService(const ScriptedHttpPeer& peer) {
        SetServiceHosts(ServiceHosts{"localhost:" + std::to_string(peer.Port()), ""});
    }
    std::string ServiceUrl(const ScriptedHttpPeer& peer, const std::string& path) {
        return "https://localhost:" + std::to_string(peer.Port()) + path;
    }
    bool Finish(DownloadTask* task) {
        return Vex::Testing::WaitUntil([&] {
            manager_->Poll();
            return task->ThreadEnded();
        });
    }
    std::string LogText() {
        std::lock_guard<std::mutex> hold(logLock_);
        std::string all;
        for (const std::string& line : log_) all += line + "\n";
        return all;
    }

    static loopback::TestCertificates* certs_;
    std::shared_ptr<SSL_CTX> tls_;
    Vex::Testing::TempFolder root_{"korval-login"};
    std::unique_ptr<DownloadManager> manager_;
    std::mutex logLock_;
    std::vector<std::string> log_;
};
loopback::TestCertificates* CommunityLogin::certs_ = nullptr;

const char kLoginPath[] = "/olvexnet/ikorval/remote_login.php";

bool IsLogin(const PeerRequest& r) { return r.target.rfind(kLoginPath, 0) == 0; }

// Data for requests that carry the service's cookie, 403 for others.
bool ServeWithCookie(const PeerRequest& r, PeerLink& link) {
    if (r.head.find("\r\nCookie: sid=s3ss10n") == std::string::npos) return link.Send(HttpReply("403 Forbidden", "no"));
    return link.Send(HttpReply("200 OK", "data of " + r.target));
}

TEST_F(CommunityLogin, DownloadsJoinOneLoginThatWaitsForTheIndexAndSendsEncodedValues) {
    SetCommunityCredentials(CommunityCredentials{"a b&c", kCanary});
    manager_->SetScreenWidth(1920);
    ScriptedHttpPeer service(
        [](const PeerRequest& r, PeerLink& link) {
            if (IsLogin(r))
                return link.Send(HttpReply("200 OK", "date \"12345\"\ncookie \"yes\"\npatches\n{\n  a 1\n  b 2\n}\n",
                                           "Set-Cookie: sid=s3ss10n; path=/\r\n"));
            return ServeWithCookie(r, link);
        },
        64, tls_.get());
    UseAsService(service);
    g_indexLoaded = false;
    g_indexLoadedEvent.Reset();

    DownloadTask* first = manager_->RequestDownload(Url(ServiceUrl(service, "/data/one")), 0, -1);
    DownloadTask* second = manager_->RequestDownload(Url(ServiceUrl(service, "/data/two")), 0, -1);
    // Both wait for the one login, which waits for the index.
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return manager_->ActiveCount() == 3; }));
    Vex::Time::Delay(200);
    EXPECT_EQ(service.RequestCount(), 0u);
    EXPECT_FALSE(first->IsFinished());
    g_indexLoaded = true;
    g_indexLoadedEvent.Set();

    ASSERT_TRUE(Finish(first));
    ASSERT_TRUE(Finish(second));
    EXPECT_EQ(first->GetState(), DownloadTask::kDone);
    EXPECT_EQ(second->GetState(), DownloadTask::kDone);
    EXPECT_TRUE(manager_->IsLoggedIn());
    const std::vector<PeerRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 3u);
    int logins = 0;
    for (const PeerRequest& r : requests) logins += IsLogin(r);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(requests[0].target, std::string(kLoginPath) + "?username=a%20b%26c&password=" +
                                      PercentEncodeQueryValue(kCanary) +
                                      "&language=english&screenwidth=1920&version=3.10&betapatch=7&builds=%2C41844%2C100");
    EXPECT_EQ(PercentEncodeQueryValue(kCanary), "Kanary%2BP%40ss%2F1%25x");
    EXPECT_EQ(Events(), (std::vector<std::string>{"patches:2", "date:12345"}));

    // Logged in with cookies stored, the next download goes straight to the data.
    DownloadTask* third = manager_->RequestDownload(Url(ServiceUrl(service, "/data/three")), 0, -1);
    ASSERT_TRUE(Finish(third));
    EXPECT_EQ(third->GetState(), DownloadTask::kDone);
    EXPECT_EQ(service.RequestCount(), 4u);
    for (DownloadTask* t : {first, second, third}) manager_->ReleaseDownloadTask(t);
    manager_->Housekeeping();

    // The canary is nowhere: not in the log, not in any file of the content root.
    EXPECT_NE(LogText().find("DownloadTask::DoOlvexnetLogin> logging in to olvexnet"), std::string::npos);
    EXPECT_EQ(LogText().find("Kanary"), std::string::npos);
    EXPECT_EQ(LogText().find("remote_login.php"), std::string::npos);
    const std::string files = AllFileBytes(root_.Path());
    EXPECT_EQ(files.find("Kanary"), std::string::npos);
    EXPECT_EQ(files.find("s3ss10n"), std::string::npos);
}

TEST_F(CommunityLogin, RepliesDecideTheOutcomeInOrder) {
    struct Case {
        const char* name;
        std::string reply;
        int downloadError;  // 0: the download succeeds
        std::vector<std::string> events;
        bool loggedIn;
    } cases[] = {
        {"refused, with patches", HttpReply("200 OK", "date \"99\"\npatches\n{\n  p 1\n}\n"), 3, {"patches:1", "date:-1"}, false},
        {"date only is a refusal", HttpReply("200 OK", "date \"99\"\n"), 3, {"date:-1"}, false},
        {"server error", HttpReply("500 Internal Server Error", "x"), 4, {}, false},
        {"accepted without date", HttpReply("200 OK", "cookie \"c\"\ndate \"\"\n", "Set-Cookie: sid=s3ss10n\r\n"), 0, {"date:now"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(g_eventsLock);
            g_events.clear();
        }
        const std::string reply = c.reply;
        ScriptedHttpPeer service(
            [&](const PeerRequest& r, PeerLink& link) { return IsLogin(r) ? link.Send(reply) : ServeWithCookie(r, link); },
            64, tls_.get());
        UseAsService(service);
        // Empty credentials are still sent, as empty values.
        const uint64_t before = Vex::Time::TimeStamp();
        DownloadTask* task = manager_->RequestDownload(Url(ServiceUrl(service, "/data/x")), DownloadTask::kFresh, -1);
        ASSERT_TRUE(Finish(task));
        EXPECT_EQ(task->GetError(), c.downloadError);
        EXPECT_EQ(manager_->IsLoggedIn(), c.loggedIn);
        std::vector<std::string> events = Events();
        if (!events.empty() && c.events == std::vector<std::string>{"date:now"}) {
            const int64_t date = std::stoll(events[0].substr(5));
            EXPECT_GE(date, static_cast<int64_t>(before));
            EXPECT_LE(date, static_cast<int64_t>(Vex::Time::TimeStamp()));
            events[0] = "date:now";
        }
        EXPECT_EQ(events, c.events);
        ASSERT_GE(service.RequestCount(), 1u);
        EXPECT_NE(service.Requests()[0].target.find("?username=&password=&language=english"), std::string::npos);
        const bool refusalLogged = LogText().find("DownloadTask::DoOlvexnetLogin> invalid username/password specified") != std::string::npos;
        EXPECT_EQ(refusalLogged, c.downloadError == 3);
        manager_->ReleaseDownloadTask(task);
        ASSERT_TRUE(Vex::Testing::WaitUntil([&] {
            manager_->Housekeeping();
            return manager_->ActiveCount() == 0;
        }));
        std::lock_guard<std::mutex> hold(logLock_);
        log_.clear();
    }
}

TEST_F(CommunityLogin, ReleasingARunningLoginCancelsIt) {
    std::atomic<bool> answer{false};
    ScriptedHttpPeer service(
        [&](const PeerRequest&, PeerLink&) {
            Vex::Testing::WaitUntil([&] { return answer.load(); });
            return false;
        },
        4, tls_.get());
    UseAsService(service);
    DownloadTask* login = manager_->RequestDownload(Url("onlogin://"), DownloadTask::kFresh, -1);
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return service.RequestCount() == 1; }));
    manager_->ReleaseDownloadTask(login);
    EXPECT_TRUE(login->IsCancelled());
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return login->ThreadEnded(); }, 3000));
    answer = true;
    EXPECT_EQ(login->GetError(), 5);
    EXPECT_FALSE(manager_->IsLoggedIn());
}

TEST(ServiceHostSettings, EmptyHostsMatchNothingAndAPortIsTheLoginsOwn) {
    SetServiceHosts(ServiceHosts());
    EXPECT_FALSE(IsServiceHost(""));
    EXPECT_FALSE(IsServiceHost("localhost"));
    SetServiceHosts(ServiceHosts{"Service.Example:8443", "test.example"});
    EXPECT_TRUE(IsServiceHost("service.example"));
    EXPECT_TRUE(IsServiceHost("TEST.example"));
    EXPECT_FALSE(IsServiceHost("other.example"));
    EXPECT_EQ(ServiceHostPort("Service.Example:8443"), 8443);
    EXPECT_EQ(ServiceHostPort("test.example"), 443);
    SetServiceHosts(ServiceHosts());
}

} // namespace
