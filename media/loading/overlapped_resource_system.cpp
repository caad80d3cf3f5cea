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
    // The free-slot unit is taken before the slots lock: a thread that waited for it while
    // holding the slots lock would keep every ReleaseSlot from giving one back.
    freeSlots_.Wait(-1);
    slotsLock_.Lock();
    for (ClaimSlot& slot : slots_) {
        if (slot.busy && slot.request == request) {
            // Another thread drives this request: wait for it. The slot stays busy for us
            // meanwhile, so no other request can take it.
            ++slot.waiting;
            slotsLock_.Unlock();
            slot.lock.Lock();
            slotsLock_.Lock();
            --slot.waiting;
            slot.busy = 1;
            slotsLock_.Unlock();
            return;
        }
    }
    for (ClaimSlot& slot : slots_) {
        if (!slot.busy) {
            slot.request = request;
            slot.lock.Lock();
            slot.busy = 1;
            break;
        }
    }
    slotsLock_.Unlock();
}

void OverlappedResourceSystem::ReleaseSlot(OverlappedResource* request) {
    slotsLock_.Lock();
    for (ClaimSlot& slot : slots_) {
        if (slot.busy && slot.request == request) {
            if (slot.waiting == 0) slot.busy = 0;
            slot.lock.Unlock();
            break;
        }
    }
    slotsLock_.Unlock();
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
