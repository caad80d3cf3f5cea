/*
 * Fetches one URL into a local file on a thread of its own and publishes the outcome as a state
 * plus an error code. The constructor tries a local resource or the cache first, and ThreadProc
 * goes to the network only when that did not settle the request or left a transfer to resume.
 * FetchByScheme picks the protocol, and a redirect that leaves the current server re-enters it
 * through FollowRedirect on the same thread. The manager's lock guards the current URL, while
 * lock_ guards the connection pointer shared with Cancel. The final state has to be set before
 * ReleaseConnection, which pools a connection only for a task that is kDone.
 */
#include "net/download/download_task.h"

#include <cstring>
#include <string>

#include "core/files/file_helpers.h"
#include "net/download/download_manager.h"
#include "net/download/service_settings.h"
#include "net/ftp/ftp_connection.h"
#include "net/http/http_connection.h"
#include "net/transport/ssl_transport.h"
#include "net/transport/tcp_transport.h"
#include "vex/base/ascii.h"
#include "vex/base/file.h"
#include "vex/base/file_system.h"
#include "vex/base/time.h"

namespace {

// An empty scheme counts as http, so scheme tests go through this default instead of reading
// url.scheme directly.
const char* SchemeOf(const UrlParts& url) { return url.scheme[0] ? url.scheme : "http"; }
bool SchemeIs(const UrlParts& url, const char* scheme) { return Vex::AsciiEqualsNoCase(SchemeOf(url), scheme); }

// The text after the last '.' of the URL's path, when that '.' is not its first character
// and no separator follows it.
std::string ExtensionOf(const UrlParts& url) {
    const std::string_view path(url.path);
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string();
    // For "/a/pic.tar.gz" this gives "gz". For "/a.b/c" it gives "b/c", which the separator test
    // below turns into no extension.
    const std::string_view ext = path.substr(dot + 1);
    if (ext.find_first_of("/\\") != std::string_view::npos) return std::string();
    return std::string(ext);
}

// A path below "/cache/" that stays inside the cache: relative, no empty, "." or ".."
// component and no backslash.
bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // For "a//b" the second part starts and ends at index 2, so it is empty and the path is
        // refused. A trailing slash, as in "a/", fails the same way.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// A new local path is claimed as an empty folder; the writer removes it first.
void DropClaim(const Vex::FilePath& path) {
    if (path.IsEmpty()) return;
    // Only a folder without files is removed. A finished or partly written file at the same path
    // is left alone.
    if (Vex::FileOps::GetEntryType(path.View(), false) == Vex::FileOps::EntryType::Folder &&
        !FolderTreeHasFiles(nullptr, path.c_str()))
        Vex::FileOps::Prune(path.View());
}

// The scheme is not compared, so callers that want to reuse a connection must check it themselves
// first.
bool SameServer(const UrlParts& a, const UrlParts& b) {
    return Vex::AsciiEqualsNoCase(a.host, b.host) && DefaultUrlPort(a) == DefaultUrlPort(b);
}

} // namespace

DownloadTask::DownloadTask(DownloadManager& manager, const UrlParts& url, const ACSChunkRef& uploadForm,
                           int32_t flags)
    : manager_(manager), thread_([this](Vex::Thread&) { ThreadProc(); }), uploadForm_(uploadForm),
      flags_(flags), currentUrl_(url), requestedUrl_(url) {
    NewLocalPath(url);
    // A request with form data or a query skips the cache lookup below and goes straight to the
    // fetch.
    if ((uploadForm_ && uploadForm_.GetChildCount() > 0) || url.query[0] != '\0') flags_ = kNotCached;
    if (SchemeIs(url, "file")) {
        // A local resource has a path of its own, so the claim just made by NewLocalPath is given
        // back.
        DropClaim(localPath_);
        OpenLocalResource();
        // Set even if opening failed, so that the thread does not try to fetch a local URL; the
        // state already holds the result.
        served_ = true;
    } else if ((flags_ & (kNotCached | kFresh)) != 0) {
        SetState(kToFetch);
    } else {
        ServeFromCacheOrClaim(url);
    }
    // The thread starts last because ThreadProc reads served_ and the state that the branches
    // above set.
    if (!thread_.Create()) {
        Fail(kErrorUnknown);
        return;
    }
    thread_.Resume();
}

