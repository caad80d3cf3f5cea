#include "net/station/download_station.h"

#include <gtest/gtest.h>

#include "core/streams/stream.h"
#include "net/station/web_lookups.h"
#include "vex/base/buffer.h"
#include "vex/base/time.h"

namespace {

std::string Bytes(TBuffer& b) {
    const Vex::DynamicBuffer* d = b.GetBuffer();
    return std::string(reinterpret_cast<const char*>(d->Data()), static_cast<size_t>(d->Length()));
}

bool ReadFrom(const std::string& bytes) {
    TBuffer b;
    b.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    b.Seek(0, 0);
    return QDBDownloadStation::Read(b);
}

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

class DownloadStation : public ::testing::Test {
protected:
    void TearDown() override {
        QDBDownloadStation::Shutdown();
        QDBDownloadStation::SetState("0", 0, {});
    }
};

TEST_F(DownloadStation, BlockBytesAndRoundTrip) {
    QDBDownloadStation::SetState("ts", 5, {"u1"});
    TBuffer out;
    QDBDownloadStation::Write(out);
    std::string want;
    Put32(want, 1);
    Put32(want, 2);
    want += "ts";
    Put32(want, 5);
    Put32(want, 0);
    Put32(want, 1);
    Put32(want, 3);
    want += std::string("u1\0", 3);
    EXPECT_EQ(Bytes(out), want);
    QDBDownloadStation::SetState("0", 0, {});
    ASSERT_TRUE(ReadFrom(want));
    EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "ts");
    EXPECT_EQ(QDBDownloadStation::LastSearchTime(), 5u);
    EXPECT_EQ(QDBDownloadStation::QueuedUrls(), std::vector<std::string>{"u1"});
}

TEST_F(DownloadStation, RefusesOtherVersionsDamageAndResetsFutureTimes) {
    QDBDownloadStation::SetState("keep", 3, {});
    std::string v2;
    Put32(v2, 2);
    EXPECT_FALSE(ReadFrom(v2));
    EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "keep");

    std::string future;
    Put32(future, 1);
    Put32(future, 0);
    const uint64_t later = Vex::Time::TimeStamp() + 3600;
    Put32(future, static_cast<uint32_t>(later));
    Put32(future, static_cast<uint32_t>(later >> 32));
    Put32(future, 0);
    ASSERT_TRUE(ReadFrom(future));
    EXPECT_EQ(QDBDownloadStation::LastSearchTime(), 0u);

    // A URL count or length beyond the block fails without allocating for it.
    std::string many = future.substr(0, future.size() - 4);
    Put32(many, 0xFFFFFFFFu);
    EXPECT_FALSE(ReadFrom(many));
    std::string longUrl = future.substr(0, future.size() - 4);
    Put32(longUrl, 1);
    Put32(longUrl, 0x7FFFFFFFu);
    EXPECT_FALSE(ReadFrom(longUrl));
    EXPECT_FALSE(ReadFrom(future.substr(0, 10)));
}

TEST_F(DownloadStation, InitStartsPollingAndShutdownStopsIt) {
    QDBDownloadStation::SetState("x", 9, {"u"});
    QDBDownloadStation::Init(true);
    EXPECT_TRUE(QDBDownloadStation::IsPolling());
    EXPECT_TRUE(QDBDownloadStation::IsEnabled());
    EXPECT_EQ(QDBDownloadStation::LastReceivedFile(), "0");
    EXPECT_EQ(QDBDownloadStation::LastSearchTime(), 0u);
    QDBDownloadStation::Shutdown();
    EXPECT_FALSE(QDBDownloadStation::IsPolling());
    EXPECT_FALSE(QDBDownloadStation::IsEnabled());
    EXPECT_TRUE(QDBDownloadStation::QueuedUrls().empty());
    QDBDownloadStation::Init(false);
    EXPECT_FALSE(QDBDownloadStation::IsPolling());
    EXPECT_TRUE(RequestAssetThumbnail(KUID(1, 1)));
    EXPECT_FALSE(RequestAssetThumbnail(KUID(-5, 1, 127)));
}

} // namespace
