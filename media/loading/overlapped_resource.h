#pragma once
// One job of slow preparation work for a loaded resource, and the handle its requester holds.
// The work has two steps: Load, which may run on the background worker, and Finish, which
// always runs on the thread that completes the request for its owner.
#include <atomic>
#include <cstdint>

#include "vex/base/string.h"

class Overlapped;
class OverlappedResourceSystem;

// Request states.
enum OverlappedState : uint32_t {
    kOverlappedIdle = 0,       // new, or failed
    kOverlappedQueued = 1,
    kOverlappedRunning = 2,    // Load running on the worker
    kOverlappedBuilt = 3,      // Load succeeded; waiting in the done list for its owner
    kOverlappedFinished = 4,   // Finish succeeded
    kOverlappedTakenBack = 5,  // taken back from the queue by a waiting thread
};

class OverlappedResource {
public:
    OverlappedResource();
    virtual ~OverlappedResource() = default;
    OverlappedResource(const OverlappedResource&) = delete;
    OverlappedResource& operator=(const OverlappedResource&) = delete;

    virtual bool Load() { return true; }
    virtual bool Finish() { return true; }

    Overlapped* owner = nullptr;
    OverlappedResourceSystem* system = nullptr;
    Vex::String name;
    float priority = 0.0f;  // age in seconds, recomputed before each selection
    // Written under the loader's locks or by the one thread driving the request; atomic so
    // an owner may poll it while the worker runs.
    std::atomic<uint32_t> state{kOverlappedIdle};
    float created;  // Vex::Time::GetSeconds at construction
};

// Work given as two plain functions over the user's data; a null function succeeds.
class OverlappedResourceCallback : public OverlappedResource {
public:
    using Step = bool (*)(void* user);

    OverlappedResourceCallback(void* user, Step load, Step finish)
        : user_(user), load_(load), finish_(finish) {}

    bool Load() override { return load_ ? load_(user_) : true; }
    bool Finish() override { return finish_ ? finish_(user_) : true; }

private:
    void* user_;
    Step load_;
    Step finish_;
};

// The requester's handle on one request.
class Overlapped {
public:
    Overlapped() = default;
    // Finishes outstanding work on this thread, then deletes the request.
    virtual ~Overlapped();
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    // Deletes a request that failed, was never queued or has finished; true when the handle
    // holds no request any more.
    bool IsComplete();
    // With wait, drives the request to its end on this thread first. 1 while a request
    // remains, 2 when none does.
    int32_t Update(bool wait);

    void* result = nullptr;                 // set by the work
    OverlappedResource* request = nullptr;  // owned; null when finished
};