DownloadTask::~DownloadTask() {
    // The thread must end first, since it uses the connection and the members until its last step.
    thread_.Wait();
    ReleaseConnection(kDropConnection);
}

void DownloadTask::ThreadProc() {
    // A cache hit in state kResume is only part of a file, so it still needs the fetch although
    // served_ is set.
    if (!served_ || GetState() == kResume) FetchByScheme();
    if (holdsHttpSlot_) manager_.HttpSemaphore().Release();
    if (holdsFtpSlot_) manager_.FtpSemaphore().Release();
    holdsHttpSlot_ = holdsFtpSlot_ = false;
    // Catches the paths that return without a final state, such as an unknown scheme, a slot wait
    // that was cancelled or an HTTPS host without permission.
    if (GetState() != kDone) SetState(kFailed);
}

// Waits in short rounds so that a cancel or a manager shutdown is noticed while all slots are
// taken. On false no slot is held and none may be released.
bool DownloadTask::TakeSlot(Vex::Semaphore& semaphore) {
    while (!semaphore.Wait(100)) {
        if (IsCancelled() || manager_.IsShuttingDown()) return false;
    }
    return true;
}

void DownloadTask::FetchByScheme() {
    // A nested fetch of a redirect takes a slot only of a semaphore the task does not hold
    // yet; every slot is held until the task ends, so redirecting tasks cannot deadlock.
    auto http = [this] {
        if (!holdsHttpSlot_) holdsHttpSlot_ = TakeSlot(manager_.HttpSemaphore());
        return holdsHttpSlot_;
    };
    const UrlParts url = GetCurrentUrl();
    if (SchemeIs(url, "ftp")) {
        // With an FTP proxy the request is spoken as HTTP, so it takes an HTTP slot and not an FTP
        // one.
        if (!manager_.FtpProxyHost().empty()) {
            if (http()) FetchHttp();
        } else {
            if (!holdsFtpSlot_) holdsFtpSlot_ = TakeSlot(manager_.FtpSemaphore());
            if (holdsFtpSlot_) FetchFtp();
        }
    } else if (SchemeIs(url, "http")) {
        if (http()) FetchHttp();
    } else if (SchemeIs(url, "https")) {
        if (http()) FetchHttps();
    } else if (SchemeIs(url, "onlogin")) {
        // No slot is taken here: the HTTPS task that waits for this login in FetchHttps is already
        // holding an HTTP slot.
        DoOlvexnetLogin();
    }
}

// Returns a copy made under the lock, because FollowRedirect replaces the URL while other threads
// may be reading it.
UrlParts DownloadTask::GetCurrentUrl() const {
    Vex::SingleLock hold(manager_.Lock());
    return currentUrl_;
}

// From here on the task owns the connection until ReleaseConnection. Cancel sets its flag before
// taking lock_, so either it finds the pointer or the test below finds the flag.
void DownloadTask::SetConnection(NetConnection* connection) {
    Vex::SingleLock hold(lock_);
    connection_ = connection;
    // A cancel that came before the connection was made still stops it.
    if (IsCancelled() && connection_) connection_->Close();
}

void DownloadTask::NewLocalPath(const UrlParts& url) {
    const std::string ext = ExtensionOf(url);
    Vex::FilePath path;
    // A failed claim leaves the path empty, which DropClaim ignores.
    if (!manager_.Cache().MakeLocalPath(ext.c_str(), path)) path = Vex::FilePath();
    localPath_ = path;
}

void DownloadTask::PrepareLocalFile() { DropClaim(localPath_); }

