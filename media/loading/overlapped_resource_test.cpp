/*
 * Exercises the loading system with real threads: jobs record how often, in which order and on
 * which thread their Load and Finish steps run, and the tests compare that with what the handles
 * report. Queue behaviour is made repeatable by holding the single worker inside a gated job, so
 * that whatever is queued next stays queued until a waiter takes it back or the gate opens. Jobs
 * must outlive their handles, because destroying a handle can still run a job's steps.
 */
#include "media/loading/overlapped_resource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/loading/overlapped_resource_system.h"
#include "vex/base/thread.h"
#include "vex/base/time.h"
#include "vex/testing/wait_until.h"

namespace {

using Vex::Testing::WaitUntil;

uint32_t Tid() { return Vex::Thread::GetCurrentThreadId(); }

// A job whose Load can be held on a gate, recording where and in which order its steps ran.
struct Job {
    // Set at the start of Load, before the gate, so a test can wait until the step is really
    // running and not merely queued.
    Vex::WEvent started{true, false};
    Vex::WEvent gate{true, true};  // open unless a test closes it
    std::atomic<int> loads{0}, finishes{0};
    std::atomic<uint32_t> loadThread{0}, finishThread{0};
    bool loadResult = true;
    int tag = 0;
    std::vector<int>* order = nullptr;
    std::mutex* orderMutex = nullptr;

    static bool Load(void* user) {
        Job& job = *static_cast<Job*>(user);
        job.loadThread = Tid();
        job.started.Set();
        job.gate.Wait(-1);
        if (job.order) {
            std::lock_guard<std::mutex> lock(*job.orderMutex);
            job.order->push_back(job.tag);
        }
        // Raised after the tag is pushed, so a test that has seen the count may read the order
        // without the mutex.
        ++job.loads;
        return job.loadResult;
    }
    static bool Finish(void* user) {
        Job& job = *static_cast<Job*>(user);
        job.finishThread = Tid();
        ++job.finishes;
        return true;
    }
};

// The members' order matters: destruction runs backwards, so the blocker's handle goes first,
// while its job and the system it waits through still exist. A test that holds the worker must
// open the gate before it ends, since that destructor waits for the blocker's Load without a time
// limit.
class OverlappedLoading : public ::testing::Test {
protected:
    // Occupies the worker with a job held on its gate, so later requests stay queued.
    void HoldWorker() {
        blocker_.gate.Reset();
        ASSERT_TRUE(Start(blockerHandle_, blocker_));
        // The event is set inside Load, so from here on the blocker has left the heap and
        // QueuedCount does not include it.
        ASSERT_TRUE(blocker_.started.Wait(10000));
    }
    void ReleaseWorker() { blocker_.gate.Set(); }

    bool Start(Overlapped& handle, Job& job) {
        return StartCallbackRequest(handle, "job", &system_, &job, &Job::Load, &Job::Finish);
    }
    uint32_t State(const Overlapped& handle) { return handle.request->state.load(); }

