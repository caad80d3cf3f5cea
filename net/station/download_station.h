#pragma once
// The download-station client as the asset database sees it: its start and stop, and the
// block of its state that the index file carries. Nothing in this program creates a download
// manager, so the polling thread idles and no request is ever made.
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

    // Shuts the client down, resets LASTRECEIVEDFILE to "0" and the retry and last-search
    // times to 0, enables it and, when `polling`, starts the polling thread.
    static void Init(bool polling = true);
    // Stops the polling thread, drops the queued URLs and disables the station.
    static void Shutdown();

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
};

// Drops the pending thumbnail and description look-ups and forgets the KUIDs already asked.
void ResetThumbnailFetch();
// True meaning a thumbnail request is pending: false for a negative user id, true otherwise
// (no request is made here).
bool RequestAssetThumbnail(const KUID& kuid);
// Never makes a request here.
void RequestAssetDescription(const KUID& kuid);
// Whether a download manager exists: never in this program.
bool HasDownloadManager();