void DownloadTask::ServeFromCacheOrClaim(const UrlParts& url) {
    Vex::FilePath cached;
    int32_t state = kToFetch;
    if (manager_.Cache().FindAndTouch(url, cached, state)) {
        // The cached file replaces the claimed path, so the claim is dropped before localPath_ is
        // overwritten and the name is lost.
        DropClaim(localPath_);
        localPath_ = cached;
        served_ = true;
        SetState(state);
    } else {
        // The entry is added as incomplete before any byte arrives; FetchHttp adds it again as
        // complete once the body is stored.
        manager_.Cache().Add(url, localPath_.c_str(), false);
        SetState(kToFetch);
    }
}

void DownloadTask::Fail(int32_t error) {
    // The error goes in before the state, since GetError looks at it only after seeing kFailed.
    error_.store(error, std::memory_order_release);
    SetState(kFailed);
}

void DownloadTask::SendRequest(HTTPConnection& connection) {
    const UrlParts url = GetCurrentUrl();
    // Through a proxy the request names the whole URL, so the proxy knows where it goes.
    const bool proxied = !manager_.HttpProxyHost().empty() &&
                         (SchemeIs(url, "http") || SchemeIs(url, "ftp"));
    const Vex::PString target = proxied ? FormatUrl(url) : UrlPathAndQuery(url);
    if (uploadForm_ && uploadForm_.GetChildCount() > 0) {
        if (connection.GetStatus() == 0) HttpPostMultipart(target.c_str(), connection, uploadForm_);
    } else {
        // The target is passed as an argument and not as the format, because an escaped URL such
        // as "/a%20b" contains percent signs.
        HttpSendGet(connection, "%s", target.c_str());
    }
}

// The count runs over the whole task, nested fetches included, so a redirect loop ends after
// kMaxRedirects. Other schemes are refused, which keeps a server from sending the task to a local
// resource or a login. On false the task has already failed and the caller only releases its
// connection.
bool DownloadTask::AcceptRedirect(const UrlParts& target) {
    const int count = redirects_.fetch_add(1) + 1;
    if (count > kMaxRedirects || !(SchemeIs(target, "http") || SchemeIs(target, "https") || SchemeIs(target, "ftp"))) {
        Fail(kErrorUnknown);
        return false;
    }
    return true;
}

void DownloadTask::FetchHttp() {
    HTTPConnection* c = nullptr;
    bool read = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const UrlParts url = GetCurrentUrl();
        c = manager_.GetKeepAliveHttpConnection(*this);
        if (!c->GetTransport()) {
            const std::string proxy = manager_.HttpProxyHost();
            if (!proxy.empty()) {
                auto* t = new TCPTransport(proxy.c_str(), manager_.HttpProxyPort(), "", 0);
                if (t->GetError() != 0) {
                    // The connection is not yet the task's own, so ReleaseConnection would not
                    // find it and both objects are deleted by hand.
                    delete t;
                    delete c;
                    Fail(kErrorProxy);
                    return;
                }
                c->SetTransport(t);
            } else {
                c->SetTransport(new TCPTransport(url.host, DefaultUrlPort(url), "", 0));
            }
        }
        SetConnection(c);
        SendRequest(*c);
        read = HttpReadResponse(*c);
        // A kept-alive connection the server had closed gives no answer at all: once more.
        if (!read && c->responseState == kHttpNoResponse && attempt == 0 && !IsCancelled()) {
            ReleaseConnection(kDropConnection);
            continue;
        }
        break;
    }
    const bool upload = uploadForm_ && uploadForm_.GetChildCount() > 0;
    bool success = false;
    if (read) {
        PrepareLocalFile();
        // The body is read even for a redirect, because unread bytes would be taken for the start
        // of the next response on this connection. An upload counts as successful once a response
        // was read, whatever its body gives.
        success = HttpReceiveBody(*c, localPath_.c_str()) || upload;
    }
    UrlParts base = GetCurrentUrl();
    while (read && c->responseState == kHttpRedirect) {
        UrlParts next;
        ParseUrl(c->location.c_str(), next);
        // The location may be relative, so it is completed from base, the URL that was answered
        // last, and not from the first one requested.
        InheritUrlParts(next, base);
        if (!AcceptRedirect(next)) {
            ReleaseConnection(kPoolHttp);
            return;
        }
        if (SchemeIs(next, "http") && SameServer(next, base)) {
            // A redirect on the same server reuses the open connection and is sent as a GET, so
            // form data is not posted again.
            HttpSendGet(*c, "%s", UrlPathAndQuery(next).c_str());
            if (!HttpReadResponse(*c)) {
                ReleaseConnection(kPoolHttp);
                // The reused connection gave no usable answer, so the target is fetched afresh
                // without counting a second redirect.
                FollowRedirect(next);
                return;
            }
            PrepareLocalFile();
            success = HttpReceiveBody(*c, localPath_.c_str());
            base = next;
            continue;
        }
        // Must come before FollowRedirect, whose nested fetch stores its own connection in
        // connection_ and would overwrite this one.
        ReleaseConnection(kPoolHttp);
        FollowRedirect(next);
        return;
    }
    if (success) {
        // Redirects within one server leave the current URL as it was, so the entry is filed under
        // the URL this fetch began with, not under the redirect target.
        manager_.Cache().Add(GetCurrentUrl(), localPath_.c_str(), true);
        SetState(kDone);
    } else {
        Fail(c->GetStatus());
    }
    ReleaseConnection(kPoolHttp);
}

