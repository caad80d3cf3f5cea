#include "net/station/download_station.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "core/log/korval_log.h"
#include "core/streams/stream.h"
#include "vex/base/sync.h"
#include "vex/base/thread.h"
#include "vex/base/time.h"

namespace {

constexpr uint32_t kMaxUrlBytes = TStream::kMaxStringBytes;

struct StationState {
    std::mutex lock;  // the stored state
    std::string lastReceived = "0";
    uint64_t lastSearch = 0;
    uint64_t retryTime = 0;
    std::vector<std::string> urls;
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

void StopThread() {
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.threadLock);
    s.running.store(false);
    if (!s.poller) return;
    s.wake.Set();
    s.poller->Wait();
    s.poller.reset();
    s.wake.Reset();
}

void StartThread() {
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.threadLock);
    s.running.store(true);
    if (s.poller && !s.poller->IsFinished()) return;
    s.poller.reset();
    auto thread = std::make_unique<Vex::Thread>([](Vex::Thread&) {
        StationState& st = Station();
        // Without a download manager each step has nothing to do.
        while (st.running.load()) st.wake.Wait(QDBDownloadStation::kPollMs);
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
    if (n > maxBytes) return false;
    const int64_t left = static_cast<int64_t>(stream.Size()) - stream.Tell();
    if (static_cast<int64_t>(n) > left) return false;
    out.assign(n, '\0');
    if (n != 0 && stream.Read(out.data(), static_cast<int32_t>(n)) != static_cast<int32_t>(n)) return false;
    const size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return stream.GetError() == 0;
}

} // namespace

void QDBDownloadStation::Init(bool polling) {
    Shutdown();
    StationState& s = Station();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.lastReceived.assign(1, '0');
        s.retryTime = 0;
        s.lastSearch = 0;
        s.enabled = true;
    }
    if (polling) StartThread();
}

void QDBDownloadStation::Shutdown() {
    StopThread();
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.lock);
    s.urls.clear();
    s.enabled = false;
}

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
    if (static_cast<int64_t>(count) * 4 > left) return false;
    std::vector<std::string> urls;
    for (uint32_t i = 0; i < count; ++i) {
        std::string url;
        if (!ReadCounted(stream, kMaxUrlBytes, url)) return false;
        urls.push_back(std::move(url));
    }
    if (lastSearch > Vex::Time::TimeStamp()) {
        LogMessage("QDBDownloadStation::Read> future-dated timestamp, resetting");
        lastSearch = 0;
    }
    s.lastReceived = std::move(lastReceived);
    s.lastSearch = lastSearch;
    for (std::string& url : urls) {
        LogMessage("QDBDownloadStation::Read> queued url: %s", url.c_str());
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

void QDBDownloadStation::SetState(const std::string& lastReceived, uint64_t lastSearch,
                                  const std::vector<std::string>& urls) {
    std::lock_guard<std::mutex> guard(Station().lock);
    Station().lastReceived = lastReceived;
    Station().lastSearch = lastSearch;
    Station().urls = urls;
}

bool QDBDownloadStation::IsPolling() {
    StationState& s = Station();
    std::lock_guard<std::mutex> guard(s.threadLock);
    return s.poller && !s.poller->IsFinished();
}

bool QDBDownloadStation::IsEnabled() {
    std::lock_guard<std::mutex> guard(Station().lock);
    return Station().enabled;
}

// No look-up is ever pending without a download manager: nothing to release.
void ResetThumbnailFetch() {}

bool RequestAssetThumbnail(const KUID& kuid) { return kuid.userId >= 0; }

void RequestAssetDescription(const KUID&) {}

bool HasDownloadManager() { return false; }
