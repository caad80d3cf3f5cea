/*
 * Keeps the asset index current by asking a server for new asset lists, queueing their URLs and
 * downloading them one at a time. Idle drives this: each step collects a finished search or list
 * and then starts what is due, and the polling thread repeats it until Shutdown. Search answers
 * pass through ParseSearchResults into the queue, and the list at its front is downloaded and
 * applied to the index. Write and Read save and restore the queue and the search stamp; Init
 * resets both, so Read has to come after it.
 */
#include "net/station/download_station.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/log/korval_log.h"
#include "core/soup/acs_chunk_ref.h"
#include "core/soup/soup_file.h"
#include "core/streams/stream.h"
#include "net/download/download_manager.h"
#include "net/download/download_task.h"
#include "net/download/query_encoding.h"
#include "net/download/service_settings.h"
#include "net/station/asset_list.h"
#include "net/station/station_index.h"
#include "net/url/url_parts.h"
#include "vex/base/sync.h"
#include "vex/base/thread.h"
#include "vex/base/time.h"

namespace {

constexpr uint32_t kMaxUrlBytes = TStream::kMaxStringBytes;
// A search answer queues at most this many URLs; the rest wait for the next search.
constexpr size_t kMaxQueuedUrls = 100000;

// The stored state is guarded by `lock`. Idle takes it only while it holds no database lock
// it may wait for, or while it holds the database lock it took first: the index writer calls
// Write under the database lock, so the order is always database lock, then this one.
struct StationState {
    std::mutex lock;  // the stored state
    std::string lastReceived = "0";
    uint64_t lastSearch = 0;
    // The ApplicationClock time that must have passed before the next try. Searches and list
    // downloads share it, so a failure of one holds back both.
    float retryTime = 0;
    bool autoUpdate = false;
    // Null when no request is held. A finished task stays here until Idle collects it or Shutdown
    // releases it.
    DownloadTask* search = nullptr;
    DownloadTask* assetList = nullptr;
    std::vector<std::string> urls;  // queued asset-list URLs as their text
    bool enabled = false;

    std::mutex threadLock;  // the polling thread and its stop signal
    std::unique_ptr<Vex::Thread> poller;
    std::atomic<bool> running{false};
    Vex::WEvent wake{true, false};
};

StationState& Station() {
    static StationState* state = new StationState;  // used until the process ends
    return *state;
}

// The flag goes false before the event is set, so the woken thread sees it and leaves its loop.
// The wait happens under threadLock, so nothing the polling thread runs may take that lock.
void StopThread() {
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.threadLock);
    s.running.store(false);
    if (!s.poller) return;
    s.wake.Set();
    s.poller->Wait();
    s.poller.reset();
    // Reset only after the thread has ended; a signal left set would cut short the waits of the
    // next thread.
    s.wake.Reset();
}

void StartThread() {
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.threadLock);
    s.running.store(true);
    // A live thread is kept. A finished one is dropped below and replaced.
    if (s.poller && !s.poller->IsFinished()) return;
    s.poller.reset();
    auto thread = std::make_unique<Vex::Thread>([](Vex::Thread&) {
        StationState& st = Station();
        while (st.running.load()) {
            QDBDownloadStation::Idle();
            // The stop request wakes the wait at once.
            st.wake.Wait(QDBDownloadStation::kPollMs);
        }
    });
    if (!thread->Create()) {
        s.running.store(false);
        return;
    }
    thread->Resume();
    s.poller = std::move(thread);
}

// A u32 length and that many bytes; the count is checked against what the stream has left.
bool ReadCounted(TStream& stream, uint32_t maxBytes, std::string& out) {
    uint32_t n = 0;
    if (stream.ReadInt32(n) != 4 || stream.GetError() != 0) return false;
    // Both limits are tested before the string is sized, so a damaged length cannot cause a huge
    // allocation.
    if (n > maxBytes) return false;
    const int64_t left = static_cast<int64_t>(stream.Size()) - stream.Tell();
    if (static_cast<int64_t>(n) > left) return false;
    out.assign(n, '\0');
    if (n != 0 && stream.Read(out.data(), static_cast<int32_t>(n)) != static_cast<int32_t>(n)) return false;
    // Write counts the terminator of a URL: "abc" is stored with length 4, and the cut at the NUL
    // gives the three characters back.
    const size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return stream.GetError() == 0;
}

// The logged form of a queued URL text: its password shown as "***".
std::string ForLog(const std::string& text) {
    UrlParts url;
    ParseUrl(text.c_str(), url);
    return std::string(FormatUrlForLog(url).View());
}

