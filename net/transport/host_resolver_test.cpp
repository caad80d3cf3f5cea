#include "net/transport/host_resolver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "vex/base/thread.h"
#include "vex/base/time.h"
#include "vex/testing/wait_until.h"

namespace {

TEST(HostResolver, LocalhostNeedsNoLookUp) {
    for (const char* name : {"LOCALHOST", "localhost", "LocalHost"}) {
        sockaddr_in a;
        std::memset(&a, 0x5A, sizeof a);
        ASSERT_TRUE(LookupHost(name, 8080, a));
        EXPECT_EQ(a.sin_family, AF_INET);
        EXPECT_EQ(a.sin_port, htons(8080));
        EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        for (unsigned char b : a.sin_zero) EXPECT_EQ(b, 0);
    }
    sockaddr_in literal;
    ASSERT_TRUE(LookupHost("127.0.0.1", 21, literal));
    EXPECT_EQ(literal.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(literal.sin_port, htons(21));
}

TEST(HostResolver, SwitchedOffFailsAfterItsWaitAndLeavesNothingQueued) {
    SetHostResolverEnabled(false);
    sockaddr_in a{};
    const int64_t start = Vex::Time::Ms();
    EXPECT_FALSE(ResolveHost("localhost", 80, a));
    const int64_t waited = Vex::Time::Ms() - start;
    EXPECT_GE(waited, 4990);
    EXPECT_LT(waited, 6500);
    const HostResolverSnapshot s = GetHostResolverSnapshot();
    EXPECT_EQ(s.queued, 0);
    EXPECT_FALSE(s.hasThread);
}

// Look-ups the test controls: "slow.test" answers after 6 s, every other name at once with
// an address of its own. Each answer records the resolver thread that gave it.
std::atomic<uint32_t> g_lastLookupThread{0};
bool ScriptedLookup(const char* host, uint16_t port, sockaddr_in& out) {
    g_lastLookupThread = Vex::Thread::GetCurrentThreadId();
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    if (std::strcmp(host, "slow.test") == 0) {
        Vex::Time::Delay(6000);
        out.sin_addr.s_addr = htonl(0x0A000001);
        return true;
    }
    out.sin_addr.s_addr = htonl(std::strcmp(host, "quick.test") == 0 ? 0x0A000002 : 0x0A000003);
    return true;
}

TEST(HostResolver, LateAnswerIsDroppedAndTheThreadRestarts) {
    SetHostLookupForTesting(ScriptedLookup);
    SetHostResolverEnabled(true);

    sockaddr_in slow{};
    const int64_t start = Vex::Time::Ms();
    EXPECT_FALSE(ResolveHost("slow.test", 80, slow));
    EXPECT_LT(Vex::Time::Ms() - start, 5500);
    EXPECT_EQ(slow.sin_addr.s_addr, 0u);  // nothing was written for the caller that gave up
    const uint32_t firstThread = g_lastLookupThread.load();

    // Queued while the slow look-up still runs: when that answer comes the front request is
    // for another host, so the answer is dropped and this request gets its own.
    sockaddr_in quick{};
    EXPECT_TRUE(ResolveHost("quick.test", 81, quick));
    EXPECT_GE(Vex::Time::Ms() - start, 5900);
    EXPECT_EQ(quick.sin_addr.s_addr, htonl(0x0A000002));
    EXPECT_EQ(quick.sin_port, htons(81));
    EXPECT_EQ(g_lastLookupThread.load(), firstThread);

    // With the queue empty the thread ends itself; the next resolve starts a fresh one.
    ASSERT_TRUE(Vex::Testing::WaitUntil([] { return GetHostResolverSnapshot().ended; }));
    EXPECT_TRUE(GetHostResolverSnapshot().hasThread);
    sockaddr_in again{};
    EXPECT_TRUE(ResolveHost("other.test", 82, again));
    EXPECT_EQ(again.sin_addr.s_addr, htonl(0x0A000003));
    EXPECT_NE(g_lastLookupThread.load(), firstThread);

    StopHostResolver();
    EXPECT_FALSE(GetHostResolverSnapshot().hasThread);
    SetHostResolverEnabled(false);
    SetHostLookupForTesting(nullptr);
}

TEST(HostResolver, ConcurrentCallersEachGetTheirOwnAnswer) {
    SetHostLookupForTesting(ScriptedLookup);
    SetHostResolverEnabled(true);
    sockaddr_in a{}, b{};
    bool okA = false, okB = false;
    std::thread ta([&] { okA = ResolveHost("quick.test", 1, a); });
    std::thread tb([&] { okB = ResolveHost("x.test", 2, b); });
    ta.join();
    tb.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    EXPECT_EQ(a.sin_addr.s_addr, htonl(0x0A000002));
    EXPECT_EQ(b.sin_addr.s_addr, htonl(0x0A000003));
    EXPECT_EQ(b.sin_port, htons(2));
    StopHostResolver();
    SetHostResolverEnabled(false);
    SetHostLookupForTesting(nullptr);
}

} // namespace
