#pragma once
// The process-wide overlapped resource system: one background worker that runs requests'
// Load steps, a done list of requests the worker has built, and eight claim slots for the
// threads that drive requests to their end. Finish always runs on a waiting thread.
//
// Nothing in this program creates the system; every user checks Instance() first and does
// nothing without it.
#include <atomic>
#include <cstdint>

#include "core/containers/block_list.h"
#include "media/loading/overlapped_resource.h"
#include "media/loading/overlapped_resource_worker.h"
#include "vex/base/sync.h"

class OverlappedResourceSystem {
public:
    static constexpr int32_t kClaimSlots = 8;

    // Creates the worker, starts its thread and becomes the process-wide system.
    OverlappedResourceSystem();
    // Clears the process-wide pointer and stops the worker; queued requests are dropped.
    virtual ~OverlappedResourceSystem();
    OverlappedResourceSystem(const OverlappedResourceSystem&) = delete;
    OverlappedResourceSystem& operator=(const OverlappedResourceSystem&) = delete;

    static OverlappedResourceSystem* Instance() { return instance_.load(); }

    // Drives the request to its end on this thread: takes it back from the queue or waits for
    // the worker, then runs what is left of Load and Finish here. True when it finished.
    bool WaitForRequest(OverlappedResource* request);

    // A request whose Load succeeded on the worker (state 2) joins the done list (state 3).
    void SetBuilt(OverlappedResource* request);

    OverlappedResourceWorker& Worker() { return *worker_; }
    bool IsInDoneList(OverlappedResource* request);

private:
    struct ClaimSlot {
        OverlappedResource* request = nullptr;
        Vex::CriticalSection lock;
        uint8_t busy = 0;
        int32_t claimers = 0;  // threads holding or waiting for this slot's lock
    };

    void AcquireSlot(OverlappedResource* request);
    void ReleaseSlot(OverlappedResource* request);

    static std::atomic<OverlappedResourceSystem*> instance_;

    OverlappedResourceWorker* worker_;
    Vex::CriticalSection doneLock_;
    BlockList<OverlappedResource*, 13> done_;
    ClaimSlot slots_[kClaimSlots];
    Vex::CriticalSection slotsLock_;
    Vex::Semaphore freeSlots_{kClaimSlots, kClaimSlots};
};

// Gives the handle a new callback request over user with the two steps, named by name when
// it is not null, and queues it on the system's worker. False (and no request) without a
// system; a request offered to a full queue stays with the handle in state 0.
bool StartCallbackRequest(Overlapped& handle, const char* name, OverlappedResourceSystem* system,
                          void* user, OverlappedResourceCallback::Step load,
                          OverlappedResourceCallback::Step finish);