void DownloadTask::FetchHttps() {
    for (int attempt = 0; attempt < kHttpsAttempts; ++attempt) {
        const UrlParts url = GetCurrentUrl();
        HTTPConnection* c = manager_.GetKeepAliveHttpConnection(*this);
        SetConnection(c);
        const UrlParts server = UrlWithoutPath(url);
        // Permission means that the login's cookies were loaded into this connection. Without them
        // a service host gets a login attempt, while for other hosts the fetch ends before
        // anything is sent.
        bool permission = false;
        if (manager_.IsLoggedIn()) {
            if (manager_.LoadHostCookies(*c)) {
                permission = true;
            } else {
                manager_.SetLoggedIn(false);
            }
        }
        c->url = server;
        if (!permission && IsServiceHost(url.host)) {
            UrlParts login;
            ParseUrl("onlogin://", login);
            // kFresh makes the login task skip the cache, so a login is really carried out.
            DownloadTask* loginTask = manager_.RequestDownload(login, kFresh, -1);
            if (loginTask) {
                while (!IsCancelled() && loginTask->GetState() != kDone && !loginTask->ThreadEnded())
                    Vex::Time::Delay(100);
                // A finished login task is not enough: the manager must also report the login, and
                // its cookies must load into this connection.
                permission = !IsCancelled() && !loginTask->IsCancelled() && loginTask->GetState() == kDone &&
                             manager_.IsLoggedIn() && manager_.LoadHostCookies(*c);
                c->url = server;
                // Only the error is stored here. ThreadProc sets kFailed later, and GetError then
                // reports why the login failed.
                if (!permission) error_.store(loginTask->GetError(), std::memory_order_release);
                manager_.ReleaseDownloadTask(loginTask);
            }
        }
        if (!permission) {
            // Nothing is sent to a host the task has no permission for.
            ReleaseConnection(kPoolHttp);
            return;
        }
        if (!c->GetTransport()) {
            const std::string proxy = manager_.HttpProxyHost();
            auto* t = new SSLTransport(url.host, DefaultUrlPort(url), proxy.c_str(), manager_.HttpProxyPort());
            // The connection is already visible to Cancel, which may have closed it before it had
            // a transport, so the flag is tested again. The transport is created before the lock
            // is taken, so Cancel does not wait for that.
            Vex::SingleLock hold(lock_);
            c->SetTransport(t);
            if (IsCancelled()) c->Close();
        }
        SendRequest(*c);
        if (!HttpReadResponse(*c)) {
            if (c->responseState == kHttpNoResponse && attempt + 1 < kHttpsAttempts && !IsCancelled()) {
                ReleaseConnection(kPoolHttp);
                continue;
            }
            Fail(c->GetStatus());
            ReleaseConnection(kPoolHttp);
            return;
        }
        PrepareLocalFile();
        bool success = HttpReceiveBody(*c, localPath_.c_str());
        UrlParts base = url;
        while (c->responseState == kHttpRedirect) {
            UrlParts next;
            ParseUrl(c->location.c_str(), next);
            InheritUrlParts(next, base);
            if (!AcceptRedirect(next)) {
                ReleaseConnection(kPoolHttp);
                return;
            }
            if (SchemeIs(next, "https") && SameServer(next, base)) {
                HttpSendGet(*c, "%s", UrlPathAndQuery(next).c_str());
                if (!HttpReadResponse(*c)) {
                    // Unlike FetchHttp, a failed read after a redirect is not tried again here; it
                    // ends below with the connection's status as the error.
                    success = false;
                    break;
                }
                PrepareLocalFile();
                success = HttpReceiveBody(*c, localPath_.c_str());
                base = next;
                continue;
            }
            ReleaseConnection(kDropConnection);
            if (IsServiceHost(url.host)) {
                Vex::SingleLock hold(manager_.Lock());
                // Set before the redirect is followed, so that a nested HTTPS fetch tries the
                // cookies first instead of starting a login.
                manager_.SetLoggedIn(true);
            }
            FollowRedirect(next);
            return;
        }
        if (success) {
            SetState(kDone);  // the cache entry stays incomplete
        } else {
            Fail(c->GetStatus());
        }
        ReleaseConnection(kPoolHttp);
        return;
    }
}

