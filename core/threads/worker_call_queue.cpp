#include "core/threads/worker_call_queue.h"

#include "core/threads/event_lock.h"
#include "core/threads/thread_role.h"
#include "core/threads/worker_callback.h"
#include "vex/base/time.h"
#include "vex/sys/thread_messages.h"

namespace {

// Set once the main thread has been sent the wake-up message; never cleared.
std::atomic<bool> g_mainThreadWoken{false};

// Exclusions a call being run passes on to the waits inside it: a call run from a
// database-lock wait must not run flag-4 calls from a nested wait either.
thread_local uint32_t t_inheritedExclusion = 0;

// The bit a call must not carry to run on this thread.
uint32_t ThreadExclusionBit() {
    return ThreadRole::OnMainThread() ? kWorkerCallWorkerOnly : kWorkerCallMainThreadOnly;
}

// An exception ends the call and is not reported.
void GuardedInvoke(CXCallbackBase* callback, uintptr_t argument) {
    try {
        callback->Invoke(argument);
    } catch (...) {
    }
}

} // namespace

WorkerCallQueue::WorkerCallQueue(Vex::Clock* clock)
    : clock_(clock ? *clock : Vex::Clock::System()) {}

WorkerCallQueue::~WorkerCallQueue() { Shutdown(); }

WorkerCallQueue& WorkerCallQueue::Get() {
    static WorkerCallQueue queue;
    return queue;
}

namespace {
[[maybe_unused]] WorkerCallQueue& g_processQueue = WorkerCallQueue::Get();
}

bool WorkerCallQueue::SubmitWorkerCall(CXCallbackBase* callback, uint32_t flags,
                                       uintptr_t argument, EventLock* lockToRelease) {
    const bool wait = (flags & kWorkerCallNoWait) == 0;
    if (wait && (flags & ThreadExclusionBit()) == 0) {
        GuardedInvoke(callback, argument);
        delete callback;
        return true;
    }

    Completion completion;
    {
        Vex::SingleLock guard(queueLock_);
        if (IsShutDown()) {
            guard.Unlock();
            delete callback;
            return false;
        }
        records_.push_back(Record{callback, argument, lockToRelease, flags, wait ? &completion : nullptr});
    }

    if (flags & kWorkerCallMainThreadOnly) {
        if (!g_mainThreadWoken.exchange(true, std::memory_order_acq_rel)) {
            Vex::PostThreadMessage(ThreadRole::MainThreadId(), kMainThreadWakeMessage, 0, 0);
        }
    } else {
        EnsureWorker();
    }
    if (!wait) return true;

    // The main thread keeps running its own queued calls meanwhile, so a worker that waits for
    // a main-thread call cannot block it.
    const bool onMain = ThreadRole::OnMainThread();
    while (!completion.done.load(std::memory_order_acquire)) {
        if (onMain && RunOne(0, false) != 0) continue;
        Vex::Time::Delay(1);
    }
    return !completion.dropped.load(std::memory_order_acquire);
}

int32_t WorkerCallQueue::RunOneWorkerCall(uint32_t extraExclusion) { return RunOne(extraExclusion, true); }

int32_t WorkerCallQueue::RunOne(uint32_t extraExclusion, bool startWorkerForPassedOver) {
    if (IsShutDown()) return 0;
    const bool onMain = ThreadRole::OnMainThread();
    const uint32_t exclusion = extraExclusion | t_inheritedExclusion |
                               (onMain ? kWorkerCallWorkerOnly : kWorkerCallMainThreadOnly);

    Record taken;
    bool found = false;
    bool passedOver = false;
    int32_t queued = 0;
    {
        Vex::SingleLock guard(queueLock_);
        queued = static_cast<int32_t>(records_.size());
        if (queued == 0) workAvailable_.Reset();
        for (auto it = records_.begin(); it != records_.end(); ++it) {
            if ((it->flags & exclusion) == 0) {
                taken = *it;
                records_.erase(it);
                found = true;
                break;
            }
            passedOver = true;
        }
    }
    // Calls the main thread passed over are for workers: make sure one exists.
    if (passedOver && onMain && startWorkerForPassedOver) EnsureWorker();
    if (!found) return 0;

    const uint32_t saved = t_inheritedExclusion;
    t_inheritedExclusion |= extraExclusion;
    GuardedInvoke(taken.callback, taken.argument);
    t_inheritedExclusion = saved;
    delete taken.callback;
    if (taken.completion) taken.completion->done.store(true, std::memory_order_release);
    return queued - 1;
}

