#include "assetdb/qdb_lock.h"

#include "assetdb/asset_database.h"
#include "assetdb/database_lock_state.h"
#include "assetdb/database_ownership.h"
#include "assetdb/database_sync.h"
#include "assetdb/index_reload.h"
#include "core/threads/reader_writer_lock.h"
#include "core/threads/thread_role.h"

namespace {

// Counts a main-thread guard as waiting for the reader/writer lock for a scope.
class MainLockWait {
public:
    explicit MainLockWait(bool onMain) : onMain_(onMain) {
        if (onMain_) EnterMainLockWait();
    }
    ~MainLockWait() {
        if (onMain_) LeaveMainLockWait();
    }
    MainLockWait(const MainLockWait&) = delete;
    MainLockWait& operator=(const MainLockWait&) = delete;

private:
    bool onMain_;
};

} // namespace

QDBLock::QDBLock(bool exclusive, uint32_t flags) {
    if (!IsDatabaseOpen()) return;
    const bool mayWait = (flags & (kQDBLockTry | kQDBLockTimed)) == 0;
    const bool onMain = ThreadRole::OnMainThread();
    ReaderWriterLock& lock = GetDatabaseLock();
    if (exclusive) state_ |= kExclusive;

    bool taken;
    {
        MainLockWait wait(onMain);
        if (flags & kQDBLockTry)
            taken = lock.TryLock(exclusive);
        else
            taken = lock.Lock(exclusive, (flags & kQDBLockTimed) ? kTimedWaitMs : -1);
    }
    if (!taken) return;
    state_ |= kHeld;

    try {
        if (!TakeOwnership(flags)) {
            lock.Unlock();
            state_ &= ~kHeld;
            return;
        }

        if (!ChangeCounterMoved()) return;
        if (!mayWait) {
            // Reloading is the synchronisation thread's work; a later attempt finds it done.
            lock.Unlock();
            state_ &= ~kHeld;
            StartSyncThread();
            return;
        }
        if (!(state_ & kExclusive)) {
            // The reload needs the lock exclusively: give the shared grant back and wait for it.
            lock.Unlock();
            state_ &= ~kHeld;
            {
                MainLockWait wait(onMain);
                lock.Lock(true, -1);
            }
            state_ |= kHeld | kExclusive;
            // While the lock was given back an index write may have handed ownership over.
            TakeOwnership(0);
        }
        // Another thread may have reloaded while this one waited.
        if (ChangeCounterMoved()) {
            SyncChangeCounter();
            RunIndexReload();
        }
    } catch (...) {
        // The reload (or a wait) raised an error: a guard that never came into being must
        // not keep the lock, or every other thread would wait for it for ever.
        Release();
        throw;
    }
}

// Ownership between processes, taken under the reader/writer lock. A waiting guard waits for
// it; a try or timed guard gives up (queued as the requester unless told not to). Without an
// ownership channel there is no other process to wait for.
bool QDBLock::TakeOwnership(uint32_t flags) {
    if (!IsDatabaseOwnershipAttached() || OwnsDatabase()) return true;
    if (TryAcquireDatabase((flags & kQDBLockNoRequester) ? 0 : 1)) return true;
    if (flags & (kQDBLockTry | kQDBLockTimed)) return false;
    AcquireDatabase();
    return true;
}

void QDBLock::Release() {
    if (!(state_ & kHeld)) return;
    const bool exclusive = (state_ & kExclusive) != 0;
    const uint32_t bits = exclusive ? TakeChangeBits() : 0;
    const bool freed = GetDatabaseLock().Unlock();
    state_ &= ~kHeld;
    if (!exclusive) return;
    if (!freed) {
        // An outer guard of this thread still holds the lock: its release reports them.
        RaiseChangeBits(bits);
        return;
    }
    const uint32_t all = bits | TakePendingChangeBits();
    if (all != 0) {
        if (DatabaseChangeCallback callback = GetDatabaseChangeCallback()) callback(all);
    }
    // Let the waiting main thread have the lock next.
    if (GetMainLockWaitCount() > 0 && !ThreadRole::OnMainThread()) GetDatabaseLockClock().Delay(kMainThreadTurnMs);
}
