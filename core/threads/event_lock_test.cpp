/*
 * Checks that the lock admits one holder at a time, can be released by a different thread, and
 * survives a release while free. Threads report each acquisition through an atomic counter that
 * the test polls.
 */
#include "core/threads/event_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vex/base/log.h"
#include "vex/testing/wait_until.h"

using Vex::Testing::WaitUntil;

TEST(EventLock, OneHolderAndAnyThreadMayRelease) {
    EventLock lock;
    EXPECT_FALSE(lock.IsHeld());
    lock.Lock();
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_FALSE(lock.TryLock());

    std::atomic<int> taken{0};
    // The main thread still holds the lock, so neither thread can count itself until a release.
    std::thread a([&] { lock.Lock(); ++taken; });
    std::thread b([&] { lock.Lock(); ++taken; });
    std::thread releaser([&] { EXPECT_TRUE(lock.Unlock()); });  // not the thread that took it
    releaser.join();
    // The winner never unlocks, so the count stays at 1 until the main thread releases on its
    // behalf.
    ASSERT_TRUE(WaitUntil([&] { return taken.load() == 1; }));  // one waiter wins
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_TRUE(lock.Unlock());
    ASSERT_TRUE(WaitUntil([&] { return taken.load() == 2; }));
    a.join();
    b.join();
    EXPECT_TRUE(lock.Unlock());
    EXPECT_TRUE(lock.TryLock());
    EXPECT_TRUE(lock.Unlock());
}

TEST(EventLock, ReleasingAFreeLockIsIgnoredAndLogged) {
    std::mutex linesLock;
    std::vector<std::string> lines;
    Vex::Log::SetTestSink([&](std::string_view line) {
        std::lock_guard<std::mutex> g(linesLock);
        lines.emplace_back(line);
    });
    EventLock lock;
    EXPECT_FALSE(lock.Unlock());
    // The sink refers to local variables, so it is removed before they are read without the mutex
    // and go out of scope.
    Vex::Log::SetTestSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("EventLock::Unlock> lock is not held"), std::string::npos);
    // The count did not go negative: one lock still excludes the next.
    EXPECT_TRUE(lock.TryLock());
    EXPECT_FALSE(lock.TryLock());
    EXPECT_TRUE(lock.Unlock());
}
