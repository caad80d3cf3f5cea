/*
 * Hands out reference-counted download tasks by URL and keeps them in two lists. A request takes a
 * matching finished task unless the fresh flag is set, else joins a live active task of the URL,
 * else creates one. Until destruction only Housekeeping takes tasks out of the active list, so
 * callers must release their tasks and the main thread must keep calling it. The lists, both
 * connection pools, the cookie jars and the proxy host names share one lock, and the destructor
 * lets go of it while it deletes tasks.
 */
#include "net/download/download_manager.h"

#include <algorithm>
#include <atomic>

#include "core/threads/thread_role.h"
#include "net/download/download_task.h"
#include "net/ftp/ftp_connection.h"
#include "net/http/http_connection.h"
#include "net/transport/tcp_transport.h"
#include "vex/base/ascii.h"
#include "vex/base/time.h"

namespace {

// Does not own the manager: whoever installs one installs null before destroying it. The release
// store and acquire load make a thread that sees the pointer also see everything the constructor
// wrote.
std::atomic<DownloadManager*> g_manager{nullptr};

// A URL without a scheme counts as "http", so it never matches "ftp" or "onlogin".
bool SchemeIs(const UrlParts& url, const char* scheme) {
    const char* own = url.scheme[0] ? url.scheme : "http";
    return Vex::AsciiEqualsNoCase(own, scheme);
}

} // namespace

DownloadManager* GetDownloadManager() { return g_manager.load(std::memory_order_acquire); }
void InstallDownloadManager(DownloadManager* manager) { g_manager.store(manager, std::memory_order_release); }

DownloadTask* RequestDownload(const UrlParts& url, int32_t flags, int32_t retries) {
    DownloadManager* manager = GetDownloadManager();
    return manager ? manager->RequestDownload(url, flags, retries) : nullptr;
}

void ReleaseDownloadTask(DownloadTask* task) {
    DownloadManager* manager = GetDownloadManager();
    if (manager && task) manager->ReleaseDownloadTask(task);
}

void ClearDownloadCache() {
    if (DownloadManager* manager = GetDownloadManager()) manager->Cache().Clear();
}

DownloadManager::DownloadManager(const std::string& contentRoot)
    : contentRoot_(contentRoot), cache_(contentRoot + "/cache/downloads", lock_) {
    cache_.LoadIndex();
}

DownloadManager::~DownloadManager() {
    // Set before the lists are emptied, so that a request still waiting in its loop gives up
    // instead of adding a task nobody would delete.
    shuttingDown_.store(true);
    std::vector<DownloadTask*> tasks;
    {
        Vex::SingleLock hold(lock_);
        tasks = active_;
        tasks.insert(tasks.end(), finished_.begin(), finished_.end());
        active_.clear();
        finished_.clear();
    }
    // Cancelling all tasks before deleting the first lets their threads wind down together instead
    // of one after another.
    for (DownloadTask* task : tasks) task->Cancel();
    // Task threads may still take the lock to give their connection back.
    for (DownloadTask* task : tasks) delete task;
    // The pools are emptied last because a task thread can still add its connection until its task
    // is gone.
    Vex::SingleLock hold(lock_);
    for (HTTPConnection* c : httpPool_) delete c;
    for (FTPConnection* c : ftpPool_) delete c;
    httpPool_.clear();
    ftpPool_.clear();
}

DownloadTask* DownloadManager::RequestDownload(const UrlParts& url, int32_t flags, int32_t retries) {
    Vex::SingleLock hold(lock_);
    int32_t attempts = 0;
    for (;;) {
        if (shuttingDown_.load()) return nullptr;
        // With a limit of 0 the first pass compares 0 > 0 and goes on to one wait. The second
        // compares 1 > 0 and returns null.
        if (retries != -1 && attempts > retries) return nullptr;
        // The fresh flag only skips the finished list. A fresh request still joins a running task
        // of the same URL.
        if ((flags & DownloadTask::kFresh) == 0) {
            for (auto it = finished_.begin(); it != finished_.end(); ++it) {
                DownloadTask* task = *it;
                if (!UrlPartsEqual(task->GetRequestedUrl(), url)) continue;
                finished_.erase(it);
                active_.push_back(task);
                ++task->references;
                return task;
            }
        }
        DownloadTask* found = nullptr;
        for (DownloadTask* task : active_) {
            if (UrlPartsEqual(task->GetRequestedUrl(), url)) {
                found = task;
                break;
            }
        }
        if (!found) break;
        if (!found->IsCancelled() && found->GetState() != DownloadTask::kFailed) {
            ++found->references;
            return found;
        }
        // A failed or cancelled task of the URL must be cleared away first.
        hold.Unlock();
        // The lock is free here, since Housekeeping on the main thread needs it to clear the task
        // this caller waits for.
        if (ThreadRole::OnMainThread()) {
            Housekeeping();
        } else {
            Vex::Time::Delay(100);
        }
        hold.Lock();
        ++attempts;
        Vex::Time::Delay(50);
        if (shuttingDown_.load()) return nullptr;
    }
    // Created and listed under the same lock as the search above, so two simultaneous requests for
    // one URL cannot both create a task.
    DownloadTask* task = new DownloadTask(*this, url, ACSChunkRef(), flags);
    active_.push_back(task);
    return task;
}