// Returns null only after the failure has been recorded. A pooled connection comes back without
// SetConnection, which is why FetchFtp calls it for both kinds.
FTPConnection* DownloadTask::ConnectFtp() {
    const UrlParts url = GetCurrentUrl();
    const uint16_t port = DefaultUrlPort(url);
    if (FTPConnection* pooled = manager_.TakePooledFtpConnection(url.host, port)) return pooled;
    auto* c = new FTPConnection;
    std::strncpy(c->host, url.host, sizeof c->host - 1);
    // strncpy writes no terminator when the host fills the buffer, so the last byte is set by
    // hand.
    c->host[sizeof c->host - 1] = '\0';
    const std::string proxy = manager_.FtpProxyHost();
    NetTransport* t = proxy.empty() ? new TCPTransport(url.host, port, "", 0)
                                    : new TCPTransport(url.host, port, proxy.c_str(), manager_.FtpProxyPort());
    if (!proxy.empty() && t->GetError() != 0) {
        delete t;
        delete c;
        Fail(kErrorProxy);
        return nullptr;
    }
    c->SetTransport(t);
    // The task's connection from here on, so a cancel reaches the login too.
    SetConnection(c);
    if (FtpLogin(*c, url.user, url.password)) return c;
    Fail(kErrorLogin);
    ReleaseConnection(kDropConnection);
    return nullptr;
}

void DownloadTask::FetchFtp() {
    FTPConnection* c = ConnectFtp();
    if (!c) return;
    SetConnection(c);
    const UrlParts url = GetCurrentUrl();
    int64_t offset = GetState() == kResume ? manager_.Cache().Lookup(url) : 0;
    // FtpRetrieve takes a 32-bit offset. A partial file of 3000000000 bytes is past the limit of
    // 2147483647, so its transfer starts again at 0.
    if (offset > INT32_MAX) offset = 0;
    if (offset == 0) PrepareLocalFile();
    if (FtpRetrieve(static_cast<int32_t>(offset), url.path, *c, localPath_.c_str())) {
        SetState(kDone);
    } else {
        Fail(c->GetStatus());
    }
    ReleaseConnection(kPoolFtp);
}

// The new path comes first because ServeFromCacheOrClaim either registers it or gives it back. The
// form is dropped, so the target is fetched with a GET. The recursion through FetchByScheme is
// bounded by the count in AcceptRedirect.
void DownloadTask::FollowRedirect(const UrlParts& url) {
    NewLocalPath(url);
    containerName_ = Vex::PString();
    {
        Vex::SingleLock hold(manager_.Lock());
        currentUrl_ = url;
    }
    uploadForm_.Reset();
    served_ = false;
    SetState(kSettingUp);
    ServeFromCacheOrClaim(url);
    if (served_ && GetState() != kResume) return;
    FetchByScheme();
}

