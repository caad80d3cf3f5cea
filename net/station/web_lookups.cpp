/*
 * Turns asks for an asset's thumbnail or description into throttled download requests, and fetches
 * the update page with a blocking wait. Each look-up has its own state: the pending task, the
 * clock time of its last request and the KUIDs asked for. An ask passes a chain of early returns
 * before it makes a request and records it. A task stays pending even after it finishes, until a
 * reset or init releases it, so the next request needs one of those first.
 */
#include "net/station/web_lookups.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "net/download/download_manager.h"
#include "net/download/download_task.h"
#include "net/download/service_settings.h"
#include "net/url/url_parts.h"
#include "vex/base/time.h"

namespace {

// Orders by user, content, then version, so two versions of one asset are separate keys in the
// asked set.
struct KuidOrder {
    bool operator()(const KUID& a, const KUID& b) const {
        return std::tie(a.userId, a.contentId, a.version) < std::tie(b.userId, b.contentId, b.version);
    }
};

// Both look-ups run on their callers' threads; only the asked set has a lock of its own.
// The rest is kept behind one more lock so that a reset from another thread stays sound.
struct ThumbnailState {
    std::mutex lock;
    DownloadTask* pending = nullptr;
    float lastRequest = 0;
    std::mutex askedLock;
    std::map<KUID, int, KuidOrder> asked;  // every entry is stored with 0
};

struct DescriptionState {
    std::mutex lock;
    DownloadTask* pending = nullptr;
    KUID last;
    float lastRequest = 0;
    std::vector<KUID> asked;
};

ThumbnailState& Thumbnails() {
    static ThumbnailState* state = new ThumbnailState;  // used until the process ends
    return *state;
}

DescriptionState& Descriptions() {
    static DescriptionState* state = new DescriptionState;  // used until the process ends
    return *state;
}

// A null KUID adds nothing to the path, which is how the update page gets its plain address.
UrlParts ServiceUrl(const char* path, const KUID& kuid) {
    std::string text = "https://" + GetServiceHosts().host + path;
    if (!kuid.IsNull()) text += std::string(kuid.ToCompactText());
    UrlParts url;
    ParseRecordUrl(Vex::PString(text), url);
    return url;
}

bool TooSoon(float lastRequest) { return ApplicationClock() <= lastRequest + kWebLookupSpacingSeconds; }

} // namespace

bool RequestAssetThumbnail(const KUID& kuid) {
    if (kuid.userId < 0) return false;
    ThumbnailState& s = Thumbnails();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.pending) return true;
    {
        std::lock_guard<std::mutex> asked(s.askedLock);
        // Matters when RequestDownload returned null: nothing is pending then, yet the KUID was
        // recorded and is not asked for again before a reset.
        if (s.asked.count(kuid)) return true;
    }
    if (TooSoon(s.lastRequest)) return true;
    if (!GetDownloadManager()) return true;
    const UrlParts url = ServiceUrl("/games/gamefiles/korval/scripts/asset_thumbnail.php?SearchCriteria=", kuid);
    s.pending = RequestDownload(url, 0, -1);
    s.lastRequest = ApplicationClock();
    std::lock_guard<std::mutex> asked(s.askedLock);
    s.asked[kuid] = 0;
    return true;
}

void RequestAssetDescription(const KUID& kuid) {
    if (kuid.userId < 0) return;
    DescriptionState& s = Descriptions();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.pending) return;
    // After a reset this holds the default KUID, so an ask for that value also ends here.
    if (kuid == s.last) return;
    for (const KUID& asked : s.asked)
        if (asked == kuid) return;
    if (TooSoon(s.lastRequest)) return;
    if (!GetDownloadManager()) return;
    s.last = kuid;
    const UrlParts url = ServiceUrl("/games/gamefiles/korval/scripts/asset_description.php?SearchCriteria=", kuid);
    s.pending = RequestDownload(url, 0, -1);
    s.lastRequest = ApplicationClock();
    s.asked.push_back(kuid);
}

// Keeps lastRequest, so emptying the state does not bypass the spacing: after a request at 20.5, a
// reset and an ask at 22.0 still make no request.
void ResetThumbnailFetch() {
    ThumbnailState& s = Thumbnails();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        ReleaseDownloadTask(s.pending);
        s.pending = nullptr;
        std::lock_guard<std::mutex> asked(s.askedLock);
        s.asked.clear();
    }
    // Called after the block has dropped the thumbnail locks, so the two look-ups' locks are never
    // nested.
    ResetDescriptionFetch();
}

void ResetDescriptionFetch() {
    DescriptionState& s = Descriptions();
    std::lock_guard<std::mutex> hold(s.lock);
    ReleaseDownloadTask(s.pending);
    s.pending = nullptr;
    s.last = KUID();
    s.asked.clear();
}

void InitThumbnailFetch() {
    ThumbnailState& s = Thumbnails();
    std::lock_guard<std::mutex> hold(s.lock);
    ReleaseDownloadTask(s.pending);
    s.pending = nullptr;
    // Unlike a reset, this also restarts the spacing from clock time 0.
    s.lastRequest = 0;
    std::lock_guard<std::mutex> asked(s.askedLock);
    s.asked.clear();
}

void InitDescriptionFetch() {
    DescriptionState& s = Descriptions();
    std::lock_guard<std::mutex> hold(s.lock);
    ReleaseDownloadTask(s.pending);
    s.pending = nullptr;
    s.last = KUID();
    s.lastRequest = 0;
    s.asked.clear();
}

void RequestUpdatePage(UpdatePageReceiver& receiver) {
    if (!GetDownloadManager()) return;
    const UrlParts url = ServiceUrl("/games/gamefiles/korval/update.htm", KUID());
    DownloadTask* task = RequestDownload(url, DownloadTask::kFresh, -1);
    if (!task) return;
    while (!task->IsFinished()) Vex::Time::Delay(100);
    // The outcome must be read before the release, which gives up this function's hold on the
    // task.
    const bool arrived = !task->IsCancelled() && task->GetState() != DownloadTask::kFailed;
    ReleaseDownloadTask(task);
    if (arrived) receiver.OnUpdatePageProgress(1.0f);
}

const DownloadTask* PendingThumbnailRequest() {
    ThumbnailState& s = Thumbnails();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.pending;
}

const DownloadTask* PendingDescriptionRequest() {
    DescriptionState& s = Descriptions();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.pending;
}
