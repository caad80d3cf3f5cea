/*
 * Checks on which thread a submitted call runs, how many workers run together, when an idle one
 * ends and what a submitter is told after an exception or a shut-down. Each test builds its own
 * WorkerCallQueue, so calls and workers do not carry over from one test to the next. Calls report
 * back through the test's local variables, so a test must see its calls finish or be dropped
 * before those go out of scope. Main-thread calls from elsewhere run only while the test thread
 * runs queued calls or waits inside a submission.
 */
#include "core/threads/worker_call_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/threads/event_lock.h"
#include "core/threads/test_callback.h"
#include "core/threads/thread_role.h"
#include "vex/sys/thread_messages.h"
#include "vex/testing/fake_clock.h"
#include "vex/testing/wait_until.h"

using Vex::Testing::WaitUntil;

namespace {

uint32_t Self() { return Vex::Thread::GetCurrentThreadId(); }

enum class RunsOn { kInline, kWorker, kMainWhenItRunsCalls };

struct FlagCase {
    uint32_t flags;
    RunsOn runsOn;
};

} // namespace

TEST(WorkerCallQueue, FlagsDecideWhereAMainThreadSubmissionRuns) {
    ASSERT_TRUE(ThreadRole::OnMainThread());
    // The values are sums of WorkerCallFlag bits: 18 is 16 + 2 and lands where 16 does, since 2
    // means nothing; 9 is 1 + 8, a main-thread call that is queued even though the submitter is
    // the main thread.
    const FlagCase cases[] = {
        {0, RunsOn::kInline},   {2, RunsOn::kInline},  {3, RunsOn::kInline},
        {4, RunsOn::kInline},   {16, RunsOn::kWorker}, {18, RunsOn::kWorker},
        {8, RunsOn::kWorker},   {24, RunsOn::kWorker}, {9, RunsOn::kMainWhenItRunsCalls},
        {11, RunsOn::kMainWhenItRunsCalls},
    };
    WorkerCallQueue queue;
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.flags);
        // 0 marks a call that has not run yet, which relies on no thread having the id 0.
        std::atomic<uint32_t> ranOn{0};
        ASSERT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([&] { ranOn = Self(); }), c.flags, 0));
        switch (c.runsOn) {
        case RunsOn::kInline:
            EXPECT_EQ(ranOn.load(), Self());
            break;
        case RunsOn::kWorker:
            // With 16 and 18 the submission has already waited for the call; with 8 and 24 it
            // returned at once, so the result has to be polled for.
            ASSERT_TRUE(WaitUntil([&] { return ranOn.load() != 0; }));
            EXPECT_NE(ranOn.load(), Self());
            break;
        case RunsOn::kMainWhenItRunsCalls:
            EXPECT_EQ(ranOn.load(), 0u);  // only the main thread may run it, and it has not yet
            EXPECT_EQ(queue.RunOneWorkerCall(0), 0);  // it was the only call queued
            EXPECT_EQ(ranOn.load(), Self());
            break;
        }
    }
}

TEST(WorkerCallQueue, MainThreadCallFromAnotherThreadWaitsForMainAndWakesItOnce) {
    WorkerCallQueue queue;
    const uint32_t mainId = Self();
    // The second round shows that another waiting call adds no second wake-up message.
    for (int round = 0; round < 2; ++round) {
        std::atomic<uint32_t> ranOn{0};
        std::atomic<bool> submitted{false};
        std::thread worker([&] {
            EXPECT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([&] { ranOn = Self(); }), 3, 0));
            submitted = true;
        });
        // The submitter blocks until the main thread runs queued calls.
        ASSERT_TRUE(WaitUntil([&] { return queue.GetQueuedCount() == 1; }));
        EXPECT_FALSE(submitted.load());
        while (ranOn.load() == 0) queue.RunOneWorkerCall(0);
        worker.join();
        EXPECT_TRUE(submitted.load());
        EXPECT_EQ(ranOn.load(), mainId);
        // The wake-up message is posted once per process, whatever ran before.
        EXPECT_EQ(Vex::CountThreadMessages(mainId, WorkerCallQueue::kMainThreadWakeMessage), 1u);
    }
}

TEST(WorkerCallQueue, AtMostFourWorkersRunAtOnce) {
    WorkerCallQueue queue;
    // Manual reset: one Set releases the four blocked calls and also lets the fifth through when
    // it arrives later.
    Vex::WEvent gate(true, false);
    std::atomic<int> running{0}, peak{0}, finished{0};
    std::mutex idsLock;
    std::set<uint32_t> ids;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([&] {
            const int now = ++running;
            int seen = peak.load();
            // Raises peak to now unless another call has stored a higher value; a failed exchange
            // reloads seen, so with now 2 and seen 3 the loop ends.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            {
                std::lock_guard<std::mutex> g(idsLock);
                ids.insert(Self());
            }
            gate.Wait(-1);
            --running;
            ++finished;
        }), 24, 0));
    }
    // All four are held at the gate, so the two counts below cannot change while they are read.
    ASSERT_TRUE(WaitUntil([&] { return running.load() == 4; }));
    EXPECT_EQ(queue.GetWorkerCount(), 4);
    EXPECT_EQ(queue.GetQueuedCount(), 1);  // the fifth waits for a free worker
    gate.Set();
    ASSERT_TRUE(WaitUntil([&] { return finished.load() == 5; }));
    EXPECT_EQ(peak.load(), 4);
    EXPECT_LE(ids.size(), 4u);
    EXPECT_EQ(ids.count(Self()), 0u);
}

