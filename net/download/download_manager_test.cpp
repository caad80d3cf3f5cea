// The download manager and its tasks against scripted peers on 127.0.0.1, with the test's
// own thread as the main thread that polls.
#include "net/download/download_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/download/download_task.h"
#include "net/download/scripted_ftp_peer_test_fixture.h"
#include "net/download/scripted_http_peer_test_fixture.h"
#include "net/download/service_settings.h"
#include "net/http/http_connection.h"
#include "net/transport/network_startup.h"
#include "vex/base/file_system.h"
#include "vex/base/time.h"
#include "vex/testing/temp_folder.h"
#include "vex/testing/wait_until.h"

namespace {

using loopback::HttpReply;
using loopback::PeerLink;
using loopback::PeerRequest;
using loopback::ScriptedHttpPeer;

// Nothing here checks the parse, so a mistyped URL shows only later, in the task's result.
UrlParts Url(const std::string& text) {
    UrlParts url;
    ParseUrl(text.c_str(), url);
    return url;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The marker text for a missing result matches no body the peers send, so a failed task cannot
// pass a content check by accident.
std::string ResultOf(const DownloadTask* task) {
    Vex::FilePath path;
    Vex::PString container;
    if (!task->GetResult(path, container)) return "<no result>";
    return ReadAll(Vex::FilePath(path).ReplaceBackSlashes().Text());
}

// Serves "/file/<text>" with the text as body, "/missing" as 404, and keeps connections.
bool ServeFiles(const PeerRequest& r, PeerLink& link) {
    // The prefix is six characters long, so "/file/one.txt?b" answers with "one.txt?b". The body
    // therefore shows which target was asked for, query included.
    if (r.target.rfind("/file/", 0) == 0) return link.Send(HttpReply("200 OK", r.target.substr(6)));
    return link.Send(HttpReply("404 Not Found", "missing"));
}

// Gives each test a new manager on its own temporary folder, so no cache entry or pooled
// connection passes from one test to the next.
struct Downloads : ::testing::Test {
    Vex::Testing::TempFolder root{"korval-downloads"};
    std::unique_ptr<DownloadManager> manager;

    void SetUp() override {
        ASSERT_TRUE(StartNetworkForTesting(NetworkSettings{}));
        manager = std::make_unique<DownloadManager>(root.Path());
        InstallDownloadManager(manager.get());
    }
    void TearDown() override {
        // The manager goes before the network stops, because its destructor still cancels tasks
        // and closes pooled connections.
        CloseManager();
        StopNetworkForTesting();
    }

    void CloseManager() {
        // Uninstalled first, so the process-wide functions find no manager while the destructor
        // runs. A test may call this itself, and the second call from TearDown then does nothing.
        InstallDownloadManager(nullptr);
        manager.reset();
    }
    // Waits (polling as the main thread does) until the task's thread has ended.
    bool Finish(DownloadTask* task) {
        // The caller must still hold the task. Poll runs housekeeping on this thread, which may
        // delete a released task as soon as its thread ends, and the check below would then read
        // freed memory.
        return Vex::Testing::WaitUntil([&] {
            manager->Poll();
            return task->ThreadEnded();
        });
    }
    // Releases the task and runs housekeeping once.
    void Drop(DownloadTask* task) {
        // The pointer may be dangling afterwards: a failed or fresh task whose thread has ended is
        // deleted here, while a successful one moves to the finished list.
        manager->ReleaseDownloadTask(task);
        manager->Housekeeping();
    }
    void WriteFile(const std::string& relative, const std::string& bytes) {
        const std::string path = root / relative;
        // The parent folder has to exist before the stream can create the file. The stream is a
        // temporary, so the bytes are flushed and the file closed when the next statement ends.
        Vex::FileOps::Md(path.substr(0, path.rfind('/')));
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_F(Downloads, RequestsForTheSameUrlShareOneTaskThatIsKeptAndServedAgain) {
    ScriptedHttpPeer peer(ServeFiles);
    const std::string base = peer.Base();
    DownloadTask* a = manager->RequestDownload(Url(base + "/file/one.txt"), 0, -1);
    // Scheme and host ignore case in the identity.
    DownloadTask* b = manager->RequestDownload(Url("HTTP://127.0.0.1:" + std::to_string(peer.Port()) + "/file/one.txt"), 0, -1);
    // The query is exact (and a query keeps the task out of the cache).
    DownloadTask* other = manager->RequestDownload(Url(base + "/file/one.txt?b"), 0, -1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    // One reference comes from creating the task and one from the second request joining it, so it
    // takes two releases to let it go.
    EXPECT_EQ(a->references, 2);
    ASSERT_TRUE(Finish(a));
    ASSERT_TRUE(Finish(other));
    EXPECT_EQ(ResultOf(a), "one.txt");
    EXPECT_EQ(ResultOf(other), "one.txt?b");

    manager->ReleaseDownloadTask(a);
    manager->Housekeeping();
    EXPECT_EQ(manager->ActiveIndexOf(a), 0);  // one reference is left
    manager->ReleaseDownloadTask(b);
    manager->ReleaseDownloadTask(other);
    manager->Housekeeping();
    ASSERT_TRUE(manager->IsFinishedTask(a));
    ASSERT_TRUE(manager->IsFinishedTask(other));

    // Asked again, the finished task comes back at the end of the active list, with no traffic.
    const size_t requests = peer.RequestCount();
    // Requested before the finished task is asked for again, so this one takes index 0 of the
    // emptied active list and the revived task must land at index 1.
    DownloadTask* c = manager->RequestDownload(Url(base + "/file/other-first"), 0, -1);
    DownloadTask* again = manager->RequestDownload(Url(base + "/file/one.txt"), 0, -1);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->references, 1);
    EXPECT_FALSE(manager->IsFinishedTask(a));
    EXPECT_EQ(manager->ActiveIndexOf(a), manager->ActiveIndexOf(c) + 1);
    ASSERT_TRUE(Finish(c));
    // The one additional request belongs to the new URL. The revived task caused none.
    EXPECT_EQ(peer.RequestCount(), requests + 1);

    // The fresh flag passes the finished task by.
    manager->ReleaseDownloadTask(again);
    manager->Housekeeping();
    DownloadTask* fresh = manager->RequestDownload(Url(base + "/file/one.txt"), DownloadTask::kFresh, -1);
    EXPECT_NE(fresh, a);
    ASSERT_TRUE(Finish(fresh));
    EXPECT_EQ(ResultOf(fresh), "one.txt");
    manager->ReleaseDownloadTask(c);
    manager->ReleaseDownloadTask(fresh);
}

TEST_F(Downloads, HousekeepingCollectsOnlyReleasedEndedTasksBackToFront) {
    // Declared before the peer, so the flag outlives the handler that reads it on the peer's side.
    std::atomic<bool> hold{true};
    ScriptedHttpPeer peer([&](const PeerRequest& r, PeerLink& link) {
        // "/slow" is held back until the flag drops and then gets the 404 of ServeFiles, so the
        // task is first a running one and later a failed one.
        if (r.target == "/slow") Vex::Testing::WaitUntil([&] { return !hold.load(); });
        return ServeFiles(r, link);
    });
    const std::string base = peer.Base();
    DownloadTask* first = manager->RequestDownload(Url(base + "/file/1"), 0, -1);
    DownloadTask* second = manager->RequestDownload(Url(base + "/file/2"), 0, -1);
    DownloadTask* slow = manager->RequestDownload(Url(base + "/slow"), 0, -1);
    ASSERT_TRUE(Finish(first));
    ASSERT_TRUE(Finish(second));
    manager->ReleaseDownloadTask(first);
    manager->ReleaseDownloadTask(second);
    manager->ReleaseDownloadTask(slow);
    // This single pass visits slow, second, first. It skips slow because its thread still runs and
    // appends the other two in that order.
    manager->Housekeeping();
    // The running task stays active although nobody holds it.
    EXPECT_EQ(manager->ActiveIndexOf(slow), 0);
    EXPECT_EQ(manager->FinishedCount(), 2u);
    // The last active task is visited first, so it is the older finished one.
    EXPECT_EQ(manager->FinishedIndexOf(second), 0);
    EXPECT_EQ(manager->FinishedIndexOf(first), 1);
    hold = false;
    // Released, the task may be deleted by any housekeeping: wait without one.
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return slow->ThreadEnded(); }));
    // It failed (404): collected and deleted, its cache entry and file removed.
    EXPECT_EQ(manager->Cache().Lookup(Url(base + "/slow")), 0);
    manager->Housekeeping();
    EXPECT_EQ(manager->ActiveCount(), 0u);
    EXPECT_FALSE(manager->Cache().Index().HasChild(Vex::PString(DownloadCache::KeyOf(Url(base + "/slow")))));
}

TEST_F(Downloads, FreshSuccessIsDeletedWithItsCacheEntryAndCompleteEntriesServeWithoutTraffic) {
    ScriptedHttpPeer peer(ServeFiles);
    const std::string base = peer.Base();
    DownloadTask* kept = manager->RequestDownload(Url(base + "/file/kept.bin"), 0, -1);
    // Both tasks download successfully and differ only in the flag, so what housekeeping does with
    // them below depends on the flag alone.
    DownloadTask* fresh = manager->RequestDownload(Url(base + "/file/fresh.bin"), DownloadTask::kFresh, -1);
    ASSERT_TRUE(Finish(kept));
    ASSERT_TRUE(Finish(fresh));
    Vex::FilePath keptPath, freshPath;
    Vex::PString container;
    ASSERT_TRUE(kept->GetResult(keptPath, container));
    ASSERT_TRUE(fresh->GetResult(freshPath, container));
    EXPECT_EQ(keptPath.GetExtension(), "bin");
    Drop(kept);
    Drop(fresh);
    EXPECT_EQ(manager->FinishedCount(), 1u);
    // Housekeeping removed the cache entry before deleting the fresh task, and the file went with
    // it. The kept task's file has to stay, since its result points there.
    EXPECT_FALSE(Vex::FileOps::Exists(freshPath.View()));
    EXPECT_TRUE(Vex::FileOps::Exists(keptPath.View()));

    // A new manager on the same root reads the index back: the complete entry is served
    // from its file at once, and the peer is never asked.
    InstallDownloadManager(nullptr);
    // The old manager is destroyed before the next one is built. A plain assignment would
    // construct the second, and let it read the index, while the first was still alive.
    manager.reset();
    manager = std::make_unique<DownloadManager>(root.Path());
    InstallDownloadManager(manager.get());
    const size_t requests = peer.RequestCount();
    DownloadTask* cached = manager->RequestDownload(Url(base + "/file/kept.bin"), 0, -1);
    // Checked before any polling: a complete cache entry settles the task within the request
    // itself.
    EXPECT_EQ(cached->GetState(), DownloadTask::kDone);
    EXPECT_TRUE(cached->IsServed());
    ASSERT_TRUE(Finish(cached));
    EXPECT_EQ(ResultOf(cached), "kept.bin");
    EXPECT_EQ(peer.RequestCount(), requests);
    manager->ReleaseDownloadTask(cached);

    // Clearing the process-wide cache deletes the files and leaves an empty index.
    ClearDownloadCache();
    EXPECT_EQ(manager->Cache().Index().GetChildCount(), 0u);
    EXPECT_FALSE(Vex::FileOps::Exists(keptPath.View()));
}

TEST_F(Downloads, AFailedTaskIsWaitedForUntilHousekeepingClearsIt) {
    ScriptedHttpPeer peer(ServeFiles);
    const UrlParts url = Url(peer.Base() + "/missing");
    DownloadTask* failed = manager->RequestDownload(url, 0, -1);
    ASSERT_TRUE(Finish(failed));
    EXPECT_EQ(failed->GetState(), DownloadTask::kFailed);
    EXPECT_EQ(failed->GetError(), 4);  // the 404's status
    // Still held, so housekeeping cannot clear it: a retry limit of 0 gives up after one wait.
    const int64_t start = Vex::Time::Ms();
    // The failed task is still held, so the housekeeping inside the request cannot collect it. On
    // the main thread one pass costs only the 50 ms delay, which is the lower bound checked next.
    EXPECT_EQ(manager->RequestDownload(url, 0, 0), nullptr);
    EXPECT_GE(Vex::Time::Ms() - start, 50);
    // A limit of 1 allows two passes, with attempts at 0 and 1, before the third finds 2 > 1 and
    // returns null.
    EXPECT_EQ(manager->RequestDownload(url, 0, 1), nullptr);
    // Released, the waiting request (on the main thread) runs housekeeping itself.
    manager->ReleaseDownloadTask(failed);
    // The first pass finds the failed task and its housekeeping deletes it. The second finds
    // nothing for the URL and creates a new task.
    DownloadTask* next = manager->RequestDownload(url, 0, -1);
    ASSERT_NE(next, nullptr);
    // Only the new task is active, so the failed one was removed and not merely passed over.
    EXPECT_EQ(manager->ActiveCount(), 1u);
    ASSERT_TRUE(Finish(next));
    manager->ReleaseDownloadTask(next);

    // From another thread the request sleeps between attempts until the main thread collects.
    DownloadTask* fromThread = nullptr;
    // This task has also failed by now and is released but not yet collected, so the requester
    // finds it and has to wait.
    std::thread requester([&] { fromThread = manager->RequestDownload(url, 0, -1); });
    // Gives the requester time to enter its wait. With no retry limit, one housekeeping call from
    // here is enough whenever it comes.
    Vex::Time::Delay(150);
    manager->Housekeeping();
    // The join must come before the result is read, because the other thread writes the variable.
    requester.join();
    ASSERT_NE(fromThread, nullptr);
    EXPECT_NE(fromThread, next);
    ASSERT_TRUE(Finish(fromThread));
    manager->ReleaseDownloadTask(fromThread);

    // The flag is tested before either list is searched, so even a URL that was never requested is
    // refused.
    manager->SetShuttingDown();
    EXPECT_EQ(manager->RequestDownload(Url(peer.Base() + "/file/x"), 0, -1), nullptr);
}

TEST_F(Downloads, TheHundredAndFirstFinishedTaskPushesOutTheOldest) {
    std::vector<DownloadTask*> tasks;
    for (int i = 0; i < 101; ++i) {
        // The file needs some content, because an empty cache file makes the task fail and a
        // failed task never reaches the finished list.
        WriteFile("cache/item" + std::to_string(i) + ".dat", "x");
        tasks.push_back(manager->RequestDownload(Url("file://korval/cache/item" + std::to_string(i) + ".dat"), 0, -1));
        ASSERT_EQ(tasks.back()->GetState(), DownloadTask::kDone);
    }
    for (DownloadTask* task : tasks) ASSERT_TRUE(Finish(task));
    for (DownloadTask* task : tasks) manager->ReleaseDownloadTask(task);
    // Index 100 is appended first and index 0 last, which makes 101 entries. The front one, index
    // 100, is then deleted, leaving index 99 as the oldest. The test must not touch the pointer at
    // index 100 again.
    manager->Housekeeping();
    EXPECT_EQ(manager->FinishedCount(), 100u);
    // Visited back to front, the first task was appended last; the last one went out.
    EXPECT_TRUE(manager->IsFinishedTask(tasks[0]));
    EXPECT_TRUE(manager->IsFinishedTask(tasks[99]));
    EXPECT_EQ(manager->FinishedIndexOf(tasks[99]), 0);
}

TEST_F(Downloads, LocalFileUrls) {
    WriteFile("cache/a/b.jpg", "jpeg");
    WriteFile("cache/empty.jpg", "");
    // Lies beside the cache folder, so the cases with ".." would reach it if a path could climb
    // out of the cache.
    WriteFile("outside.txt", "secret");
    // In these cases error 4 stands for a cache path that yields no usable file, and error 2 for a
    // URL that is not a cache path at all: a foreign host, or another folder with no resolver set.
    struct Case {
        const char* url;
        int32_t state;
        int error;
    } cases[] = {
        {"file://korval/cache/a/b.jpg", DownloadTask::kDone, 0},
        {"file://KORVAL/CACHE/a/b.jpg", DownloadTask::kDone, 0},
        {"file://korval/cache/empty.jpg", DownloadTask::kFailed, 4},
        {"file://korval/cache/none.jpg", DownloadTask::kFailed, 4},
        {"file://elsewhere/cache/a/b.jpg", DownloadTask::kFailed, 2},
        {"file://korval/cache/../outside.txt", DownloadTask::kFailed, 4},
        {"file://korval/cache/a/../../outside.txt", DownloadTask::kFailed, 4},
        {"file://korval/cache//a/b.jpg", DownloadTask::kFailed, 4},
        {"file://korval/cache/a\\b.jpg", DownloadTask::kFailed, 4},
        {"file://korval/other/a.jpg", DownloadTask::kFailed, 2},  // no resolver
    };
    for (const Case& c : cases) {
        DownloadTask* task = manager->RequestDownload(Url(c.url), 0, -1);
        ASSERT_NE(task, nullptr) << c.url;
        EXPECT_EQ(task->GetState(), c.state) << c.url;  // decided before the call returns
        ASSERT_TRUE(Finish(task));
        EXPECT_EQ(task->GetError(), c.error) << c.url;
        if (c.state == DownloadTask::kDone) {
            EXPECT_EQ(ResultOf(task), "jpeg");
        }
        manager->ReleaseDownloadTask(task);
    }
    // The resolver serves the other paths, inside a container when it names one.
    manager->SetLocalPathResolver([](const UrlParts& url, Vex::PString& container, Vex::FilePath& path) {
        container = Vex::PString();
        path = Vex::FilePath(std::string(static_cast<const char*>(std::getenv("KORVAL_TEST_RESOLVED"))) + url.path);
        return true;
    });
    // Must be set before the request below, because the resolver reads it when the task is set up.
    setenv("KORVAL_TEST_RESOLVED", root.Path().c_str(), 1);
    // The file that could not be reached through the cache path is served here, because the
    // resolver names it directly.
    DownloadTask* resolved = manager->RequestDownload(Url("file://korval/outside.txt"), 0, -1);
    ASSERT_TRUE(Finish(resolved));
    EXPECT_EQ(ResultOf(resolved), "secret");
    manager->ReleaseDownloadTask(resolved);
}

TEST_F(Downloads, ConnectionsArePooledOnlyAfterSuccessAndReused) {
    ScriptedHttpPeer peer(ServeFiles);
    const std::string base = peer.Base();
    DownloadTask* a = manager->RequestDownload(Url(base + "/file/a"), 0, -1);
    ASSERT_TRUE(Finish(a));
    EXPECT_EQ(manager->HttpPoolCount(), 1u);
    // The task's server is the same once the path is stripped, so it takes the connection left by
    // the first task.
    DownloadTask* b = manager->RequestDownload(Url(base + "/file/b"), 0, -1);
    ASSERT_TRUE(Finish(b));
    EXPECT_EQ(ResultOf(b), "b");
    EXPECT_EQ(peer.Connections(), 1);  // the pooled connection served both
    // This task takes the one pooled connection out of the pool. After the 404 it is not given
    // back, which leaves the pool empty.
    DownloadTask* missing = manager->RequestDownload(Url(base + "/missing"), 0, -1);
    ASSERT_TRUE(Finish(missing));
    EXPECT_EQ(manager->HttpPoolCount(), 0u);  // a failed transfer's connection is deleted
    for (DownloadTask* t : {a, b, missing}) manager->ReleaseDownloadTask(t);

    // A full pool without the task's server loses its oldest connection to a new one.
    std::vector<HTTPConnection*> pooled;
    // These connections were never opened. They only need a server URL, and none of the ten equals
    // the peer's.
    for (int i = 0; i < DownloadManager::kHttpPoolSize; ++i) {
        auto* c = new HTTPConnection;
        ParseUrl(("http://host" + std::to_string(i)).c_str(), c->url);
        pooled.push_back(c);
        manager->PoolHttpConnection(c);
    }
    // The task was released above but no housekeeping has run since, so it still exists and can
    // supply its current URL.
    HTTPConnection* made = manager->GetKeepAliveHttpConnection(*a);
    // Ten minus the oldest, which was deleted to make room. The new connection belongs to the
    // caller and is not counted until someone pools it.
    EXPECT_EQ(manager->HttpPoolCount(), 9u);
    EXPECT_STREQ(made->url.host, "127.0.0.1");
    EXPECT_EQ(made->url.path[0], '\0');
    delete made;
}

TEST_F(Downloads, RedirectsOnTheSameServerUseTheConnectionElsewhereANewTaskFile) {
    // A second peer has another port and so counts as another server, although the host is the
    // same.
    ScriptedHttpPeer target(ServeFiles);
    const std::string elsewhere = target.Base() + "/file/there";
    ScriptedHttpPeer peer([&](const PeerRequest& r, PeerLink& link) {
        if (r.target == "/here") return link.Send(HttpReply("302 Found", "moved", "Location: /file/moved\r\n"));
        if (r.target == "/away") return link.Send(HttpReply("302 Found", "moved", "Location: " + elsewhere + "\r\n"));
        if (r.target == "/twice") return link.Send(HttpReply("302 Found", "moved", "Location: /here\r\n"));
        return ServeFiles(r, link);
    });
    DownloadTask* here = manager->RequestDownload(Url(peer.Base() + "/here"), 0, -1);
    ASSERT_TRUE(Finish(here));
    EXPECT_EQ(ResultOf(here), "moved");
    DownloadTask* twice = manager->RequestDownload(Url(peer.Base() + "/twice"), 0, -1);
    ASSERT_TRUE(Finish(twice));
    EXPECT_EQ(ResultOf(twice), "moved");
    // The path is "/twice" to "/here" to "/file/moved", which makes two redirects.
    EXPECT_EQ(twice->RedirectCount(), 2);
    // The first task pooled its connection, the second took it over, and every redirect so far
    // stayed on that server.
    EXPECT_EQ(peer.Connections(), 1);

    DownloadTask* away = manager->RequestDownload(Url(peer.Base() + "/away"), 0, -1);
    ASSERT_TRUE(Finish(away));
    EXPECT_EQ(ResultOf(away), "there");
    // The current URL follows the redirect, while the requested URL stays the identity by which
    // requests find the task.
    EXPECT_STREQ(away->GetCurrentUrl().path, "/file/there");
    Vex::FilePath path;
    Vex::PString container;
    ASSERT_TRUE(away->GetResult(path, container));
    // The redirect target was registered complete under its own URL.
    Vex::FilePath cached;
    int32_t state = 0;
    ASSERT_TRUE(manager->Cache().FindAndTouch(Url(elsewhere), cached, state));
    EXPECT_EQ(Vex::FilePath(cached).ReplaceBackSlashes().Text(), Vex::FilePath(path).ReplaceBackSlashes().Text());
    EXPECT_EQ(state, 3);
    // One request served both the task and the cache entry of the redirect target, so the file was
    // not fetched a second time for that entry.
    EXPECT_EQ(target.RequestCount(), 1u);
    for (DownloadTask* t : {here, twice, away}) manager->ReleaseDownloadTask(t);
}

TEST_F(Downloads, RedirectsAreBoundedAndLeadOnlyToNetworkSchemes) {
    WriteFile("cache/local.txt", "local file");
    // "/hop/N" sends the client to the other peer's "/hop/N-1"; "/hop/0" to "/file/end".
    std::atomic<uint16_t> ports[2] = {{0}, {0}};
    auto hops = [&](int self) {
        // The index is captured by value because the parameter is gone once the outer lambda
        // returns. The other captures refer to locals of the test.
        return [&, self](const PeerRequest& r, PeerLink& link) {
            if (r.target.rfind("/hop/", 0) == 0) {
                const int n = std::stoi(r.target.substr(5));
                // From "/hop/9" the numbers 9 down to 0 each cause one redirect, ten in all,
                // before "/file/end" is served. "/hop/10" causes one more.
                const std::string next = n == 0 ? "/file/end" : "/hop/" + std::to_string(n - 1);
                const std::string where = "http://127.0.0.1:" + std::to_string(ports[1 - self].load()) + next;
                return link.Send(HttpReply("302 Found", "hop", "Location: " + where + "\r\n"));
            }
            if (r.target == "/self") return link.Send(HttpReply("302 Found", "again", "Location: /self\r\n"));
            if (r.target == "/local") return link.Send(HttpReply("302 Found", "x", "Location: file://korval/cache/local.txt\r\n"));
            if (r.target == "/login") return link.Send(HttpReply("302 Found", "x", "Location: onlogin://\r\n"));
            return ServeFiles(r, link);
        };
    };
    ScriptedHttpPeer a(hops(0)), b(hops(1));
    ports[0] = a.Port();
    ports[1] = b.Port();
    struct Case {
        std::string path;
        int32_t state;
        int redirects;
    } cases[] = {
        {"/hop/9", DownloadTask::kDone, 10},     // ten redirects elsewhere, each nested
        {"/hop/10", DownloadTask::kFailed, 11},  // the eleventh fails the task
        {"/self", DownloadTask::kFailed, 11},    // also on one connection
        {"/local", DownloadTask::kFailed, 1},    // a local file is never served by a redirect
        {"/login", DownloadTask::kFailed, 1},    // nor does a redirect start a login
    };
    for (const Case& c : cases) {
        DownloadTask* task = manager->RequestDownload(Url(a.Base() + c.path), 0, -1);
        ASSERT_TRUE(Finish(task)) << c.path;
        EXPECT_EQ(task->GetState(), c.state) << c.path;
        // The redirect that fails the task is counted too, so the limit of ten shows up as 11 and
        // a forbidden scheme as 1.
        EXPECT_EQ(task->RedirectCount(), c.redirects) << c.path;
        if (c.state == DownloadTask::kDone) {
            EXPECT_EQ(ResultOf(task), "end");
        } else {
            EXPECT_EQ(task->GetError(), 2) << c.path;
        }
        // Every task has ended, so each is moved or deleted at once, which is why the active list
        // is empty after the loop.
        Drop(task);
    }
    EXPECT_EQ(manager->ActiveCount(), 0u);
}

TEST_F(Downloads, RedirectingTasksShareTheSlotsWithoutDeadlock) {
    // More tasks than HTTP slots, each redirected to another server that holds its answer a
    // little: every task ends, and no more than ten fetch at once.
    ScriptedHttpPeer target([](const PeerRequest& r, PeerLink& link) {
        // The delay keeps transfers open long enough to overlap, so that a missing limit would
        // show in the count of open connections.
        Vex::Time::Delay(60);
        return ServeFiles(r, link);
    });
    const std::string where = target.Base();
    ScriptedHttpPeer peer([&](const PeerRequest& r, PeerLink& link) {
        // The target begins with a slash, so "/t3" leads to "/file/t3" and the body is "t3". Each
        // task can then be matched with its own answer.
        return link.Send(HttpReply("302 Found", "x", "Location: " + where + "/file" + r.target + "\r\n"));
    });
    std::vector<DownloadTask*> tasks;
    // Sixteen tasks compete for ten slots, so some must wait. If a redirecting task kept its slot
    // while waiting for another, they could block each other for good.
    for (int i = 0; i < 16; ++i) tasks.push_back(manager->RequestDownload(Url(peer.Base() + "/t" + std::to_string(i)), 0, -1));
    for (DownloadTask* task : tasks) ASSERT_TRUE(Finish(task));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(tasks[i]->GetState(), DownloadTask::kDone);
        EXPECT_EQ(ResultOf(tasks[i]), "t" + std::to_string(i));
        manager->ReleaseDownloadTask(tasks[i]);
    }
    EXPECT_LE(target.MostOpenAtOnce(), DownloadManager::kHttpSlots);
    // Every slot came back.
    for (int i = 0; i < DownloadManager::kHttpSlots; ++i) EXPECT_TRUE(manager->HttpSemaphore().Wait(0));
    // Ten waits without a timeout succeeded above and the eleventh must fail, so no slot was lost
    // and none was released twice.
    EXPECT_FALSE(manager->HttpSemaphore().Wait(0));
    // Puts back the slots taken by the check, leaving the semaphore as it was.
    manager->HttpSemaphore().Release(DownloadManager::kHttpSlots);
}

