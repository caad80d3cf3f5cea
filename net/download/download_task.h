#pragma once
// One download: fetches a URL into a local file on its own thread. Created by the download
// manager, which owns it; requesters hold counted references, poll its state and read the
// local path of the result once it is done. It is first served from the download cache or a
// local file when it can be, then fetched over http, https (with the community login for
// the service's hosts) or ftp. Redirects are followed up to kMaxRedirects, only to http,
// https or ftp.
#include <atomic>
#include <cstdint>

#include "core/soup/acs_chunk_ref.h"
#include "net/url/url_parts.h"
#include "vex/base/path.h"
#include "vex/base/pstring.h"
#include "vex/base/sync.h"
#include "vex/base/thread.h"

class DownloadManager;
class FTPConnection;
class HTTPConnection;
class NetConnection;

class DownloadTask {
public:
    enum State : int32_t { kSettingUp = 0, kToFetch = 1, kResume = 2, kDone = 3, kFailed = 4 };
    enum Flags : int32_t { kNotCached = 1, kFresh = 2 };
    enum Error : int32_t {
        kErrorProxy = 1,
        kErrorUnknown = 2,
        kErrorLogin = 3,
        kErrorLocalFile = 4,
        kErrorCancelled = 5,
        kErrorNoBytes = 8,
    };
    enum ReleaseMode : int32_t { kDropConnection = 0, kPoolFtp = 1, kPoolHttp = 2 };
    static constexpr int kMaxRedirects = 10;
    static constexpr int kHttpsAttempts = 12;

    // Called by the manager under its lock; the thread starts at once.
    DownloadTask(DownloadManager& manager, const UrlParts& url, const ACSChunkRef& uploadForm, int32_t flags);
    // Joins the thread; releases a connection that is still held.
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    // Stops a running transfer: sets the cancel flag and closes the connection under it.
    // Nothing for a task that is being set up, done or failed.
    void Cancel();
    // 5 when cancelled; 0 unless failed; else the error code, 8 when that is 0.
    int GetError() const;
    // Done, or the thread has ended.
    bool IsFinished() const;
    // When done: the local path and container name, true. Otherwise false.
    bool GetResult(Vex::FilePath& path, Vex::PString& container) const;
    // Cancel, wait until the thread has ended, delete.
    void CancelAndDelete();

    int32_t GetState() const { return state_.load(std::memory_order_acquire); }
    int32_t GetRawError() const { return error_.load(std::memory_order_acquire); }
    bool IsCancelled() const { return cancel_.load(std::memory_order_acquire); }
    bool ThreadEnded() const { return thread_.IsFinished(); }
    bool IsServed() const { return served_; }
    int32_t GetFlags() const { return flags_; }
    // Redirects this task has followed.
    int RedirectCount() const { return redirects_.load(); }
    // Under the manager lock (the current URL changes there on a redirect).
    UrlParts GetCurrentUrl() const;
    const UrlParts& GetRequestedUrl() const { return requestedUrl_; }
    // Waits until the thread has ended, at most limitMs (-1 without limit).
    bool WaitForThread(int32_t limitMs) { return thread_.Wait(limitMs); }

    // Requester references; changed only under the manager lock.
    int32_t references = 1;

private:
    friend class DownloadManager;

    void ThreadProc();
    // The fetch by the current URL's scheme, taking the semaphore slots the task does not
    // hold yet. False when no fetch procedure ran (a scheme that is not fetched).
    void FetchByScheme();
    void FetchHttp();
    void FetchHttps();
    void FetchFtp();
    FTPConnection* ConnectFtp();
    void FollowRedirect(const UrlParts& url);
    void OpenLocalResource();
    void DoOlvexnetLogin();
    void ReleaseConnection(int32_t mode);
    // Makes the connection the task's under the task's lock.
    void SetConnection(NetConnection* connection);
    // Sets the local path to a new file of the cache folder for the URL's extension.
    void NewLocalPath(const UrlParts& url);
    // The claimed name of a new local path is an empty folder: removes it before writing.
    void PrepareLocalFile();
    // Serves the task from the cache when the cache holds the URL, else enters the task's own
    // local path into the cache and leaves the task to be fetched.
    void ServeFromCacheOrClaim(const UrlParts& url);
    // Sends the request of the current URL on the connection (GET or the upload).
    void SendRequest(HTTPConnection& connection);
    // Waits for one slot of the semaphore in 100 ms steps; false when cancelled first.
    bool TakeSlot(Vex::Semaphore& semaphore);
    // Counts a redirect; false (error 2) past the limit or to a scheme that is not fetched.
    bool AcceptRedirect(const UrlParts& target);
    void Fail(int32_t error);
    void SetState(int32_t state) { state_.store(state, std::memory_order_release); }

    DownloadManager& manager_;
    Vex::Thread thread_;
    std::atomic<int32_t> state_{kSettingUp};
    std::atomic<int32_t> error_{kErrorUnknown};
    Vex::FilePath localPath_;
    Vex::PString containerName_;
    std::atomic<bool> cancel_{false};
    mutable Vex::CriticalSection lock_;  // guards connection_
    NetConnection* connection_ = nullptr;
    ACSChunkRef uploadForm_;
    bool served_ = false;
    int32_t flags_;
    UrlParts currentUrl_;
    UrlParts requestedUrl_;
    std::atomic<int> redirects_{0};
    bool holdsHttpSlot_ = false;  // touched by the task's thread only
    bool holdsFtpSlot_ = false;
};
