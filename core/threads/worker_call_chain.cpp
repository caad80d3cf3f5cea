/*
 * Runs a list of callbacks one at a time: a queued call runs the front step, removes it and queues
 * the next, so the list passes from thread to thread without a lock of its own. Start takes the
 * busy lock, the thread that finds the list empty gives it back, and WaitIdle learns of the end by
 * acquiring it.
 */
#include "core/threads/worker_call_chain.h"

#include "core/threads/worker_call_queue.h"
#include "core/threads/worker_callback.h"
#include "vex/base/time.h"

KorvalWorkerCallChain::~KorvalWorkerCallChain() {
    for (Step& s : steps_) delete s.callback;
}

void KorvalWorkerCallChain::Add(uint32_t flags, CXCallbackBase* callback) {
    steps_.push_back(Step{callback, nullptr, flags | kWorkerCallNoWait});
}

void KorvalWorkerCallChain::Start(WorkerCallQueue* queue) {
    if (steps_.empty()) return;
    busy_.Lock();
    failed_.store(false, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    queue_.store(queue ? queue : &WorkerCallQueue::Get(), std::memory_order_release);
    RunNextStep();
}

void KorvalWorkerCallChain::RunNextStep() {
    if (!steps_.empty()) {
        // Once submitted, the step may already be running elsewhere and popping this entry, so
        // nothing after the submit reads it.
        const Step& front = steps_.front();
        // Flag 8 is always set, so this returns at once; the step runs on the first eligible
        // thread that runs queued calls.
        queue_.load(std::memory_order_acquire)->SubmitWorkerCall(new CXCallbackCPPVoidPtr<KorvalWorkerCallChain>(this, &KorvalWorkerCallChain::RunStep),
                                 front.flags, reinterpret_cast<uintptr_t>(this), front.lockToRelease);
        return;
    }
    running_.store(false, std::memory_order_release);
    busy_.Unlock();  // the owner may delete the chain from here on
}

void KorvalWorkerCallChain::RunStep(uintptr_t) {
    CXCallbackBase* callback = steps_.front().callback;
    try {
        callback->Invoke(0);
    } catch (...) {
        failed_.store(true, std::memory_order_release);
    }
    steps_.pop_front();
    delete callback;
    RunNextStep();
}

void KorvalWorkerCallChain::WaitIdle() {
    while (!busy_.TryLock()) {
        WorkerCallQueue* queue = queue_.load(std::memory_order_acquire);
        if (!queue) queue = &WorkerCallQueue::Get();
        // A dropped step cannot queue its successor, so the busy lock would stay held forever.
        if (queue->IsShutDown()) return;
        // Zero also comes back after running the only queued call (1 - 1).
        if (queue->RunOneWorkerCall(0) == 0) Vex::Time::Delay(10);
    }
    busy_.Unlock();
}