TEST_F(Downloads, CancelFromAnotherThreadEndsABlockedTransfer) {
    std::atomic<bool> release{false};
    ScriptedHttpPeer peer([&](const PeerRequest&, PeerLink& link) {
        // Announces 1000000 bytes but sends only the 11 of "first bytes", so the client stays
        // blocked waiting for the rest.
        link.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nfirst bytes");
        // Keeps the link open until the test is done, so that the cancel ends the transfer and not
        // a closed connection.
        Vex::Testing::WaitUntil([&] { return release.load(); });
        return false;
    });
    DownloadTask* task = manager->RequestDownload(Url(peer.Base() + "/big.bin"), 0, -1);
    ASSERT_TRUE(Vex::Testing::WaitUntil([&] { return peer.RequestCount() == 1; }));
    // The request has arrived, and this pause gives the task time to read the first bytes and
    // block in the middle of the body.
    Vex::Time::Delay(50);
    EXPECT_FALSE(task->IsFinished());
    std::thread canceller([&] { task->Cancel(); });
    canceller.join();
    // The clock starts after Cancel has returned, so only the time the task's thread needs to
    // notice it is measured.
    const int64_t start = Vex::Time::Ms();
    ASSERT_TRUE(Finish(task));
    EXPECT_LT(Vex::Time::Ms() - start, 3000);
    release = true;
    EXPECT_EQ(task->GetState(), DownloadTask::kFailed);
    EXPECT_EQ(task->GetError(), 5);
    // A connection cut off in the middle of a body still has bytes owed to it and cannot serve
    // another request, so it must not be pooled.
    EXPECT_EQ(manager->HttpPoolCount(), 0u);
    Drop(task);
    EXPECT_EQ(manager->ActiveCount(), 0u);
}