// Compares parsed parts, not text, so two spellings that parse to equal parts count as one URL.
bool IsQueued(const std::vector<std::string>& urls, const UrlParts& url) {
    for (const std::string& text : urls) {
        UrlParts queued;
        ParseUrl(text.c_str(), queued);
        if (UrlPartsEqual(queued, url)) return true;
    }
    return false;
}

} // namespace

void QDBDownloadStation::Init(bool polling) {
    // Ends an earlier thread and drops its tasks and queue, so a second Init also starts from an
    // empty state.
    Shutdown();
    StationState& s = Station();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.lastReceived.assign(1, '0');
        s.retryTime = 0;
        s.lastSearch = 0;
        s.autoUpdate = false;
        s.enabled = true;
    }
    // Started last, so the first Idle already finds the state reset and enabled.
    if (polling) StartThread();
}

void QDBDownloadStation::Shutdown() {
    // Comes before the state lock is taken: Idle needs that lock on the polling thread, and
    // waiting for the thread while holding it would deadlock.
    StopThread();
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.lock);
    ReleaseDownloadTask(s.search);
    ReleaseDownloadTask(s.assetList);
    s.search = nullptr;
    s.assetList = nullptr;
    s.urls.clear();
    s.enabled = false;
}

// One step, called with neither lock held. It handles at most one finished search and one finished
// list, and lets go of both locks on every return.
void QDBDownloadStation::Idle() {
    DownloadManager* manager = GetDownloadManager();
    DownloadStationIndex* index = GetDownloadStationIndex();
    if (!manager || !index) return;
    // Tried, not waited for: while another thread holds the database this step is skipped, and a
    // later one does the work.
    if (!index->TryLockExclusive()) return;
    StationState& s = Station();
    std::unique_lock<std::mutex> guard(s.lock);
    if (!s.enabled) {
        guard.unlock();
        index->Unlock();
        return;
    }
    const float now = ApplicationClock();
    if (s.search && s.search->IsFinished()) {
        DownloadTask* search = s.search;
        Vex::FilePath path;
        Vex::PString container;
        if (search->GetResult(path, container)) {
            // ParseSearchResults takes the state lock itself, and a std::mutex must not be locked
            // twice by one thread. The database lock stays held.
            guard.unlock();
            ParseSearchResults(path.c_str(), container.Length() ? container.c_str() : nullptr);
            guard.lock();
        } else {
            LogMessage("QDBDownloadStation::Idle> Asset update failed '%s'. Retrying in 2 minutes.",
                       FormatUrlForLog(search->GetRequestedUrl()).c_str());
            // BeginAssetUpdateSearch cleared this when the search began; unless it is set again,
            // no retry would follow.
            s.autoUpdate = true;
            s.retryTime = now + kRetrySeconds;
        }
        ReleaseDownloadTask(search);
        s.search = nullptr;
    }
    // With a wait of 120 seconds, a failure at clock 500 sets 620, and the first step later than
    // 620 searches again. The state lock is released for the call because BeginAssetUpdateSearch
    // takes it.
    if (!s.search && s.autoUpdate && s.retryTime < now) {
        guard.unlock();
        BeginAssetUpdateSearch();
        guard.lock();
    }
    if (s.assetList && s.assetList->IsFinished()) {
        DownloadTask* list = s.assetList;
        Vex::FilePath path;
        Vex::PString container;
        if (list->GetResult(path, container)) {
            // The list is applied line by line under the lock, so others get through.
            guard.unlock();
            index->Unlock();
            LogMessage("QDBDownloadStation::Idle> Parsing asset list '%s'.", FormatUrlForLog(list->GetRequestedUrl()).c_str());
            ParseDownloadStationAssetList(path.c_str());
            // Database lock first, then the state lock. The other order could deadlock with a
            // thread that calls Write while it holds the database lock.
            index->LockExclusive();
            guard.lock();
            // The queue was open to other threads while the locks were released, so it may be
            // empty by now.
            if (!s.urls.empty()) s.urls.erase(s.urls.begin());
            ReleaseDownloadTask(list);
            s.assetList = nullptr;
            guard.unlock();
            index->Unlock();
            return;
        }
        LogMessage("QDBDownloadStation::Idle> Failed download of '%s'. Retrying in 2 minutes.",
                   FormatUrlForLog(list->GetRequestedUrl()).c_str());
        // The URL stays at the front of the queue, so the same list is asked for again after the
        // wait.
        s.retryTime = now + kRetrySeconds;
        ReleaseDownloadTask(list);
        s.assetList = nullptr;
    }
    // One list at a time: while a task is held, the other URLs stay queued.
    if (manager->IsLoggedIn() && !s.assetList && !s.urls.empty() && s.retryTime < now) {
        LogMessage("QDBDownloadStation::Idle> Downloading asset list: %s", ForLog(s.urls.front()).c_str());
        UrlParts url;
        ParseUrl(s.urls.front().c_str(), url);
        // Two waits at most: a failed task of the URL is cleared by the main thread's
        // housekeeping, which may itself be waiting for the database lock held here. The
        // next step asks again.
        s.assetList = RequestDownload(url, 0, 1);
    }
    guard.unlock();
    index->Unlock();
}

