#pragma once
// The download-station client: at most every six hours it asks the community service which
// asset lists are new, queues their URLs, downloads each list once logged in and enters the
// listed assets into the asset index. Its state travels in a block of the index file. The
// asset database starts it when it opens and stops it when it closes; a polling thread runs
// one step every 500 ms. Nothing in this program creates a download manager, so each step
// returns at once and no request is ever made.
//
// Block: u32 version 1; LASTRECEIVEDFILE (u32 length, the bytes); u64 last-search time;
// u32 URL count; each URL as u32 (length + 1), the text and a NUL, in queue order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/kuid/kuid.h"

class TStream;

class QDBDownloadStation {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kPollMs = 500;
    static constexpr uint64_t kSearchIntervalSeconds = 21600;
    static constexpr float kRetrySeconds = 120.0f;

    // Shuts the client down, resets LASTRECEIVEDFILE to "0" and the retry and last-search
    // times to 0, enables it and, when `polling`, starts the polling thread.
    static void Init(bool polling = true);
    // Stops the polling thread, drops the queued URLs and disables the station.
    static void Shutdown();

    // One polling step (see the source for its order).
    static void Idle();
    // Starts a search when the last good answer is six hours old.
    static void BeginAssetUpdateSearch();
    // Takes a search answer apart: the new stamp and the asset-list URLs to queue.
    static void ParseSearchResults(const char* path, const char* container);
    // True when a search request is pending; otherwise a search is wanted at once.
    static bool ScheduleUpdateSearch();

    static void Write(TStream& stream);
    // False, with the log line, for another version or a block that does not parse; the
    // station then keeps an empty queue.
    static bool Read(TStream& stream);

    // Inspection and test seams.
    static std::string LastReceivedFile();
    static uint64_t LastSearchTime();
    static std::vector<std::string> QueuedUrls();
    static void SetState(const std::string& lastReceived, uint64_t lastSearch, const std::vector<std::string>& urls);
    static bool IsPolling();
    static bool IsEnabled();
    static float RetryTime();
    static bool AutoUpdateWanted();
    static bool HasSearchRequest();
    static bool HasAssetListRequest();
};

// Whether a download manager exists: never in this program, which creates none.
bool HasDownloadManager();
