#include "assetdb/database_sync.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "assetdb/asset_database.h"
#include "assetdb/qdb_lock.h"
#include "core/threads/worker_call_queue.h"
#include "vex/base/sync.h"
#include "vex/base/thread.h"

namespace {

constexpr int32_t kStopStepMs = 10;

struct SyncState {
    Vex::CriticalSection lock;            // the thread pointer and the stopping flag
    std::unique_ptr<Vex::Thread> thread;  // at most one synchronisation thread
    bool stopping = false;                // no new thread while one is being stopped

    std::mutex observerLock;
    std::function<void()> observer;
    std::atomic<int32_t> reloads{0};
};

SyncState& State() {
    static SyncState* state = new SyncState;  // never destroyed: used until the end
    return *state;
}

} // namespace

void StartSyncThread() {
    SyncState& s = State();
    Vex::SingleLock guard(s.lock);
    if (!IsDatabaseOpen() || s.stopping) return;
    if (s.thread && !s.thread->IsFinished()) return;
    s.thread.reset();  // joins the finished one
    auto thread = std::make_unique<Vex::Thread>([](Vex::Thread&) { SyncThreadProc(); });
    if (!thread->Create()) return;
    thread->Resume();
    s.thread = std::move(thread);
}

void SyncThreadProc() {
    QDBLock lock(true, 0);
}

void StopDatabaseThreads() {
    SyncState& s = State();
    std::unique_ptr<Vex::Thread> thread;
    {
        Vex::SingleLock guard(s.lock);
        thread = std::move(s.thread);
        s.stopping = thread != nullptr;
    }
    if (!thread) return;
    while (!thread->Wait(kStopStepMs)) {
        while (RunOneWorkerCall(0) > 0) {
        }
    }
    thread.reset();
    Vex::SingleLock guard(s.lock);
    s.stopping = false;
}

bool IsSyncThreadRunning() {
    SyncState& s = State();
    Vex::SingleLock guard(s.lock);
    return s.thread && !s.thread->IsFinished();
}

void ReloadIndex() {
    SyncState& s = State();
    s.reloads.fetch_add(1, std::memory_order_acq_rel);
    std::function<void()> observer;
    {
        std::lock_guard<std::mutex> guard(s.observerLock);
        observer = s.observer;
    }
    if (observer) observer();
}

int32_t GetIndexReloadCount() { return State().reloads.load(std::memory_order_acquire); }

void SetReloadIndexObserver(std::function<void()> observer) {
    SyncState& s = State();
    std::lock_guard<std::mutex> guard(s.observerLock);
    s.observer = std::move(observer);
}