// Takes the state lock twice for a short time, first to read the stamp and then to store the task,
// so that it is free while the download is requested. The caller must not hold it.
void QDBDownloadStation::BeginAssetUpdateSearch() {
    StationState& s = Station();
    std::string stamp;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Cleared before the interval test, so a request that comes too soon is dropped and not
        // repeated at every poll.
        s.autoUpdate = false;
        // With a last search at 1000 and an interval of 600, a call at 1599 is refused and one at
        // 1600 goes ahead.
        if (Vex::Time::TimeStamp() < s.lastSearch + kSearchIntervalSeconds) {
            LogMessage("QDBDownloadStation::BeginAssetUpdateSearch> too soon for auto-update");
            return;
        }
        stamp = s.lastReceived;
    }
    LogMessage("QDBDownloadStation::BeginAssetUpdateSearch> starting update");
    // The stamp came from a server answer, so it is percent-encoded; a character such as & would
    // otherwise change the query.
    const std::string text = "https://" + GetServiceHosts().host +
                             "/games/gamefiles/korval/scripts/RecordManager/client.php?LASTRECEIVEDFILE=" +
                             PercentEncodeQueryValue(stamp);
    UrlParts url;
    ParseUrl(text.c_str(), url);
    // Two waits at most, as for the lists; without a task the next step tries again.
    DownloadTask* search = RequestDownload(url, DownloadTask::kFresh, 1);
    std::lock_guard<std::mutex> guard(s.lock);
    ReleaseDownloadTask(s.search);
    s.search = search;
    // No task was given although the manager is still working, so the wish is set again. retryTime
    // is left alone, which lets the next step try at once.
    if (!search && GetDownloadManager() && !GetDownloadManager()->IsShuttingDown()) s.autoUpdate = true;
}

void QDBDownloadStation::ParseSearchResults(const char* path, const char* container) {
    static const Vex::PString kTimestamp("timestamp");
    static const Vex::PString kFiles("files");
    ACSChunkRef answer;
    LoadSoupFile(answer, container, path, "txt");
    // An answer without a timestamp changes nothing: the stamp, the search time and the queue stay
    // as they were.
    if (!answer || !answer.HasChild(kTimestamp)) {
        LogMessage("QDBDownloadStation::ParseSearchResults> bad data in '%s'", Vex::DisplayPath(path ? path : "").c_str());
        return;
    }
    StationState& s = Station();
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.lastSearch = Vex::Time::TimeStamp();
        // The next search sends this stamp back. It changes under the same hold of the lock as the
        // queue, so Write cannot save the new stamp without the URLs that came with it.
        s.lastReceived = std::string(answer.GetString(kTimestamp));
        const ACSChunkRef files = answer.GetContainer(kFiles);
        count = files ? static_cast<int>(files.GetChildCount()) : 0;
        for (int i = 0; i < count; ++i) {
            // The entries are looked up by the names "0", "1" and so on, up to the child count
            // less one.
            const Vex::String text = files.GetString(Vex::PString(std::to_string(i)));
            UrlParts url;
            ParseUrl(text.c_str(), url);
            if (!IsQueued(s.urls, url) && s.urls.size() < kMaxQueuedUrls) s.urls.emplace_back(FormatUrl(url).View());
        }
    }
    LogMessage("QDBDownloadStation::ParseSearchResults> %d files", count);
    // The index writer also saves this state through Write, so a new stamp or queue has to mark
    // the index as changed.
    if (DownloadStationIndex* index = GetDownloadStationIndex()) index->FlagChanged(1);
}

// True when a search is already held, in which case nothing changes. Otherwise the next Idle step
// may start one, and the zero retry time also ends the wait after a failed list.
bool QDBDownloadStation::ScheduleUpdateSearch() {
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.search) return true;
    s.autoUpdate = true;
    s.retryTime = 0;
    return false;
}