TEST_F(Downloads, HttpsToAHostOtherThanTheServiceFailsWithoutConnecting) {
    ScriptedHttpPeer peer(ServeFiles);
    // The URL names a peer that is really listening, so zero connections shows the task was
    // refused before connecting and not by a failed handshake.
    DownloadTask* task = manager->RequestDownload(Url("https://127.0.0.1:" + std::to_string(peer.Port()) + "/file/x"), 0, -1);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task->GetError(), 2);
    EXPECT_EQ(peer.Connections(), 0);
    manager->ReleaseDownloadTask(task);
}

} // namespace

namespace {

// The letters repeat every 26 bytes, so a resume at the wrong offset shows in the content.
// Position 1200 holds 'e', since 1200 % 26 is 4, while a restart from the beginning would put 'a'
// there.
std::string Pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST_F(Downloads, ABrokenFtpDownloadKeepsItsPartAndResumesFromItsSize) {
    const std::string content = Pattern(5000);
    loopback::ScriptedFtpServer ftp({{"/pub/asset.cdp", content}});
    const UrlParts url = Url("ftp://user:pw@127.0.0.1:" + std::to_string(ftp.Port()) + "/pub/asset.cdp");
    // The server breaks off 1200 bytes into the 5000, which leaves a partial file to resume.
    ftp.BreakAfter(1200);
    DownloadTask* broken = manager->RequestDownload(url, 0, -1);
    ASSERT_TRUE(Finish(broken));
    EXPECT_EQ(broken->GetState(), DownloadTask::kFailed);
    // For another scheme this call would also remove the cache entry. For ftp it deletes only the
    // task.
    Drop(broken);
    // Housekeeping kept the entry and the partial file of the ftp URL.
    EXPECT_EQ(manager->Cache().Lookup(url), 1200);

    // The largest possible position means the next transfer is never broken off.
    ftp.BreakAfter(std::string::npos);
    DownloadTask* resumed = manager->RequestDownload(url, 0, -1);
    ASSERT_TRUE(Finish(resumed));
    EXPECT_EQ(resumed->GetState(), DownloadTask::kDone);
    EXPECT_EQ(ResultOf(resumed), content);
    const std::vector<std::string> commands = ftp.Commands();
    // The size of the partial file is sent as the restart position, so only the remaining 3800
    // bytes are transferred.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "rest 1200"), commands.end());
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "user user"), 2);  // a failed one is not pooled

    // Done, the connection waits in the pool and serves the next task after its probe.
    EXPECT_EQ(manager->FtpPoolCount(), 1u);
    Drop(resumed);
    // The successful task is in the finished list now. Without the fresh flag it would be returned
    // again and the server would not be asked.
    DownloadTask* again = manager->RequestDownload(url, DownloadTask::kFresh, -1);
    ASSERT_TRUE(Finish(again));
    EXPECT_EQ(ResultOf(again), content);
    // One connection for the broken download and one for the resumed one. The third task used the
    // pooled connection.
    EXPECT_EQ(ftp.Connections(), 2);
    const std::vector<std::string> all = ftp.Commands();
    // Only taking a connection from the pool probes it, and that happened once.
    EXPECT_EQ(std::count(all.begin(), all.end(), "PWD"), 1) << ::testing::PrintToString(all);
    manager->ReleaseDownloadTask(again);
    // The server is a local of this test and is destroyed before TearDown runs, so the pooled
    // connection has to be closed here.
    CloseManager();  // its pooled connection ends the server's session
}

