/*
 * Loads or reloads the asset index on a background thread whose object sits in the shared database
 * state under syncLock. StartSyncThread puts it there, SyncThreadProc does its work just by taking
 * the database lock, and StopDatabaseThreads moves it out and joins it.
 */
#include "assetdb/database_sync.h"

#include <exception>
#include <memory>

#include "assetdb/asset_database.h"
#include "assetdb/database_state.h"
#include "assetdb/qdb_lock.h"
#include "core/log/korval_log.h"
#include "core/threads/worker_call_queue.h"
#include "vex/base/sync.h"
#include "vex/base/thread.h"

namespace {
constexpr int32_t kStopStepMs = 10;
} // namespace

void StartSyncThread() {
    QDBDatabaseState& s = GetDatabaseState();
    Vex::SingleLock guard(s.syncLock);
    // A request that arrives during a stop is dropped, not kept for later.
    if (!IsDatabaseOpen() || s.syncStopping) return;
    if (s.syncThread && !s.syncThread->IsFinished()) return;
    s.syncThread.reset();  // joins the finished one
    auto thread = std::make_unique<Vex::Thread>([](Vex::Thread&) { SyncThreadProc(); });
    // On failure syncThread is still null from the reset above, so a later call can try again.
    if (!thread->Create()) return;
    thread->Resume();
    s.syncThread = std::move(thread);
}

void SyncThreadProc() {
    // A failure must not end the process from this thread: it counts as a failed reload.
    try {
        QDBLock lock(true, 0);
    } catch (const std::exception& e) {
        LogMessage("SyncThreadProc> reload failed: %s", e.what());
    } catch (...) {
        LogMessage("SyncThreadProc> reload failed");
    }
}

void StopDatabaseThreads() {
    QDBDatabaseState& s = GetDatabaseState();
    std::unique_ptr<Vex::Thread> thread;
    {
        Vex::SingleLock guard(s.syncLock);
        thread = std::move(s.syncThread);
        s.syncStopping = thread != nullptr;
    }
    if (!thread) return;
    // A plain join could deadlock: the thread may be waiting for a call that only this thread can
    // run.
    while (!thread->Wait(kStopStepMs)) {
        while (RunOneWorkerCall(0) > 0) {
        }
    }
    thread.reset();
    Vex::SingleLock guard(s.syncLock);
    s.syncStopping = false;
}

bool IsSyncThreadRunning() {
    QDBDatabaseState& s = GetDatabaseState();
    // The lock keeps StartSyncThread from deleting the object between the null check and
    // IsFinished.
    Vex::SingleLock guard(s.syncLock);
    return s.syncThread && !s.syncThread->IsFinished();
}
