#pragma once
// Web look-ups of a thumbnail and a description for assets that are not installed. Each is a
// throttled download request: at most one of each kind in flight, a KUID asked for once, and
// two requests at least 3 seconds of the application clock apart. The fetched files stay with
// their download tasks, which a reset releases. Without a download manager, or while the
// application clock stands still, no request is ever made.
#include "core/kuid/kuid.h"

class DownloadTask;

constexpr float kWebLookupSpacingSeconds = 3.0f;

// False when the asset cannot have a web thumbnail (negative user id); true otherwise,
// meaning pending: asked now or earlier, or deferred.
bool RequestAssetThumbnail(const KUID& kuid);
// Asks for the description when the throttle allows.
void RequestAssetDescription(const KUID& kuid);

// Release the pending requests and forget the KUIDs asked for; the thumbnail reset resets the
// description look-up too (the index is emptied through it).
void ResetThumbnailFetch();
void ResetDescriptionFetch();
// The start-up states: nothing pending, nothing asked, last request time 0.
void InitThumbnailFetch();
void InitDescriptionFetch();

// Told of the update page's progress.
class UpdatePageReceiver {
public:
    virtual ~UpdatePageReceiver() = default;
    virtual void OnUpdatePageProgress(float progress) = 0;
};
// Requests the service's update page and waits for it; reports 1.0 when it arrived. Nothing
// is reported without a manager or when the request is refused.
void RequestUpdatePage(UpdatePageReceiver& receiver);

// Inspection for tests: the pending requests, null when none.
const DownloadTask* PendingThumbnailRequest();
const DownloadTask* PendingDescriptionRequest();
