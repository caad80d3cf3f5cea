/*
 * Keeps requests in an array heap and runs their Load steps one at a time on its own thread.
 * Enqueue adds an entry and a semaphore unit together under the queue lock; the thread takes a
 * unit and the lock in one wait, pops the oldest request and frees the lock before Load, so
 * queueing goes on meanwhile. A waiter either takes a queued request back, together with its unit,
 * or waits for the running one.
 */
#include "media/loading/overlapped_resource_worker.h"

#include "media/loading/overlapped_resource.h"
#include "media/loading/overlapped_resource_system.h"
#include "vex/base/multi_lock.h"
#include "vex/base/time.h"

OverlappedResourceWorker::OverlappedResourceWorker(OverlappedResourceSystem& system)
    : system_(system), heap_(new OverlappedResource*[kMaxQueued]) {}

OverlappedResourceWorker::~OverlappedResourceWorker() {
    if (thread_) {
        thread_->RequestDone();
        thread_.reset();  // joins
    }
}

bool OverlappedResourceWorker::Start() {
    if (thread_) return true;
    thread_ = std::make_unique<Vex::Thread>([this](Vex::Thread& thread) { Run(thread); });
    if (!thread_->Create()) {
        // Dropped so that a set thread_ means a created thread, and a later Start can try again.
        thread_.reset();
        return false;
    }
    thread_->Resume();
    return true;
}

int32_t OverlappedResourceWorker::QueuedCount() {
    queueLock_.Lock();
    const int32_t n = count_;
    queueLock_.Unlock();
    return n;
}

bool OverlappedResourceWorker::Enqueue(OverlappedResource* request) {
    queueLock_.Lock();
    const bool queued = count_ < kMaxQueued && request->state.load() != kOverlappedQueued;
    if (queued) {
        request->state = kOverlappedQueued;
        heap_[count_] = request;
        SiftUp(count_);
        ++count_;
        queued_.Release();
    }
    queueLock_.Unlock();
    return queued;
}

void OverlappedResourceWorker::SiftUp(int32_t i) {
    OverlappedResource* item = heap_[i];
    while (i > 0) {
        const int32_t parent = (i - 1) / 2;
        if (!(heap_[parent]->priority < item->priority)) break;
        heap_[i] = heap_[parent];
        i = parent;
    }
    heap_[i] = item;
}

void OverlappedResourceWorker::SiftDown(int32_t i) {
    OverlappedResource* item = heap_[i];
    while (i < count_ / 2) {
        int32_t child = 2 * i + 1;
        if (child < count_ - 1 && !(heap_[child]->priority > heap_[child + 1]->priority)) ++child;
        if (heap_[child]->priority < item->priority) break;
        heap_[i] = heap_[child];
        i = child;
    }
    heap_[i] = item;
}

void OverlappedResourceWorker::PopNext() {
    if (count_ > 0) {
        const float now = Vex::Time::GetSeconds();
        for (int32_t i = 0; i < count_; ++i) heap_[i]->priority = now - heap_[i]->created;
        // The new ages can break the heap order, so it is rebuilt by inserting the entries one
        // after another. Ages 5, 9, 7 become 9, 5, 7; taking 9 then moves 7 to the root, above 5.
        for (int32_t i = 1; i < count_; ++i) SiftUp(i);
        OverlappedResource* oldest = heap_[0];
        --count_;
        if (count_ > 0) {
            heap_[0] = heap_[count_];
            SiftDown(0);
        }
        // State and current_ change under the queue lock, so CancelOrWait, which takes the same
        // lock, cannot see the request between queued and current.
        oldest->state = kOverlappedRunning;
        current_ = oldest;
    }
    queueLock_.Unlock();
}

bool OverlappedResourceWorker::RemoveFromQueue(OverlappedResource* request) {
    int32_t at = -1;
    for (int32_t i = 0; i < count_; ++i) {
        if (heap_[i] == request) {
            at = i;
            break;
        }
    }
    if (at < 0) return false;
    --count_;
    if (at < count_) {
        OverlappedResource* moved = heap_[count_];
        heap_[at] = moved;
        // The last entry fills the hole and may come from another branch, so it may have to move
        // either way.
        if (moved->priority < request->priority) {
            SiftDown(at);
        } else {
            SiftUp(at);
        }
    }
    // The worker takes a unit only together with the queue lock, which we hold, so the
    // request's unit is still there.
    queued_.Wait(-1);
    return true;
}

void OverlappedResourceWorker::CancelOrWait(OverlappedResource* request) {
    queueLock_.Lock();
    if (request->state.load() == kOverlappedQueued && RemoveFromQueue(request)) {
        request->state = kOverlappedTakenBack;
        queueLock_.Unlock();
        return;
    }
    if (current_.load() == request) {
        // Waiting with the lock held would stop Enqueue and QueuedCount for as long as Load runs.
        queueLock_.Unlock();
        if (thread_) thread_->SetPriority(2);
        idle_.Wait(-1);
        if (thread_) thread_->SetPriority(0);
        return;
    }
    queueLock_.Unlock();
}

void OverlappedResourceWorker::Run(Vex::Thread& thread) {
    idle_.Set();
    Vex::SyncObject* all[] = {&queued_, &queueLock_, &processingLock_};
    Vex::MultiLock waitAll(all, 3);
    while (!thread.IsDone()) {
        idle_.Set();
        Vex::Time::Delay(1);
        idle_.Reset();
        // The limit of 1000 makes a worker without requests come round to test IsDone and set
        // idle_ again.
        if (waitAll.Lock(1000) != Vex::MultiLock::kLocked) continue;
        PopNext();
        if (OverlappedResource* request = current_.load()) {
            if (request->Load()) {
                system_.SetBuilt(request);
            } else {
                request->state = kOverlappedIdle;
            }
        }
        // The owner may already have finished and deleted the request, so the loop no longer
        // touches it.
        current_ = nullptr;
        processingLock_.Unlock();
    }
    queueLock_.Lock();
    count_ = 0;
    queueLock_.Unlock();
}
