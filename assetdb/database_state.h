#pragma once
// The asset database's state in this process, held in one object: whether the database is
// open and with which settings, the database lock with its change bits, callback and count of
// waiting main-thread guards, the synchronisation thread, and the reload of the index. The
// free functions of asset_database.h, database_lock_state.h, database_sync.h and
// index_reload.h all work on the current state. The process has one for its whole run; a test
// makes a fresh one and makes it current for its own duration. The index and the tables
// stored beside it come as further members.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "assetdb/asset_database.h"
#include "assetdb/database_lock_state.h"
#include "vex/base/clock.h"
#include "vex/base/sync.h"

class QDBAssetIndex;
class ReaderWriterLock;

namespace Vex {
class Thread;
}

class QDBDatabaseState {
public:
    // A closed database whose lock runs on the given clock (the real one when null). Installs
    // the wait-screen hooks that every reader/writer lock of the process uses on the main
    // thread.
    explicit QDBDatabaseState(Vex::Clock* clock = nullptr);
    // Only once no other thread uses it (a synchronisation thread is joined).
    ~QDBDatabaseState();
    QDBDatabaseState(const QDBDatabaseState&) = delete;
    QDBDatabaseState& operator=(const QDBDatabaseState&) = delete;

    // Open state.
    std::atomic<bool> open{false};
    QDBOpenSettings settings;

    // The database lock.
    std::unique_ptr<ReaderWriterLock> lock;
    std::atomic<Vex::Clock*> clock;
    std::atomic<uint32_t> changeBits{0};   // raised under the lock, taken by the releasing guard
    std::atomic<uint32_t> pendingBits{0};  // raised without the lock, added to the next report
    std::atomic<DatabaseChangeCallback> callback{nullptr};
    std::atomic<int32_t> mainWaits{0};     // main-thread guards inside their wait for the lock

    // The synchronisation thread.
    Vex::CriticalSection syncLock;            // the thread pointer and the stopping flag
    std::unique_ptr<Vex::Thread> syncThread;  // at most one
    bool syncStopping = false;                // no new thread while one is being stopped

    // The reload of the index that the database lock runs (empty: nothing).
    std::mutex reloadLock;
    std::function<void()> reload;

    // The asset index (made on first use) and the tables it holds.
    std::mutex indexLock;
    std::unique_ptr<QDBAssetIndex> index;
};

// The current state: the process's own unless a test made another current.
QDBDatabaseState& GetDatabaseState();

// Test seam: makes `state` current (the process's own again when null). Only while no thread
// uses the database.
void SetCurrentDatabaseState(QDBDatabaseState* state);