TEST(WorkerCallQueue, WorkerEndsAfterFiveIdleSecondsAndTheNextCallStartsOne) {
    Vex::Testing::FakeClock clock;
    WorkerCallQueue queue(&clock);
    std::atomic<uint32_t> first{0};
    ASSERT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([&] { first = Self(); }), 16, 0));
    EXPECT_NE(first.load(), 0u);
    // The worker must have begun its timed wait before the clock moves, or its deadline would be
    // counted from the later time.
    ASSERT_TRUE(clock.AwaitTimedWaiters(1));  // idle, waiting for work
    EXPECT_EQ(queue.GetWorkerCount(), 1);

    clock.Advance(WorkerCallQueue::kWorkerIdleMs - 1);
    // The idle worker has compared the moved time with its deadline and stays.
    ASSERT_TRUE(clock.AwaitDeadlineChecks());
    EXPECT_EQ(queue.GetWorkerCount(), 1);
    EXPECT_EQ(clock.TimedWaiters(), 1);

    // 4999 + 1 reaches the 5000 ms deadline exactly.
    clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return queue.GetWorkerCount() == 0; }));
    EXPECT_EQ(clock.TimedWaiters(), 0);

    std::atomic<uint32_t> second{0};
    ASSERT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([&] { second = Self(); }), 16, 0));
    EXPECT_NE(second.load(), 0u);
    EXPECT_NE(second.load(), Self());
    EXPECT_EQ(queue.GetWorkerCount(), 1);
}

TEST(WorkerCallQueue, ExceptionInACallCountsAsRun) {
    WorkerCallQueue queue;
    // 0 runs the call inline and 16 on a worker; both have finished when the submission returns,
    // so destroyed can be checked at once.
    for (uint32_t flags : {0u, 16u}) {
        SCOPED_TRACE(flags);
        std::atomic<int> destroyed{0};
        EXPECT_TRUE(queue.SubmitWorkerCall(
            new FunctionCallback([] { throw std::runtime_error("call failed"); }, &destroyed), flags, 0));
        EXPECT_EQ(destroyed.load(), 1);
    }
    std::atomic<int> destroyed{0};
    // An int is not a std::exception, so this holds only if the queue catches every type; 9 makes
    // it surface inside RunOneWorkerCall instead.
    ASSERT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([] { throw 7; }, &destroyed), 9, 0));
    EXPECT_EQ(queue.RunOneWorkerCall(0), 0);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(WorkerCallQueue, RunOneTakesCallsInOrderAndAnswersHowManyWereLeft) {
    WorkerCallQueue queue;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([&order, i] { order.push_back(i); }), 9, 0));
    }
    // Three calls were queued before this one was taken, so the answer is 3 - 1 = 2.
    EXPECT_EQ(queue.RunOneWorkerCall(0), 2);
    EXPECT_EQ(queue.RunOneWorkerCall(0), 1);
    EXPECT_EQ(queue.RunOneWorkerCall(0), 0);  // ran the last one
    EXPECT_EQ(queue.RunOneWorkerCall(0), 0);  // nothing left
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    // An extra exclusion passes over calls that carry it.
    std::atomic<bool> ran{false};
    ASSERT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([&] { ran = true; }), 13, 0));
    // 13 is 1 + 4 + 8, so the exclusion matches. The answer 0 also stands for having run the last
    // call, so only ran tells the two apart.
    EXPECT_EQ(queue.RunOneWorkerCall(kWorkerCallNotInLockWait), 0);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(queue.RunOneWorkerCall(0), 0);
    EXPECT_TRUE(ran.load());
}

TEST(WorkerCallQueue, ShutdownDropsQueuedCallsAndRefusesNewOnes) {
    WorkerCallQueue queue;
    EventLock lock;
    ASSERT_TRUE(lock.TryLock());
    std::atomic<int> destroyed{0};
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    std::thread submitter([&] {
        result = queue.SubmitWorkerCall(new FunctionCallback([&] { ran = true; }, &destroyed), 1, 0, &lock);
    });
    // Shutting down before the call is queued would test the refusal of a new call instead of the
    // dropping of a waiting one.
    ASSERT_TRUE(WaitUntil([&] { return queue.GetQueuedCount() == 1; }));
    queue.Shutdown();
    submitter.join();
    EXPECT_EQ(result.load(), 0);  // the waiting submitter is told it was dropped
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(lock.IsHeld());  // its lock to release was released
    EXPECT_EQ(queue.GetWorkerCount(), 0);

    EXPECT_FALSE(queue.SubmitWorkerCall(new FunctionCallback([&] { ran = true; }, &destroyed), 8, 0));
    // A refused callback is still deleted by the queue, so the caller must not touch it after a
    // false answer.
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(queue.RunOneWorkerCall(0), 0);
    EXPECT_FALSE(ran.load());
}

TEST(WorkerCallQueue, WaitingMainThreadRunsCallsQueuedForIt) {
    // The main thread waits for a worker call whose body needs a main-thread call: without the
    // main thread running its queue while it waits, neither would finish.
    WorkerCallQueue queue;
    std::atomic<uint32_t> innerOn{0};
    ASSERT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([&] {
        // This submission blocks the worker until the main thread, itself blocked in the outer
        // one, runs the inner call.
        EXPECT_TRUE(queue.SubmitWorkerCall(new FunctionCallback([&] { innerOn = Self(); }), 1, 0));
    }), 16, 0));
    EXPECT_EQ(innerOn.load(), Self());
}
