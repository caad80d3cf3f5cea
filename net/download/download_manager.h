#pragma once
// The process-wide owner of all downloads: hands out download tasks for URLs, shares a task
// among the requesters of the same URL, keeps finished tasks for reuse, pools idle FTP and
// kept-alive HTTP connections, stores cookies per host and holds the download cache.
//
// Nothing in the program creates the manager: the process-wide pointer stays null and every
// user finds it absent. Tests create one and install it. Its cache folder is
// <content root>/cache/downloads; "file://korval/cache/..." URLs are taken from
// <content root>/cache.
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "net/download/download_cache.h"
#include "net/http/http_cookie_jar.h"
#include "net/url/url_parts.h"
#include "vex/base/path.h"
#include "vex/base/pstring.h"
#include "vex/base/sync.h"

class DownloadTask;
class FTPConnection;
class HTTPConnection;

// Resolves a "file" URL that is not a cache path into a container name and a local path.
using LocalPathResolver = bool (*)(const UrlParts& url, Vex::PString& container, Vex::FilePath& path);

class DownloadManager {
public:
    static constexpr int kMaxFinished = 100;
    static constexpr int kHttpPoolSize = 10;
    static constexpr int kFtpPoolSize = 5;
    static constexpr int kHttpSlots = 10;
    static constexpr int kFtpSlots = 5;

    explicit DownloadManager(const std::string& contentRoot);
    // Sets shutting down, cancels every task and waits for their threads, then deletes the
    // tasks and pooled connections.
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // The task for a URL with one reference for the caller, or null. Flags: 1 not cached,
    // 2 fresh. Retries: how often to wait for a failed or cancelled task of the URL to be
    // cleared away, -1 without limit.
    DownloadTask* RequestDownload(const UrlParts& url, int32_t flags, int32_t retries);
    void ReleaseDownloadTask(DownloadTask* task);
    // Collects finished tasks; main thread only.
    void Housekeeping();
    // On the main thread Housekeeping, elsewhere a 100 ms sleep.
    void Poll();

    void SaveHostCookies(const HTTPConnection& connection);
    bool LoadHostCookies(HTTPConnection& connection);
    HTTPConnection* GetKeepAliveHttpConnection(const DownloadTask& task);
    // The pools, filled by the tasks when they give a connection back.
    void PoolHttpConnection(HTTPConnection* connection);
    void PoolFtpConnection(FTPConnection* connection);
    // Takes a live pooled FTP connection for the host and port, or null (see the task).
    FTPConnection* TakePooledFtpConnection(const char* host, uint16_t port);

    // Settings made by whoever creates the manager.
    void SetHttpProxy(const char* host, uint16_t port);
    void SetFtpProxy(const char* host, uint16_t port);
    void SetLocalPathResolver(LocalPathResolver resolver) { resolver_ = resolver; }
    void SetScreenWidth(int32_t width) { screenWidth_.store(width); }
    void SetShuttingDown() { shuttingDown_.store(true); }

    std::string HttpProxyHost() const;
    uint16_t HttpProxyPort() const { return httpProxyPort_.load(); }
    std::string FtpProxyHost() const;
    uint16_t FtpProxyPort() const { return ftpProxyPort_.load(); }
    LocalPathResolver GetLocalPathResolver() const { return resolver_; }
    int32_t ScreenWidth() const { return screenWidth_.load(); }
    bool IsShuttingDown() const { return shuttingDown_.load(); }

    // The community logged-in flag.
    bool IsLoggedIn() const { return loggedIn_.load(std::memory_order_acquire); }
    void SetLoggedIn(bool value) { loggedIn_.store(value, std::memory_order_release); }

    Vex::CriticalSection& Lock() { return lock_; }
    DownloadCache& Cache() { return cache_; }
    const std::string& ContentRoot() const { return contentRoot_; }
    Vex::Semaphore& HttpSemaphore() { return httpSlots_; }
    Vex::Semaphore& FtpSemaphore() { return ftpSlots_; }

    // Inspection for tests, under the lock.
    size_t ActiveCount();
    size_t FinishedCount();
    size_t HttpPoolCount();
    size_t FtpPoolCount();
    bool IsFinishedTask(const DownloadTask* task);
    // The index of the task in the finished list (oldest first), -1 when not there.
    int FinishedIndexOf(const DownloadTask* task);
    // The index of the task in the active list, -1 when not there.
    int ActiveIndexOf(const DownloadTask* task);

private:
    mutable Vex::CriticalSection lock_;
    std::vector<DownloadTask*> active_;
    std::vector<HTTPCookieJar> cookies_;
    std::string httpProxyHost_;
    std::atomic<uint16_t> httpProxyPort_{0};
    std::string ftpProxyHost_;
    std::atomic<uint16_t> ftpProxyPort_{0};
    std::atomic<bool> shuttingDown_{false};
    std::deque<DownloadTask*> finished_;
    std::string contentRoot_;
    DownloadCache cache_;
    std::deque<FTPConnection*> ftpPool_;
    std::deque<HTTPConnection*> httpPool_;
    Vex::Semaphore httpSlots_{kHttpSlots, kHttpSlots};
    Vex::Semaphore ftpSlots_{kFtpSlots, kFtpSlots};
    std::atomic<int32_t> screenWidth_{0};
    LocalPathResolver resolver_ = nullptr;
    std::atomic<bool> loggedIn_{false};
};

// The process-wide manager: null unless one has been installed.
DownloadManager* GetDownloadManager();
void InstallDownloadManager(DownloadManager* manager);

// The process-wide forms, doing nothing (or null) without a manager.
DownloadTask* RequestDownload(const UrlParts& url, int32_t flags, int32_t retries);
void ReleaseDownloadTask(DownloadTask* task);