// Layout: version, last received stamp, 8-byte search time, URL count, then the URLs. Read takes
// the fields in this same order, so a change here needs one there and a new kVersion.
void QDBDownloadStation::Write(TStream& stream) {
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.lock);
    stream.WriteInt32(kVersion);
    stream.WriteString(s.lastReceived);
    stream.Write(&s.lastSearch, 8);
    stream.WriteInt32(static_cast<uint32_t>(s.urls.size()));
    for (const std::string& url : s.urls) {
        // Length with the terminator, the text and a NUL; a URL never exceeds the bound, as
        // Read only queues URLs within it.
        stream.WriteInt32(static_cast<uint32_t>(url.size() + 1));
        stream.Write(url.data(), static_cast<int32_t>(url.size()));
        stream.WriteInt8(0);
    }
}

// The queue is emptied first, so a failed read leaves it empty. The stamp and the search time are
// read into locals and stored only after the whole stream has been accepted.
bool QDBDownloadStation::Read(TStream& stream) {
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.lock);
    s.urls.clear();
    uint32_t version = 0;
    if (stream.ReadInt32(version) != 4 || stream.GetError() != 0) return false;
    if (version != kVersion) {
        LogMessage("QDBDownloadStation::Read> unknown file format version %d", static_cast<int>(version));
        return false;
    }
    std::string lastReceived;
    uint64_t lastSearch = 0;
    uint32_t count = 0;
    if (!ReadCounted(stream, TStream::kMaxStringBytes, lastReceived)) return false;
    if (stream.Read(&lastSearch, 8) != 8 || stream.ReadInt32(count) != 4 || stream.GetError() != 0) return false;
    // Every URL takes at least its 4-byte length.
    const int64_t left = static_cast<int64_t>(stream.Size()) - stream.Tell();
    // Ten URLs need at least 40 bytes, so a count of 10 with 39 left is refused before the loop.
    // The 64-bit product cannot overflow.
    if (static_cast<int64_t>(count) * 4 > left) return false;
    std::vector<std::string> urls;
    for (uint32_t i = 0; i < count; ++i) {
        std::string url;
        if (!ReadCounted(stream, kMaxUrlBytes, url)) return false;
        urls.push_back(std::move(url));
    }
    // A time in the future would make BeginAssetUpdateSearch refuse each search until the clock
    // caught up; 0 lets the next one through.
    if (lastSearch > Vex::Time::TimeStamp()) {
        LogMessage("QDBDownloadStation::Read> future-dated timestamp, resetting");
        lastSearch = 0;
    }
    s.lastReceived = std::move(lastReceived);
    s.lastSearch = lastSearch;
    for (std::string& url : urls) {
        LogMessage("QDBDownloadStation::Read> queued url: %s", ForLog(url).c_str());
        s.urls.push_back(std::move(url));
    }
    return true;
}

std::string QDBDownloadStation::LastReceivedFile() {
    std::lock_guard<std::mutex> guard(Station().lock);
    return Station().lastReceived;
}

uint64_t QDBDownloadStation::LastSearchTime() {
    std::lock_guard<std::mutex> guard(Station().lock);
    return Station().lastSearch;
}

std::vector<std::string> QDBDownloadStation::QueuedUrls() {
    std::lock_guard<std::mutex> guard(Station().lock);
    return Station().urls;
}

// Replaces the three saved values as given, without the duplicate test and the queue cap that
// ParseSearchResults applies.
void QDBDownloadStation::SetState(const std::string& lastReceived, uint64_t lastSearch,
                                  const std::vector<std::string>& urls) {
    std::lock_guard<std::mutex> guard(Station().lock);
    Station().lastReceived = lastReceived;
    Station().lastSearch = lastSearch;
    Station().urls = urls;
}

// Uses threadLock, not the state lock, so it waits while StopThread is waiting for the thread to
// end.
bool QDBDownloadStation::IsPolling() {
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.threadLock);
    return s.poller && !s.poller->IsFinished();
}

float QDBDownloadStation::RetryTime() {
    std::lock_guard<std::mutex> guard(Station().lock);
    return Station().retryTime;
}

bool QDBDownloadStation::AutoUpdateWanted() {
    std::lock_guard<std::mutex> guard(Station().lock);
    return Station().autoUpdate;
}

// Stays true for a finished search until Idle has collected it.
bool QDBDownloadStation::HasSearchRequest() {
    std::lock_guard<std::mutex> guard(Station().lock);
    return Station().search != nullptr;
}

bool QDBDownloadStation::HasAssetListRequest() {
    std::lock_guard<std::mutex> guard(Station().lock);
    return Station().assetList != nullptr;
}

bool QDBDownloadStation::IsEnabled() {
    std::lock_guard<std::mutex> guard(Station().lock);
    return Station().enabled;
}

bool HasDownloadManager() { return GetDownloadManager() != nullptr; }
