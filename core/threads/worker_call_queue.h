#pragma once
// The process-wide place where a thread hands a call to another thread: to up to four worker
// threads (which end after 5000 ms without work) or to the main thread, which runs its queued
// calls whenever it waits. A call runs at once on the submitting thread when that thread may
// run it and the caller did not ask for it to be queued.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "vex/base/clock.h"
#include "vex/base/sync.h"
#include "vex/base/thread.h"

class CXCallbackBase;
class EventLock;

// Submission flags.
enum WorkerCallFlag : uint32_t {
    kWorkerCallMainThreadOnly = 1,
    kWorkerCallNoEffect = 2,         // set by some submitters; means nothing
    kWorkerCallNotInLockWait = 4,    // never run from inside a database-lock wait
    kWorkerCallNoWait = 8,           // always queued; the submitter returns at once
    kWorkerCallWorkerOnly = 16,
};

class WorkerCallQueue {
public:
    static constexpr int32_t kMaxWorkers = 4;
    static constexpr int32_t kWorkerIdleMs = 5000;
    static constexpr uint32_t kMainThreadWakeMessage = 3524;

    // The clock measures the workers' idle time (the real one when null).
    explicit WorkerCallQueue(Vex::Clock* clock = nullptr);
    // Shuts down.
    ~WorkerCallQueue();
    WorkerCallQueue(const WorkerCallQueue&) = delete;
    WorkerCallQueue& operator=(const WorkerCallQueue&) = delete;

    // The process-wide queue, made before main.
    static WorkerCallQueue& Get();

    // Takes ownership of the callback. True when the call ran (an exception inside it counts
    // as a run) or was queued without waiting; false when a waited-for call was dropped at
    // shut-down, or the queue had already shut down and could not take it.
    bool SubmitWorkerCall(CXCallbackBase* callback, uint32_t flags, uintptr_t argument,
                          EventLock* lockToRelease = nullptr);
    // Runs at most one queued call this thread may run, skipping calls that carry any of the
    // extra exclusion flags. 0 when nothing ran (or the queue is shutting down), else the
    // number of calls queued before it took its call, minus one.
    int32_t RunOneWorkerCall(uint32_t extraExclusion);

    // Drops every queued call (a waiting submitter gets false, its lock to release is
    // released), then waits until every worker has ended. Later submissions are refused.
    void Shutdown();
    bool IsShutDown() const { return shuttingDown_.load(std::memory_order_acquire); }

    // Workers alive and not ending; calls waiting in the queue.
    int32_t GetWorkerCount();
    int32_t GetQueuedCount();

private:
    struct Completion {
        std::atomic<bool> done{false};
        std::atomic<bool> dropped{false};
    };
    struct Record {
        CXCallbackBase* callback = nullptr;
        uintptr_t argument = 0;
        EventLock* lockToRelease = nullptr;
        uint32_t flags = 0;
        Completion* completion = nullptr;  // null for calls nobody waits for
    };
    struct Worker {
        std::unique_ptr<Vex::Thread> thread;
        bool ending = false;  // idle time ran out; it takes no more work
    };

    // A submitter waiting for its own call passes it over without asking for more workers.
    int32_t RunOne(uint32_t extraExclusion, bool startWorkerForPassedOver);
    void EnsureWorker();
    void WorkerLoop(Vex::Thread& self);
    void DeleteFinishedWorkers();  // caller holds workerLock_

    Vex::Clock& clock_;
    Vex::CriticalSection queueLock_;
    std::deque<Record> records_;        // in submission order
    Vex::CriticalSection workerLock_;   // never held together with queueLock_
    std::vector<Worker> workers_;
    Vex::WEvent workAvailable_{false, false};  // automatic reset
    int32_t workerPriority_ = 0;
    std::atomic<bool> shuttingDown_{false};
};

// The same on the process-wide queue.
bool SubmitWorkerCall(CXCallbackBase* callback, uint32_t flags, uintptr_t argument,
                      EventLock* lockToRelease = nullptr);
int32_t RunOneWorkerCall(uint32_t extraExclusion);
