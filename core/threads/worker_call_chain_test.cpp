/*
 * Drives chains from the test thread, which counts as the main thread, so main-thread steps run
 * only inside WaitIdle. Recording callbacks note the thread and moment of each step, and counters
 * show when callbacks are deleted. The shutdown test uses its own queue because a queue that has
 * shut down accepts no more calls. The last test checks the callback classes by themselves.
 */
#include "core/threads/worker_call_chain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/threads/test_callback.h"
#include "core/threads/worker_call_queue.h"
#include "vex/base/thread.h"

namespace {

uint32_t Self() { return Vex::Thread::GetCurrentThreadId(); }

// Steps append from a worker as well as from the test thread, hence the mutex; the log must
// outlive the chain.
struct StepLog {
    std::mutex lock;
    std::vector<uint32_t> threads;
    std::vector<bool> duringWait;
    std::atomic<bool> waiting{false};

    FunctionCallback* Step() {
        return new FunctionCallback([this] {
            std::lock_guard<std::mutex> g(lock);
            threads.push_back(Self());
            duringWait.push_back(waiting.load());
        });
    }
};

} // namespace

TEST(KorvalWorkerCallChain, StepsRunInOrderOnTheThreadsTheirFlagsAskFor) {
    StepLog log;
    KorvalWorkerCallChain chain;
    chain.Add(11, log.Step());  // main thread
    chain.Add(24, log.Step());  // worker
    chain.Add(9, log.Step());   // main thread
    chain.Start();
    EXPECT_TRUE(chain.IsRunning());
    {
        std::lock_guard<std::mutex> g(log.lock);
        EXPECT_TRUE(log.threads.empty());  // the first step waits for the main thread to wait
    }
    // Set before the wait, so a step run any earlier would record false.
    log.waiting = true;
    chain.WaitIdle();
    log.waiting = false;
    EXPECT_FALSE(chain.IsRunning());
    EXPECT_FALSE(chain.HasFailed());
    ASSERT_EQ(log.threads.size(), 3u);
    EXPECT_EQ(log.threads[0], Self());
    EXPECT_NE(log.threads[1], Self());
    EXPECT_EQ(log.threads[2], Self());
    // The worker step records true as well, since it is queued only after the first step has run
    // inside the wait.
    EXPECT_EQ(log.duringWait, (std::vector<bool>{true, true, true}));
}

TEST(KorvalWorkerCallChain, StartWithoutStepsLeavesItIdle) {
    KorvalWorkerCallChain chain;
    chain.Start();
    EXPECT_FALSE(chain.IsRunning());
    // Returns at once, because Start left the busy lock free.
    chain.WaitIdle();
    EXPECT_FALSE(chain.HasFailed());
}

TEST(KorvalWorkerCallChain, ExceptionInAStepIsRecordedAndTheRestStillRuns) {
    std::atomic<int> destroyed{0};
    std::atomic<bool> secondRan{false};
    KorvalWorkerCallChain chain;
    chain.Add(24, new FunctionCallback([] { throw std::runtime_error("step failed"); }, &destroyed));
    chain.Add(9, new FunctionCallback([&] { secondRan = true; }, &destroyed));
    chain.Start();
    chain.WaitIdle();
    EXPECT_TRUE(chain.HasFailed());
    EXPECT_TRUE(secondRan.load());
    // One deletion per step, the throwing one included.
    EXPECT_EQ(destroyed.load(), 2);
}

TEST(KorvalWorkerCallChain, WaitIdleReturnsOnceTheQueueHasShutDown) {
    // Declared before the chain, whose destructor deletes the unrun callback and so still writes
    // this counter.
    std::atomic<int> destroyed{0};
    WorkerCallQueue queue;
    KorvalWorkerCallChain chain;
    chain.Add(9, new FunctionCallback([] {}, &destroyed));
    chain.Start(&queue);
    queue.Shutdown();  // drops the queued first step
    chain.WaitIdle();
    EXPECT_TRUE(chain.IsRunning());  // its steps never ran
}

namespace {

struct Padding {
    int64_t words[3] = {1, 2, 3};
};

struct Target {
    virtual ~Target() = default;
    void Take(uintptr_t argument) { received = argument; }
    uintptr_t received = 0;
};

// Target sits at an offset inside it, so the member call needs a this-adjustment.
struct Derived : Padding, Target {};

} // namespace

TEST(CXCallback, BaseAnswersMinusOneAndBindingsCallTheirMemberAndAnswerZero) {
    CXCallbackBase base;
    EXPECT_EQ(base.Invoke(5), -1);

    Derived object;
    CXCallbackCPPVoidPtr<Derived> bound(&object, &Derived::Take);
    CXCallbackBase& asBase = bound;
    EXPECT_EQ(asBase.Invoke(42), 0);
    EXPECT_EQ(object.received, 42u);
    // A member call with a wrong object address could have overwritten this word.
    EXPECT_EQ(object.words[0], 1);
}
