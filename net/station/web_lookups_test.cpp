// The web look-ups' throttles, step by step on an injected application clock: which asks
// make a request and which return early. The manager's tasks go nowhere: the service host
// setting is empty, so each task fails on its own without reaching any peer.
#include "net/station/web_lookups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "net/download/download_manager.h"
#include "net/download/download_task.h"
#include "net/download/service_settings.h"
#include "net/url/url_parts.h"
#include "vex/testing/temp_folder.h"

namespace {

std::atomic<float> g_clock{0};

struct Step {
    float clock;
    KUID kuid;
    bool answer;          // the thumbnail's answer (the description has none)
    const char* request;  // the compact KUID text of the request this ask makes, or null
    bool resetBefore = false;
};

class WebLookups : public ::testing::Test {
protected:
    void SetUp() override {
        SetServiceHosts(ServiceHosts());
        SetApplicationClockSource([] { return g_clock.load(); });
        manager_ = std::make_unique<DownloadManager>(temp_.Path());
        InstallDownloadManager(manager_.get());
        InitThumbnailFetch();
        InitDescriptionFetch();
    }
    void TearDown() override {
        InitThumbnailFetch();
        InitDescriptionFetch();
        InstallDownloadManager(nullptr);
        manager_.reset();
        SetApplicationClockSource(nullptr);
    }
    static std::string Requested(const DownloadTask* task) {
        return task ? std::string(FormatUrl(task->GetRequestedUrl()).View()) : std::string();
    }

    Vex::Testing::TempFolder temp_{"korval-lookups"};
    std::unique_ptr<DownloadManager> manager_;
};

} // namespace

TEST_F(WebLookups, ThumbnailAsksFollowTheirPrecedence) {
    const Step steps[] = {
        {0.0f, KUID(1, 1), true, nullptr},      // within 3 s of the start time 0
        {3.0f, KUID(1, 1), true, nullptr},      // exactly 3 s is still too soon
        {9.0f, KUID(-3, 100), false, nullptr},  // no web thumbnail for a negative user id
        {9.0f, KUID(1, 1), true, "1:1"},
        {10.0f, KUID(2, 2), true, nullptr},     // one second later: the first is pending
        {20.0f, KUID(2, 2), true, nullptr},     // pending until a reset, whatever the clock
        {20.5f, KUID(1, 1), true, "1:1", true}, // a reset forgets the asked KUID
        {22.0f, KUID(3, 3), true, nullptr, true},  // the spacing outlives a reset
    };
    const std::string base = "https:///games/gamefiles/korval/scripts/asset_thumbnail.php?SearchCriteria=";
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        if (s.resetBefore) ResetThumbnailFetch();
        const DownloadTask* before = PendingThumbnailRequest();
        g_clock = s.clock;
        EXPECT_EQ(RequestAssetThumbnail(s.kuid), s.answer);
        const DownloadTask* after = PendingThumbnailRequest();
        if (s.request) {
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(Requested(after), base + s.request);
        } else {
            EXPECT_EQ(after, before);
        }
    }
    g_clock = 30.0f;
    EXPECT_TRUE(RequestAssetThumbnail(KUID(5, 6, 7)));
    EXPECT_EQ(Requested(PendingThumbnailRequest()), base + "5:6:7");

    // Without a manager nothing is asked, though the answer stays true.
    ResetThumbnailFetch();
    InstallDownloadManager(nullptr);
    g_clock = 100.0f;
    EXPECT_TRUE(RequestAssetThumbnail(KUID(8, 8)));
    EXPECT_EQ(PendingThumbnailRequest(), nullptr);
}

TEST_F(WebLookups, DescriptionAsksFollowTheirPrecedence) {
    const Step steps[] = {
        {0.0f, KUID(1, 1), false, nullptr},   // within 3 s of the start time 0
        {9.0f, KUID(-3, 100), false, nullptr},
        {9.0f, KUID(1, 1), false, "1:1"},
        {10.0f, KUID(2, 2), false, nullptr},  // pending
        {20.0f, KUID(1, 1), false, nullptr},  // the KUID asked last, well past the spacing
        {20.0f, KUID(1, 1), false, "1:1", true},  // the reset forgets it
    };
    const std::string base = "https:///games/gamefiles/korval/scripts/asset_description.php?SearchCriteria=";
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        if (s.resetBefore) ResetDescriptionFetch();
        const DownloadTask* before = PendingDescriptionRequest();
        g_clock = s.clock;
        RequestAssetDescription(s.kuid);
        const DownloadTask* after = PendingDescriptionRequest();
        if (s.request) {
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(Requested(after), base + s.request);
        } else {
            EXPECT_EQ(after, before);
        }
    }
    // The thumbnail reset resets the description look-up too.
    ResetThumbnailFetch();
    EXPECT_EQ(PendingDescriptionRequest(), nullptr);
    g_clock = 30.0f;
    RequestAssetDescription(KUID(1, 1));
    EXPECT_NE(PendingDescriptionRequest(), nullptr);
}

TEST_F(WebLookups, TheUpdatePageReportsNothingWhenItDoesNotArrive) {
    struct Receiver : UpdatePageReceiver {
        int reports = 0;
        void OnUpdatePageProgress(float) override { ++reports; }
    } receiver;
    RequestUpdatePage(receiver);  // the empty host: the request fails
    EXPECT_EQ(receiver.reports, 0);
    InstallDownloadManager(nullptr);
    RequestUpdatePage(receiver);
    EXPECT_EQ(receiver.reports, 0);
}