void DownloadManager::ReleaseDownloadTask(DownloadTask* task) {
    if (!task) return;
    Vex::SingleLock hold(lock_);
    if (task->references > 0) --task->references;
    // Other tasks run on without a holder so their result can be reused, but a login is cancelled
    // when its last holder leaves. Deletion is left to Housekeeping.
    if (task->references == 0 && SchemeIs(task->GetRequestedUrl(), "onlogin")) task->Cancel();
}

void DownloadManager::Housekeeping() {
    Vex::SingleLock hold(lock_);
    // Walking backwards, an erase shifts only entries already visited. It also reverses the order:
    // active tasks A, B are appended to the finished list as B, A.
    for (size_t i = active_.size(); i-- > 0;) {
        DownloadTask* task = active_[i];
        if (task->references > 0 || !task->ThreadEnded()) continue;
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
        Vex::FilePath path;
        Vex::PString container;
        // Only a successful task without the fresh flag is kept for reuse. A fresh or failed one
        // falls through to deletion.
        if (task->GetResult(path, container) && (task->GetFlags() & DownloadTask::kFresh) == 0) {
            finished_.push_back(task);
            continue;
        }
        // A failed ftp download keeps its partial file and entry for a later resume.
        if (!SchemeIs(task->GetRequestedUrl(), "ftp")) {
            cache_.Remove(task->GetRequestedUrl());
            const UrlParts current = task->GetCurrentUrl();
            // A redirected task registered its last URL as well.
            if (!UrlPartsEqual(current, task->GetRequestedUrl()) && !SchemeIs(current, "ftp")) cache_.Remove(current);
        }
        task->Cancel();
        delete task;
    }
    if (finished_.size() > static_cast<size_t>(kMaxFinished)) {
        DownloadTask* oldest = finished_.front();
        finished_.pop_front();
        const int32_t state = oldest->GetState();
        if (state != DownloadTask::kSettingUp && state != DownloadTask::kDone && state != DownloadTask::kFailed)
            oldest->Cancel();
        while (!oldest->ThreadEnded()) Vex::Time::Delay(20);
        delete oldest;
    }
}

void DownloadManager::Poll() {
    if (ThreadRole::OnMainThread()) {
        Housekeeping();
    } else {
        Vex::Time::Delay(100);
    }
}

// There is one jar per host name, whatever the port or scheme. A later save for the same host
// overwrites its jar.
void DownloadManager::SaveHostCookies(const HTTPConnection& connection) {
    Vex::SingleLock hold(lock_);
    for (HTTPCookieJar& jar : cookies_) {
        if (Vex::AsciiEqualsNoCase(jar.url.host, connection.url.host)) {
            HTTPCookieJar::Assign(connection, jar);
            return;
        }
    }
    HTTPCookieJar copy;
    copy.Clear();
    HTTPCookieJar::Assign(connection, copy);
    cookies_.push_back(copy);
}

bool DownloadManager::LoadHostCookies(HTTPConnection& connection) {
    Vex::SingleLock hold(lock_);
    for (const HTTPCookieJar& jar : cookies_) {
        if (Vex::AsciiEqualsNoCase(jar.url.host, connection.url.host)) {
            HTTPCookieJar::Assign(jar, connection);
            return true;
        }
    }
    return false;
}

