#pragma once
// The background queue and thread of the overlapped resource system. The queue is a max-heap
// on the requests' age, so the oldest request runs first; it holds at most 5000 requests.
#include <atomic>
#include <cstdint>
#include <memory>

#include "vex/base/sync.h"
#include "vex/base/thread.h"

class OverlappedResource;
class OverlappedResourceSystem;

class OverlappedResourceWorker {
public:
    static constexpr int32_t kMaxQueued = 5000;

    explicit OverlappedResourceWorker(OverlappedResourceSystem& system);
    // Tells the thread to end and joins it; queued requests are dropped unchanged.
    ~OverlappedResourceWorker();
    OverlappedResourceWorker(const OverlappedResourceWorker&) = delete;
    OverlappedResourceWorker& operator=(const OverlappedResourceWorker&) = delete;

    // Starts the worker thread; false when it could not be created.
    bool Start();

    // Queues the request (state 1) unless 5000 are queued or it is queued already; true
    // when it was queued.
    bool Enqueue(OverlappedResource* request);
    // Takes a queued request (state 1) back for the caller (state 5), or, when the worker is
    // running it, waits until the worker has finished it.
    void CancelOrWait(OverlappedResource* request);

    int32_t QueuedCount();
    OverlappedResource* Current() const { return current_.load(); }

private:
    void Run(Vex::Thread& thread);
    // With the queue lock held: ages every request, takes the oldest as the current one, and
    // releases the queue lock.
    void PopNext();
    // With the queue lock held: removes a queued request; false when it is not queued.
    bool RemoveFromQueue(OverlappedResource* request);
    void SiftUp(int32_t i);
    void SiftDown(int32_t i);

    OverlappedResourceSystem& system_;
    std::unique_ptr<Vex::Thread> thread_;
    std::unique_ptr<OverlappedResource*[]> heap_;
    int32_t count_ = 0;  // guarded by queueLock_
    Vex::Mutex processingLock_;
    Vex::Mutex queueLock_;
    Vex::Semaphore queued_{0, kMaxQueued};  // one unit per queued request
    Vex::WEvent idle_{true, false};         // set between requests
    std::atomic<OverlappedResource*> current_{nullptr};
};
