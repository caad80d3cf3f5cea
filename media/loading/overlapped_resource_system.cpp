#include "media/loading/overlapped_resource_system.h"

std::atomic<OverlappedResourceSystem*> OverlappedResourceSystem::instance_{nullptr};

OverlappedResourceSystem::OverlappedResourceSystem() : worker_(new OverlappedResourceWorker(*this)) {
    worker_->Start();
    instance_ = this;
}

OverlappedResourceSystem::~OverlappedResourceSystem() {
    OverlappedResourceSystem* self = this;
    instance_.compare_exchange_strong(self, nullptr);
    delete worker_;
    done_.Clear();
}

void OverlappedResourceSystem::SetBuilt(OverlappedResource* request) {
    Vex::SingleLock lock(doneLock_);
    if (request->state.load() != kOverlappedRunning) return;
    done_.PushBack(request);
    request->state = kOverlappedBuilt;
}

bool OverlappedResourceSystem::IsInDoneList(OverlappedResource* request) {
    Vex::SingleLock lock(doneLock_);
    return done_.Contains(request);
}

void OverlappedResourceSystem::AcquireSlot(OverlappedResource* request) {
    // The free-slot unit is taken before the slots lock, and a slot's lock is only waited for
    // after the slots lock is released: a thread that waited while holding the slots lock
    // would keep every ReleaseSlot from giving its slot back.
    freeSlots_.Wait(-1);
    slotsLock_.Lock();
    ClaimSlot* claimed = nullptr;
    for (ClaimSlot& slot : slots_) {
        if (slot.busy && slot.request == request) {
            claimed = &slot;  // another thread drives this request: queue behind it
            break;
        }
    }
    if (!claimed) {
        // Each claimer holds one of the eight units, so a slot is free.
        for (ClaimSlot& slot : slots_) {
            if (!slot.busy) {
                claimed = &slot;
                slot.request = request;
                break;
            }
        }
    }
    ++claimed->claimers;
    claimed->busy = 1;
    slotsLock_.Unlock();
    claimed->lock.Lock();
}

void OverlappedResourceSystem::ReleaseSlot(OverlappedResource* request) {
    ClaimSlot* claimed = nullptr;
    slotsLock_.Lock();
    for (ClaimSlot& slot : slots_) {
        if (slot.busy && slot.request == request) {
            claimed = &slot;
            // The slot stays busy while other claimers of the same request wait for it.
            if (--slot.claimers == 0) slot.busy = 0;
            break;
        }
    }
    slotsLock_.Unlock();
    if (claimed) claimed->lock.Unlock();
    freeSlots_.Release();
}

bool OverlappedResourceSystem::WaitForRequest(OverlappedResource* request) {
    const uint32_t before = request->state.load();
    if (before == kOverlappedQueued || before == kOverlappedRunning) worker_->CancelOrWait(request);
    if (request->state.load() == kOverlappedFinished) return true;
    AcquireSlot(request);
    if (request->state.load() == kOverlappedBuilt) {
        {
            Vex::SingleLock lock(doneLock_);
            done_.FindErase(request);
        }
        if (request->state.load() == kOverlappedBuilt) {
            request->state = request->Finish() ? kOverlappedFinished : kOverlappedIdle;
        }
    }
    if (request->state.load() == kOverlappedFinished) {
        ReleaseSlot(request);
        return true;
    }
    if (request->state.load() != kOverlappedIdle) {
        // Taken back, or never run: both steps run here.
        if (request->Load()) {
            request->state = kOverlappedBuilt;
            request->state = request->Finish() ? kOverlappedFinished : kOverlappedIdle;
            if (request->state.load() == kOverlappedFinished) {
                ReleaseSlot(request);
                return true;
            }
        } else {
            request->state = kOverlappedIdle;
        }
    }
    ReleaseSlot(request);
    return false;
}

bool StartCallbackRequest(Overlapped& handle, const char* name, OverlappedResourceSystem* system,
                          void* user, OverlappedResourceCallback::Step load,
                          OverlappedResourceCallback::Step finish) {
    if (!system) return false;
    auto* request = new OverlappedResourceCallback(user, load, finish);
    if (name) request->name = name;
    request->system = system;
    request->owner = &handle;
    handle.request = request;
    return system->Worker().Enqueue(request);
}