// The caller owns the returned connection. A pooled one leaves the list before it is probed, so no
// two tasks can hold it, and a dead one is replaced by a new connection.
HTTPConnection* DownloadManager::GetKeepAliveHttpConnection(const DownloadTask& task) {
    const UrlParts server = UrlWithoutPath(task.GetCurrentUrl());
    {
        Vex::SingleLock hold(lock_);
        bool matched = false;
        for (auto it = httpPool_.begin(); it != httpPool_.end(); ++it) {
            HTTPConnection* pooled = *it;
            if (!UrlPartsEqual(pooled->url, server)) continue;
            httpPool_.erase(it);
            matched = true;
            if (!pooled->close) HttpProbeConnection(*pooled);
            if (!pooled->close) return pooled;
            delete pooled;  // its transport goes with it
            break;
        }
        // Makes room for the new connection to be pooled later: ten idle ones for other servers
        // become nine. After a match this is not needed, because the matched one has just left.
        if (!matched && httpPool_.size() >= static_cast<size_t>(kHttpPoolSize)) {
            delete httpPool_.front();
            httpPool_.pop_front();
        }
    }
    HTTPConnection* connection = new HTTPConnection;
    connection->url = server;
    LoadHostCookies(*connection);
    // The jar keeps the server it was made for, whatever the stored record says.
    connection->url = server;
    return connection;
}

void DownloadManager::PoolHttpConnection(HTTPConnection* connection) {
    Vex::SingleLock hold(lock_);
    httpPool_.push_back(connection);
}

void DownloadManager::PoolFtpConnection(FTPConnection* connection) {
    Vex::SingleLock hold(lock_);
    ftpPool_.push_back(connection);
}

FTPConnection* DownloadManager::TakePooledFtpConnection(const char* host, uint16_t port) {
    Vex::SingleLock hold(lock_);
    // With an FTP proxy set, host and port are not compared and the first pooled connection is
    // tried. Without one, a connection whose transport is not TCP never matches.
    const bool anyServer = !ftpProxyHost_.empty();
    bool matched = false;
    for (auto it = ftpPool_.begin(); it != ftpPool_.end(); ++it) {
        FTPConnection* pooled = *it;
        const auto* tcp = dynamic_cast<const TCPTransport*>(pooled->GetTransport());
        const bool same = anyServer ||
                          (tcp && Vex::AsciiEqualsNoCase(tcp->GetHost(), host) && tcp->GetPort() == port);
        if (!same) continue;
        ftpPool_.erase(it);
        matched = true;
        if (FtpProbeConnection(*pooled)) return pooled;
        delete pooled;
        break;
    }
    // Null tells the caller to open its own connection, so a full pool gives up its oldest one
    // here.
    if (!matched && ftpPool_.size() >= static_cast<size_t>(kFtpPoolSize)) {
        delete ftpPool_.front();
        ftpPool_.pop_front();
    }
    return nullptr;
}

void DownloadManager::SetHttpProxy(const char* host, uint16_t port) {
    Vex::SingleLock hold(lock_);
    httpProxyHost_ = host ? host : "";
    httpProxyPort_.store(port);
}

void DownloadManager::SetFtpProxy(const char* host, uint16_t port) {
    Vex::SingleLock hold(lock_);
    ftpProxyHost_ = host ? host : "";
    ftpProxyPort_.store(port);
}

// Returns a copy, because SetHttpProxy may replace the string as soon as the lock is released.
std::string DownloadManager::HttpProxyHost() const {
    Vex::SingleLock hold(lock_);
    return httpProxyHost_;
}

std::string DownloadManager::FtpProxyHost() const {
    Vex::SingleLock hold(lock_);
    return ftpProxyHost_;
}

size_t DownloadManager::ActiveCount() {
    Vex::SingleLock hold(lock_);
    return active_.size();
}

size_t DownloadManager::FinishedCount() {
    Vex::SingleLock hold(lock_);
    return finished_.size();
}

size_t DownloadManager::HttpPoolCount() {
    Vex::SingleLock hold(lock_);
    return httpPool_.size();
}

size_t DownloadManager::FtpPoolCount() {
    Vex::SingleLock hold(lock_);
    return ftpPool_.size();
}

bool DownloadManager::IsFinishedTask(const DownloadTask* task) {
    Vex::SingleLock hold(lock_);
    return std::find(finished_.begin(), finished_.end(), task) != finished_.end();
}

int DownloadManager::ActiveIndexOf(const DownloadTask* task) {
    Vex::SingleLock hold(lock_);
    const auto it = std::find(active_.begin(), active_.end(), task);
    return it == active_.end() ? -1 : static_cast<int>(it - active_.begin());
}

int DownloadManager::FinishedIndexOf(const DownloadTask* task) {
    Vex::SingleLock hold(lock_);
    const auto it = std::find(finished_.begin(), finished_.end(), task);
    return it == finished_.end() ? -1 : static_cast<int>(it - finished_.begin());
}
