/*
 * Runs threads, mutexes, semaphores and events against real concurrency, usually by bringing a
 * second thread to a known point and checking the object from the test thread. Progress is awaited
 * with WaitUntil, a latch or a join, while checks that expect a wait to fail use a zero or short
 * timeout so that they end by themselves. Locals captured by reference are shared with the other
 * thread, so a thread must be finished before those locals go away.
 */
#include "vex/base/thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <thread>

#include "vex/base/sync.h"
#include "vex/base/time.h"
#include "vex/testing/wait_until.h"

using Vex::Testing::WaitUntil;

TEST(Thread, RunsOnlyAfterResumeAndReportsItsState) {
    // The event starts unset and holds the body inside its run, which gives the test time to see
    // IsRunning as true. It is declared before t, as is ranOn, so both outlive the thread that
    // refers to them.
    Vex::WEvent release(true, false);
    std::atomic<uint32_t> ranOn{0};
    Vex::Thread t([&](Vex::Thread& self) {
        ranOn = Vex::Thread::GetCurrentThreadId();
        release.Wait(-1);
        EXPECT_TRUE(self.IsRunning());
    });
    ASSERT_TRUE(t.Create());
    t.SetPriority(2);
    EXPECT_TRUE(WaitUntil([&] { return t.GetThreadId() != 0; }));  // started, held at the gate
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.IsFinished());
    EXPECT_FALSE(t.Wait(0));
    // Still zero although the thread has an id: the system thread exists, but the body has not
    // been entered.
    EXPECT_EQ(ranOn.load(), 0u);

    t.Resume();
    EXPECT_TRUE(WaitUntil([&] { return t.IsRunning(); }));
    // The body is blocked on release, so this wait has to run out. Calling Set before it would let
    // the thread end and the check fail.
    EXPECT_FALSE(t.Wait(20));
    release.Set();
    EXPECT_TRUE(t.Wait(-1));
    EXPECT_TRUE(t.IsFinished());
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(ranOn.load(), t.GetThreadId());
    EXPECT_NE(t.GetThreadId(), Vex::Thread::GetCurrentThreadId());
}

TEST(Thread, NeverResumedThreadEndsWithoutRunning) {
    std::atomic<bool> ran{false};
    {
        // The inner scope destroys the created but unresumed thread before ran is read, so a body
        // started during destruction would be noticed.
        Vex::Thread t([&](Vex::Thread&) { ran = true; });
        ASSERT_TRUE(t.Create());
    }
    EXPECT_FALSE(ran.load());
    Vex::Thread never([](Vex::Thread&) {});
    EXPECT_TRUE(never.Wait(0));  // never created: nothing to wait for
}

TEST(Thread, DoneRequestEndsAPollingProcedure) {
    Vex::Thread t([](Vex::Thread& self) {
        while (!self.IsDone()) Vex::Time::Delay(1);
    });
    ASSERT_TRUE(t.Create());
    t.Resume();
    // Checked before the request, since the body's loop ends just when IsDone turns true.
    EXPECT_FALSE(t.IsDone());
    t.RequestDone();
    EXPECT_TRUE(t.Wait(-1));
}

TEST(Thread, IdsAreSystemThreadIds) {
    EXPECT_EQ(Vex::Thread::GetProcessId(), static_cast<int>(getpid()));
    // The test runner's main thread is the process's initial thread.
    EXPECT_EQ(Vex::Thread::GetCurrentThreadId(), static_cast<uint32_t>(getpid()));
}

TEST(Mutex, RecursiveForItsOwnerTimedForOthers) {
    Vex::Mutex m;
    ASSERT_TRUE(m.Lock());
    // The depth is now two, so it takes two successful Unlock calls before another thread can get
    // the mutex.
    ASSERT_TRUE(m.Lock(0));  // recursive
    // The failing attempts need a thread of their own, because the owner would simply lock
    // recursively.
    std::thread other([&] {
        EXPECT_FALSE(m.TryLock());
        const int64_t start = Vex::Time::Ms();
        EXPECT_FALSE(m.Lock(50));
        // One millisecond below the requested 50 leaves room for rounding between the timed wait
        // and Ms.
        EXPECT_GE(Vex::Time::Ms() - start, 49);
        EXPECT_FALSE(m.Unlock());  // not the owner: nothing changes
    });
    other.join();
    EXPECT_TRUE(m.Unlock());
    // One of the two levels has been released, and the mutex must still be closed to others.
    std::thread stillHeld([&] { EXPECT_FALSE(m.TryLock()); });
    stillHeld.join();
    EXPECT_TRUE(m.Unlock());
    EXPECT_FALSE(m.Unlock());

    std::latch taken(1);
    std::thread waiter([&] {
        EXPECT_TRUE(m.Lock(-1));
        taken.count_down();
        EXPECT_TRUE(m.Unlock());
    });
    taken.wait();
    waiter.join();
}

TEST(Semaphore, CountsAreBoundedAndWaitsTimeOut) {
    Vex::Semaphore s(1, 2);
    EXPECT_TRUE(s.Wait(0));
    EXPECT_FALSE(s.Wait(0));
    EXPECT_FALSE(s.Wait(30));
    int32_t previous = -1;
    // The single initial count was taken above, so the previous count is 0 and adding 2 reaches
    // the maximum exactly.
    EXPECT_TRUE(s.Release(2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(s.Release(1, &previous));  // would pass the maximum
    // The refused release still reports the current count and leaves it at 2, which the two waits
    // below then use up.
    EXPECT_EQ(previous, 2);
    EXPECT_FALSE(s.Release(0));
    EXPECT_TRUE(s.Wait(0));
    EXPECT_TRUE(s.Wait(0));

    std::thread waiter([&] { EXPECT_TRUE(s.Wait(-1)); });
    // It does not matter whether the waiter is already blocked: the released count is either
    // handed over or found when it arrives.
    EXPECT_TRUE(s.Release());
    waiter.join();
    EXPECT_FALSE(s.Wait(0));
}

TEST(WEvent, AutomaticResetReleasesOneWaiterPerSet) {
    Vex::WEvent e(false, false);
    std::atomic<int> woken{0};
    std::atomic<int> waiting{0};
    auto waiter = [&] {
        // Counted before the wait begins, so a value of 2 shows that both threads have started,
        // not that both are blocked.
        ++waiting;
        if (e.Wait(2000)) ++woken;
    };
    std::thread a(waiter), b(waiter);
    ASSERT_TRUE(WaitUntil([&] { return waiting.load() == 2; }));
    Vex::Time::Delay(20);  // let both block; the count below holds either way
    e.Set();
    // The first Set must be consumed before the second. Setting an event that is still set adds
    // nothing, and one waiter would then time out after 2000 ms.
    ASSERT_TRUE(WaitUntil([&] { return woken.load() >= 1; }));
    e.Set();
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_FALSE(e.Wait(0));  // each Set was taken by exactly one waiter
}
