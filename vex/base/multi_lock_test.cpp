/*
 * Checks the all-or-nothing promise of MultiLock with real threads: free objects, a time-out, a
 * late release and a repeated object. The cases also look at the objects after the call, since the
 * result code alone would not show a unit or mutex taken by mistake. Helper threads signal through
 * atomics and are joined before the locals they capture go away.
 */
#include "vex/base/multi_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vex/base/time.h"

namespace {

using Vex::MultiLock;

TEST(MultiLock, TakesEveryObjectWhenAllAreFree) {
    Vex::Semaphore semaphore(1, 5);
    Vex::Mutex a, b;
    Vex::SyncObject* objects[] = {&semaphore, &a, &b};
    MultiLock lock(objects, 3);
    ASSERT_EQ(lock.Lock(0), MultiLock::kLocked);
    EXPECT_FALSE(semaphore.Wait(0));  // its unit was taken
    // Another thread has to ask, because this one already owns both mutexes.
    std::thread([&] { EXPECT_FALSE(a.TryLock()); EXPECT_FALSE(b.TryLock()); }).join();
    EXPECT_TRUE(a.Unlock());
    EXPECT_TRUE(b.Unlock());
}

TEST(MultiLock, TakesNothingWhenOneObjectStaysBusy) {
    Vex::Semaphore semaphore(1, 5);
    Vex::Mutex mutex;
    std::atomic<bool> held{false}, release{false};
    std::thread owner([&] {
        mutex.Lock();
        held = true;
        while (!release) Vex::Time::Delay(1);
        mutex.Unlock();
    });
    while (!held) Vex::Time::Delay(1);
    Vex::SyncObject* objects[] = {&semaphore, &mutex};
    MultiLock lock(objects, 2);
    const int64_t start = Vex::Time::Ms();
    EXPECT_EQ(lock.Lock(60), MultiLock::kTimedOut);
    // Five milliseconds less than the 60 asked for leave room for clock granularity.
    EXPECT_GE(Vex::Time::Ms() - start, 55);
    EXPECT_TRUE(semaphore.Wait(0));  // the free semaphore kept its unit
    semaphore.Release();
    release = true;
    owner.join();
}

TEST(MultiLock, WakesWhenTheLastObjectIsReleased) {
    Vex::Semaphore semaphore(0, 5);
    Vex::Mutex mutex;
    // Starts at a value that is none of the three result codes, so an early return would be
    // noticed.
    std::atomic<int32_t> result{-1};
    std::atomic<bool> unlockedByWaiter{false};
    std::thread waiter([&] {
        Vex::SyncObject* objects[] = {&mutex, &semaphore};
        MultiLock lock(objects, 2);
        result = lock.Lock(-1);
        // The waiter unlocks, since Lock made that thread the owner.
        unlockedByWaiter = mutex.Unlock();
    });
    Vex::Time::Delay(30);
    EXPECT_EQ(result.load(), -1);  // still waiting for the semaphore
    ASSERT_TRUE(semaphore.Release());
    waiter.join();
    EXPECT_EQ(result.load(), MultiLock::kLocked);
    EXPECT_TRUE(unlockedByWaiter.load());
    EXPECT_FALSE(semaphore.Wait(0));
}

TEST(MultiLock, RefusesAnObjectGivenTwice) {
    Vex::Mutex mutex;
    Vex::SyncObject* objects[] = {&mutex, &mutex};
    MultiLock lock(objects, 2);
    EXPECT_EQ(lock.Lock(0), MultiLock::kInvalid);
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
}

} // namespace