void DownloadTask::OpenLocalResource() {
    const UrlParts url = GetCurrentUrl();
    if (!Vex::AsciiEqualsNoCase(url.host, "korval")) {
        SetState(kFailed);
        return;
    }
    containerName_ = Vex::PString();
    if (IsCachePath(url.path)) {
        // 7 is the length of "/cache/". "/cache/img/a.png" leaves "img/a.png", which is put below
        // the content root, while "/cache/../x" leaves "../x" and is refused.
        const std::string_view rest = std::string_view(url.path).substr(7);
        if (!IsSafeRelativePath(rest)) {
            Fail(kErrorLocalFile);
            return;
        }
        localPath_ = Vex::FilePath(manager_.ContentRoot() + "/cache/" + std::string(rest));
    } else {
        const LocalPathResolver resolver = manager_.GetLocalPathResolver();
        if (!resolver || !resolver(url, containerName_, localPath_)) {
            SetState(kFailed);
            return;
        }
    }
    Vex::File file;
    const int rc = containerName_.Length() != 0
                       ? file.Open(containerName_.c_str(), localPath_.c_str(), Vex::File::ModeContainer)
                       : file.Open(localPath_.c_str(), 0);
    // The file is opened only to prove that it exists and has content; an empty one counts as a
    // failure. Callers of GetResult open it again themselves.
    if (rc != 0 || file.Size() <= 0) {
        Fail(kErrorLocalFile);
        return;
    }
    file.Close();
    SetState(kDone);
}

// The pointer is detached under lock_, so Cancel cannot close a connection that is being pooled or
// deleted. The mode is only a wish: unless the task is kDone the connection is deleted. It must
// also match the real type, because the casts do not check it.
void DownloadTask::ReleaseConnection(int32_t mode) {
    NetConnection* c;
    {
        Vex::SingleLock hold(lock_);
        c = connection_;
        connection_ = nullptr;
    }
    if (!c) return;
    if (GetState() == kDone && mode == kPoolFtp) {
        manager_.PoolFtpConnection(static_cast<FTPConnection*>(c));
    } else if (GetState() == kDone && mode == kPoolHttp) {
        manager_.PoolHttpConnection(static_cast<HTTPConnection*>(c));
    } else {
        delete c;
    }
}

void DownloadTask::Cancel() {
    const int32_t state = GetState();
    if (state == kSettingUp || state == kDone || state == kFailed) return;
    cancel_.store(true, std::memory_order_release);
    Vex::SingleLock hold(lock_);
    // Closed and not deleted, since the task's thread may still be using it and disposes of it in
    // ReleaseConnection.
    if (connection_) connection_->Close();
}

// A cancel outranks every other outcome, even kDone. A failure without a code becomes
// kErrorNoBytes, so it cannot be mistaken for success, while a stored status such as 404 is
// returned unchanged.
int DownloadTask::GetError() const {
    if (IsCancelled()) return kErrorCancelled;
    if (GetState() != kFailed) return 0;
    const int32_t error = GetRawError();
    return error == 0 ? kErrorNoBytes : error;
}

// kDone can be seen while the thread is still releasing its connection and slots, so true here
// does not mean the task may be deleted.
bool DownloadTask::IsFinished() const { return GetState() == kDone || thread_.IsFinished(); }

bool DownloadTask::GetResult(Vex::FilePath& path, Vex::PString& container) const {
    // Before kDone a redirect may still replace both members on the task's thread, so the outputs
    // are left untouched.
    if (GetState() != kDone) return false;
    path = localPath_;
    container = containerName_;
    return true;
}

// Blocks until the thread has ended, so it must not be called from the task's own thread. The task
// must come from new, and the pointer is dead afterwards.
void DownloadTask::CancelAndDelete() {
    Cancel();
    while (!thread_.IsFinished()) Vex::Time::Delay(20);
    delete this;
}
