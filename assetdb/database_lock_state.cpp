/*
 * Thin accessors over the current database state: each call looks the state up again, so nothing
 * here keeps a pointer to it. The bit sets, the callback and the wait count are atomics, so
 * threads can touch them without holding the database lock. The lock itself sits behind a plain
 * owning pointer, which SetDatabaseLockClock replaces.
 */
#include "assetdb/database_lock_state.h"

#include <memory>

#include "assetdb/database_state.h"
#include "core/threads/reader_writer_lock.h"

ReaderWriterLock& GetDatabaseLock() { return *GetDatabaseState().lock; }

Vex::Clock& GetDatabaseLockClock() { return *GetDatabaseState().clock.load(std::memory_order_acquire); }

void RaiseChangeBits(uint32_t bits) { GetDatabaseState().changeBits.fetch_or(bits, std::memory_order_acq_rel); }
// Reads and clears in one atomic step, so a bit raised at the same moment lands in this result or
// in the next one. With 4 and 256 raised it returns 260 and leaves 0.
uint32_t TakeChangeBits() { return GetDatabaseState().changeBits.exchange(0, std::memory_order_acq_rel); }
uint32_t GetChangeBits() { return GetDatabaseState().changeBits.load(std::memory_order_acquire); }

void RaisePendingChangeBits(uint32_t bits) {
    GetDatabaseState().pendingBits.fetch_or(bits, std::memory_order_acq_rel);
}
uint32_t TakePendingChangeBits() { return GetDatabaseState().pendingBits.exchange(0, std::memory_order_acq_rel); }
uint32_t GetPendingChangeBits() { return GetDatabaseState().pendingBits.load(std::memory_order_acquire); }

void SetDatabaseChangeCallback(DatabaseChangeCallback callback) {
    GetDatabaseState().callback.store(callback, std::memory_order_release);
}
DatabaseChangeCallback GetDatabaseChangeCallback() {
    return GetDatabaseState().callback.load(std::memory_order_acquire);
}

void EnterMainLockWait() { GetDatabaseState().mainWaits.fetch_add(1, std::memory_order_acq_rel); }
void LeaveMainLockWait() { GetDatabaseState().mainWaits.fetch_sub(1, std::memory_order_acq_rel); }
int32_t GetMainLockWaitCount() { return GetDatabaseState().mainWaits.load(std::memory_order_acquire); }

void SetDatabaseLockClock(Vex::Clock* clock) {
    QDBDatabaseState& s = GetDatabaseState();
    Vex::Clock* use = clock ? clock : &Vex::Clock::System();
    // Destroys the previous lock, so a reference obtained earlier from GetDatabaseLock dangles
    // after this.
    s.lock = std::make_unique<ReaderWriterLock>(use);
    s.clock.store(use, std::memory_order_release);
}
