#pragma once
// A fixed sequence of calls run one after another, each on the kind of thread its flags ask
// for (main thread or worker), and a wait for the whole sequence.
#include <atomic>
#include <cstdint>
#include <deque>

#include "core/threads/event_lock.h"

class CXCallbackBase;
class WorkerCallQueue;

class KorvalWorkerCallChain {
public:
    KorvalWorkerCallChain() = default;
    ~KorvalWorkerCallChain();
    KorvalWorkerCallChain(const KorvalWorkerCallChain&) = delete;
    KorvalWorkerCallChain& operator=(const KorvalWorkerCallChain&) = delete;

    // Appends a step (owning the callback); the step is always queued (flag 8 is added).
    // Steps are added before Start.
    void Add(uint32_t flags, CXCallbackBase* callback);
    // Does nothing without steps; otherwise takes the busy lock and submits the first step to
    // the queue (the process-wide one unless another is given).
    void Start(WorkerCallQueue* queue = nullptr);
    // Returns once every step has run, running the queued calls this thread may run
    // meanwhile; also returns once the queue has shut down (dropped steps never run).
    void WaitIdle();

    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    // Whether a step raised an exception, meaningful after WaitIdle.
    bool HasFailed() const { return failed_.load(std::memory_order_acquire); }

private:
    struct Step {
        CXCallbackBase* callback = nullptr;
        EventLock* lockToRelease = nullptr;  // handed to the queue; none in this program
        uint32_t flags = 0;
    };

    void RunNextStep();
    void RunStep(uintptr_t);

    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::deque<Step> steps_;  // touched by one thread at a time: each step submits the next
    EventLock busy_;          // held from Start until the last step has run
    std::atomic<WorkerCallQueue*> queue_{nullptr};
};