    OverlappedResourceSystem system_;
    Job blocker_;
    Overlapped blockerHandle_;  // destroyed before the system
};

// The second system replaces the fixture's in the process-wide pointer. Its destructor clears the
// pointer because it still names that system, and does not bring the earlier one back, so the
// result is null although system_ is alive.
TEST_F(OverlappedLoading, TheSystemIsProcessWideWhileItLives) {
    EXPECT_EQ(OverlappedResourceSystem::Instance(), &system_);
    {
        auto other = std::make_unique<OverlappedResourceSystem>();
        EXPECT_EQ(OverlappedResourceSystem::Instance(), other.get());
    }
    EXPECT_EQ(OverlappedResourceSystem::Instance(), nullptr);
}

TEST_F(OverlappedLoading, TheOldestRequestRunsFirst) {
    HoldWorker();
    std::vector<int> order;
    std::mutex orderMutex;
    Job older, newer;
    older.tag = 1;
    newer.tag = 2;
    for (Job* job : {&older, &newer}) {
        job->order = &order;
        job->orderMutex = &orderMutex;
    }
    Overlapped olderHandle, newerHandle;
    // Built by hand because StartCallbackRequest would queue the request at once, and here
    // construction and queueing must happen in opposite orders.
    auto make = [this](Overlapped& handle, Job& job) {
        auto* request = new OverlappedResourceCallback(&job, &Job::Load, &Job::Finish);
        request->system = &system_;
        request->owner = &handle;
        handle.request = request;
    };
    make(olderHandle, older);
    // The age counts from construction, so this gap makes the first request about 0.03 seconds
    // older.
    Vex::Time::Delay(30);
    make(newerHandle, newer);
    // Queued newest first: only the age decides.
    ASSERT_TRUE(system_.Worker().Enqueue(newerHandle.request));
    ASSERT_TRUE(system_.Worker().Enqueue(olderHandle.request));
    ReleaseWorker();
    ASSERT_TRUE(WaitUntil([&] { return older.loads + newer.loads == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_NE(older.loadThread.load(), Tid());
    EXPECT_EQ(older.finishes.load(), 0);  // Finish waits for the owner
    EXPECT_EQ(olderHandle.Update(true), 2);
    EXPECT_EQ(newerHandle.Update(true), 2);
    EXPECT_EQ(older.finishThread.load(), Tid());
}

TEST_F(OverlappedLoading, ATakenBackRequestRunsBothStepsOnTheWaiter) {
    HoldWorker();
    Job job;
    Overlapped handle;
    ASSERT_TRUE(Start(handle, job));
    EXPECT_EQ(State(handle), kOverlappedQueued);
    EXPECT_EQ(handle.request->name, "job");
    OverlappedResource* request = handle.request;
    // Called on the system and not through Update, which would delete the finished request before
    // its state could be read.
    ASSERT_TRUE(system_.WaitForRequest(request));
    EXPECT_EQ(request->state.load(), kOverlappedFinished);
    EXPECT_EQ(job.loadThread.load(), Tid());
    EXPECT_EQ(job.finishThread.load(), Tid());
    EXPECT_EQ(system_.Worker().QueuedCount(), 0);
    EXPECT_TRUE(handle.IsComplete());
    ReleaseWorker();
}

TEST_F(OverlappedLoading, WaitingForARunningRequestBlocksThenFinishesOnTheWaiter) {
    Job job;
    job.gate.Reset();
    Overlapped handle;
    ASSERT_TRUE(Start(handle, job));
    // Load has begun, so the request can no longer be taken back and the waiter has to wait for
    // the worker.
    ASSERT_TRUE(job.started.Wait(10000));
    std::atomic<bool> returned{false};
    std::atomic<uint32_t> waiterThread{0};
    std::atomic<int32_t> answer{0};
    std::thread waiter([&] {
        waiterThread = Tid();
        answer = handle.Update(true);
        returned = true;
    });
    Vex::Time::Delay(50);
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(job.finishes.load(), 0);
    job.gate.Set();
    waiter.join();
    EXPECT_EQ(answer.load(), 2);
    EXPECT_EQ(job.loads.load(), 1);
    EXPECT_EQ(job.finishes.load(), 1);
    EXPECT_NE(job.loadThread.load(), waiterThread.load());
    EXPECT_EQ(job.finishThread.load(), waiterThread.load());
}

TEST_F(OverlappedLoading, AFullQueueRefusesTheNextRequest) {
    HoldWorker();
    std::vector<Job> jobs(OverlappedResourceWorker::kMaxQueued);
    std::vector<std::unique_ptr<Overlapped>> handles;
    for (Job& job : jobs) {
        handles.push_back(std::make_unique<Overlapped>());
        ASSERT_TRUE(Start(*handles.back(), job));
    }
    EXPECT_EQ(system_.Worker().QueuedCount(), OverlappedResourceWorker::kMaxQueued);
    Job refused;
    Overlapped refusedHandle;
    // A refused request keeps the idle state it was built with, which lets IsComplete delete it
    // without a wait.
    EXPECT_FALSE(Start(refusedHandle, refused));
    EXPECT_EQ(State(refusedHandle), kOverlappedIdle);
    EXPECT_TRUE(refusedHandle.IsComplete());  // dropped; the owner may start again
    handles.clear();  // each handle takes its request back and finishes it here
    EXPECT_EQ(system_.Worker().QueuedCount(), 0);
    for (const Job& job : jobs) ASSERT_EQ(job.finishes.load(), 1);
    ReleaseWorker();
}

TEST_F(OverlappedLoading, ABuiltRequestWaitsInTheDoneListForItsOwner) {
    Job job;
    Overlapped handle;
    ASSERT_TRUE(Start(handle, job));
    ASSERT_TRUE(WaitUntil([&] { return State(handle) == kOverlappedBuilt; }));
    EXPECT_TRUE(system_.IsInDoneList(handle.request));
    EXPECT_FALSE(handle.IsComplete());
    ASSERT_NE(handle.request, nullptr);
    EXPECT_EQ(handle.Update(false), 1);
    EXPECT_EQ(job.finishes.load(), 0);
    // Update(true) deletes the request, so this pointer then serves only as a key for the list
    // lookup and must not be followed.
    OverlappedResource* request = handle.request;
    EXPECT_EQ(handle.Update(true), 2);
    EXPECT_FALSE(system_.IsInDoneList(request));
    EXPECT_EQ(job.finishThread.load(), Tid());
}

TEST_F(OverlappedLoading, DestroyingAHandleFinishesItsQueuedWork) {
    HoldWorker();
    Job job;
    auto handle = std::make_unique<Overlapped>();
    ASSERT_TRUE(Start(*handle, job));
    // The destructor takes the request back from the held worker's queue and runs both steps here,
    // so the counts are final when reset returns.
    handle.reset();
    EXPECT_EQ(job.loads.load(), 1);
    EXPECT_EQ(job.finishes.load(), 1);
    EXPECT_EQ(job.finishThread.load(), Tid());
    ReleaseWorker();
}

TEST_F(OverlappedLoading, MoreWaitersThanClaimSlotsAllFinish) {
    // Twelve threads take back twelve queued requests at once; their Load steps hold until
    // eight of them run, so four wait for a claim slot while eight are claimed.
    HoldWorker();
    constexpr int kWaiters = 12;
    std::vector<Job> jobs(kWaiters);
    std::vector<Overlapped> handles(kWaiters);
    Vex::WEvent gate(true, false);
    std::atomic<int> inLoad{0};
    struct Shared {
        Vex::WEvent* gate;
        std::atomic<int>* inLoad;
    } shared{&gate, &inLoad};
    auto load = [](void* user) {
        auto* s = static_cast<Shared*>(user);
        ++*s->inLoad;
        s->gate->Wait(-1);
        return true;
    };
    for (Overlapped& handle : handles) {
        ASSERT_TRUE(StartCallbackRequest(handle, "job", &system_, &shared, load, nullptr));
    }
    std::vector<std::thread> waiters;
    std::atomic<int> finished{0};
    for (Overlapped& handle : handles) {
        waiters.emplace_back([&, request = handle.request] { finished += system_.WaitForRequest(request); });
    }
    // The requests differ, so each of the first eight waiters gets a slot of its own and stays in
    // Load. The other four block on the free-slot semaphore before they reach Load, and the count
    // stops at 8.
    ASSERT_TRUE(WaitUntil([&] { return inLoad == OverlappedResourceSystem::kClaimSlots; }));
    Vex::Time::Delay(50);
    EXPECT_EQ(inLoad.load(), OverlappedResourceSystem::kClaimSlots);  // the rest wait for a slot
    gate.Set();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(finished.load(), kWaiters);
    EXPECT_EQ(inLoad.load(), kWaiters);
    ReleaseWorker();
}

// The second waiter finds a slot already claimed for the same request and queues on its lock. When
// the first releases it, the state is finished, so the second answers true without running a step.
// If the second starts late, it meets the finished state at once and the counts are the same.
TEST_F(OverlappedLoading, TwoWaitersOnOneRequestRunItOnce) {
    HoldWorker();
    Job job;
    job.gate.Reset();
    Overlapped handle;
    ASSERT_TRUE(Start(handle, job));
    OverlappedResource* request = handle.request;
    std::atomic<int> finished{0};
    std::thread first([&] { finished += system_.WaitForRequest(request); });
    ASSERT_TRUE(job.started.Wait(10000));  // taken back and loading on the first waiter
    std::thread second([&] { finished += system_.WaitForRequest(request); });
    Vex::Time::Delay(30);
    job.gate.Set();
    first.join();
    second.join();
    EXPECT_EQ(finished.load(), 2);
    EXPECT_EQ(job.loads.load(), 1);
    EXPECT_EQ(job.finishes.load(), 1);
    ReleaseWorker();
}

TEST_F(OverlappedLoading, FailuresAndEmptyCallbacks) {
    // Without functions a request succeeds once its owner waits for it.
    Overlapped empty;
    ASSERT_TRUE(StartCallbackRequest(empty, nullptr, &system_, nullptr, nullptr, nullptr));
    EXPECT_EQ(empty.request->name, "unknown");
    OverlappedResource* request = empty.request;
    EXPECT_TRUE(system_.WaitForRequest(request));
    EXPECT_EQ(request->state.load(), kOverlappedFinished);
    EXPECT_TRUE(empty.IsComplete());

    // A Load that fails on the worker leaves state 0; waiting answers false, Finish never runs.
    Job failing;
    failing.loadResult = false;
    Overlapped handle;
    ASSERT_TRUE(Start(handle, failing));
    // The count rises inside Load, before the worker stores the idle state, so both are awaited.
    ASSERT_TRUE(WaitUntil([&] { return failing.loads == 1 && State(handle) == kOverlappedIdle; }));
    EXPECT_FALSE(system_.WaitForRequest(handle.request));
    EXPECT_EQ(handle.Update(true), 2);
    EXPECT_EQ(failing.finishes.load(), 0);

    // Without a system nothing is queued.
    Overlapped none;
    EXPECT_FALSE(StartCallbackRequest(none, "x", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(none.request, nullptr);
}

} // namespace
