/*
 * Gives up a request only when it is settled, that is idle or finished: polling, updating and
 * destruction share that test, and the two that can wait let the request's system drive it first.
 */
#include "media/loading/overlapped_resource.h"

#include "media/loading/overlapped_resource_system.h"
#include "vex/base/time.h"

OverlappedResource::OverlappedResource() : name("unknown"), created(Vex::Time::GetSeconds()) {}

namespace {

bool IsSettled(const OverlappedResource* request) {
    const uint32_t state = request->state.load();
    return state == kOverlappedIdle || state == kOverlappedFinished;
}

} // namespace

Overlapped::~Overlapped() {
    if (!request) return;
    // The worker's heap may still point at a queued request.
    if (request->system) request->system->WaitForRequest(request);
    if (IsSettled(request)) delete request;
}

bool Overlapped::IsComplete() {
    if (request && IsSettled(request)) {
        delete request;
        request = nullptr;
    }
    return request == nullptr;
}

int32_t Overlapped::Update(bool wait) {
    if (wait && request && request->system) request->system->WaitForRequest(request);
    return IsComplete() ? 2 : 1;
}