void WorkerCallQueue::DeleteFinishedWorkers() {
    for (size_t i = 0; i < workers_.size();) {
        if (workers_[i].thread->IsFinished()) {
            workers_.erase(workers_.begin() + static_cast<ptrdiff_t>(i));  // joins
        } else {
            ++i;
        }
    }
}

void WorkerCallQueue::EnsureWorker() {
    Vex::SingleLock guard(workerLock_);
    DeleteFinishedWorkers();
    int32_t live = 0;
    for (const Worker& w : workers_) live += w.ending ? 0 : 1;
    if (live < kMaxWorkers && !IsShutDown()) {
        auto thread = std::make_unique<Vex::Thread>([this](Vex::Thread& self) { WorkerLoop(self); });
        if (thread->Create()) {
            thread->SetPriority(workerPriority_);
            thread->Resume();
            workers_.push_back(Worker{std::move(thread), false});
        }
    }
    // Set under the worker lock, so that a worker deciding to end (under the same lock)
    // either sees it or is already counted out and replaced.
    workAvailable_.Set();
}

void WorkerCallQueue::WorkerLoop(Vex::Thread& self) {
    for (;;) {
        while (RunOneWorkerCall(0) != 0) {
        }
        if (IsShutDown()) return;
        if (clock_.Wait(workAvailable_, kWorkerIdleMs)) continue;
        Vex::SingleLock guard(workerLock_);
        if (workAvailable_.Wait(0)) continue;  // work came as the idle time ran out
        for (Worker& w : workers_) {
            if (w.thread.get() == &self) w.ending = true;
        }
        return;
    }
}

void WorkerCallQueue::Shutdown() {
    {
        Vex::SingleLock guard(queueLock_);
        shuttingDown_.store(true, std::memory_order_release);
        for (Record& r : records_) {
            delete r.callback;
            if (r.lockToRelease) r.lockToRelease->Unlock();
            if (r.completion) {
                r.completion->dropped.store(true, std::memory_order_release);
                r.completion->done.store(true, std::memory_order_release);  // last touch
            }
        }
        records_.clear();
    }
    Vex::SingleLock guard(workerLock_);
    DeleteFinishedWorkers();
    while (!workers_.empty()) {
        guard.Unlock();
        workAvailable_.Set();
        Vex::Time::Delay(10);
        guard.Lock();
        DeleteFinishedWorkers();
    }
}

int32_t WorkerCallQueue::GetWorkerCount() {
    Vex::SingleLock guard(workerLock_);
    int32_t n = 0;
    for (const Worker& w : workers_) n += (!w.ending && !w.thread->IsFinished()) ? 1 : 0;
    return n;
}

int32_t WorkerCallQueue::GetQueuedCount() {
    Vex::SingleLock guard(queueLock_);
    return static_cast<int32_t>(records_.size());
}

bool SubmitWorkerCall(CXCallbackBase* callback, uint32_t flags, uintptr_t argument,
                      EventLock* lockToRelease) {
    return WorkerCallQueue::Get().SubmitWorkerCall(callback, flags, argument, lockToRelease);
}

int32_t RunOneWorkerCall(uint32_t extraExclusion) {
    return WorkerCallQueue::Get().RunOneWorkerCall(extraExclusion);
}
