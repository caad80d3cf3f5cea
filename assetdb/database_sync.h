#pragma once
// The synchronisation thread, which loads or reloads the index in the background. It is kept
// in the current database state (assetdb/database_state.h).
#include <cstdint>

// Starts the synchronisation thread when the database is open and no such thread runs (one
// that has finished is deleted first). Any thread may call it, holding no database lock.
void StartSyncThread();
// The thread's work: an exclusive waiting database lock, which loads or reloads the index
// when needed, released at once.
void SyncThreadProc();
// Waits for the synchronisation thread in steps of 10 ms, running the calling thread's queued
// worker calls between the steps (the thread may wait for one), then deletes it.
void StopDatabaseThreads();
// True while a synchronisation thread exists and has not finished.
bool IsSyncThreadRunning();
