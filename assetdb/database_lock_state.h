#pragma once
// The state behind the database lock, kept in the current database state
// (assetdb/database_state.h): the database's reader/writer lock, how many guards of the main
// thread are inside their wait for it, the change bits gathered under the lock and the
// pending bits raised without it, and the change callback that hears of them when the last
// exclusive hold ends. The open flag is the database's own (IsDatabaseOpen); the copy of the
// shared change counter is kept with the ownership.
#include <cstdint>

#include "vex/base/clock.h"

class ReaderWriterLock;

using DatabaseChangeCallback = void (*)(uint32_t bits);

// The database's reader/writer lock.
ReaderWriterLock& GetDatabaseLock();
// The clock the database lock waits and sleeps on.
Vex::Clock& GetDatabaseLockClock();

// Change bits: raised while the lock is held, taken by the releasing exclusive guard.
void RaiseChangeBits(uint32_t bits);
uint32_t TakeChangeBits();
uint32_t GetChangeBits();

// Pending bits: raised without the lock (by the index reader); added to the next report.
void RaisePendingChangeBits(uint32_t bits);
uint32_t TakePendingChangeBits();
uint32_t GetPendingChangeBits();

// The callback that hears of changes (null: nobody listens). Installed from the open
// settings, removed at close.
void SetDatabaseChangeCallback(DatabaseChangeCallback callback);
DatabaseChangeCallback GetDatabaseChangeCallback();

// How many guards of the main thread are now inside their wait for the reader/writer lock.
void EnterMainLockWait();
void LeaveMainLockWait();
int32_t GetMainLockWaitCount();

// Test seam: makes the database's lock anew on the given clock (the real one when null).
// Only while no thread holds it or waits for it.
void SetDatabaseLockClock(Vex::Clock* clock);