TEST_F(Downloads, ARefusedFtpLoginIsErrorThree) {
    loopback::ScriptedFtpServer ftp(std::map<std::string, std::string>{{"/f", "x"}});
    ftp.RefuseLogin(true);
    DownloadTask* task = manager->RequestDownload(Url("ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/f"), 0, -1);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task->GetError(), 3);
    // A connection without a completed login must not be pooled, since a later task would take it
    // as ready for use.
    EXPECT_EQ(manager->FtpPoolCount(), 0u);
    manager->ReleaseDownloadTask(task);
}

} // namespace

namespace {

TEST_F(Downloads, ThroughAnHttpProxyTheRequestNamesTheWholeUrl) {
    ScriptedHttpPeer proxy([](const PeerRequest& r, PeerLink& link) { return link.Send(HttpReply("200 OK", "via " + r.target)); });
    manager->SetHttpProxy("127.0.0.1", proxy.Port());
    // The ".invalid" domain is reserved and never resolves, so an answer can only have come
    // through the proxy.
    DownloadTask* task = manager->RequestDownload(Url("http://files.invalid:8080/file/a.txt"), 0, -1);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(ResultOf(task), "via http://files.invalid:8080/file/a.txt");
    ASSERT_EQ(proxy.RequestCount(), 1u);
    // The Host header names the server of the URL with its port, not the proxy.
    EXPECT_NE(proxy.Requests()[0].head.find("\r\nHost: files.invalid:8080\r\n"), std::string::npos);
    manager->ReleaseDownloadTask(task);

    // A proxy that cannot be reached is error 1, for downloads and for the login.
    manager->SetHttpProxy("127.0.0.1", loopback::UnusedPort());
    // Uses another path than before, so that neither the earlier task nor its cache entry can
    // answer without the proxy.
    DownloadTask* unreachable = manager->RequestDownload(Url("http://files.invalid/file/b.txt"), 0, -1);
    ASSERT_TRUE(Finish(unreachable));
    EXPECT_EQ(unreachable->GetError(), 1);
    // The service host is unresolvable as well, so the login cannot reach a real server even if it
    // went around the proxy.
    SetServiceHosts(ServiceHosts{"service.invalid", ""});
    DownloadTask* login = manager->RequestDownload(Url("onlogin://"), DownloadTask::kFresh, -1);
    ASSERT_TRUE(Finish(login));
    EXPECT_EQ(login->GetError(), 1);
    // The service hosts are process-wide and outlive the fixture, so they are set back for the
    // tests that follow.
    SetServiceHosts(ServiceHosts());
    manager->ReleaseDownloadTask(unreachable);
    manager->ReleaseDownloadTask(login);
}

} // namespace
