#include "assetdb/database_lock_state.h"

#include <atomic>
#include <memory>

#include "assetdb/blocking_screen.h"
#include "core/threads/reader_writer_lock.h"

namespace {

void ShowScreen() { BlockingScreen::Instance().Show(); }
void RefreshScreen() { BlockingScreen::Instance().Refresh(); }
void HideScreen() { BlockingScreen::Instance().Hide(); }

struct DatabaseLockState {
    DatabaseLockState() : lock(std::make_unique<ReaderWriterLock>()) {
        // A long wait of the main thread for any reader/writer lock puts up the wait screen.
        ReaderWriterLock::SetWaitHooks(LockWaitHooks{&ShowScreen, &RefreshScreen, &HideScreen, nullptr});
    }
    std::unique_ptr<ReaderWriterLock> lock;
    std::atomic<Vex::Clock*> clock{&Vex::Clock::System()};
    std::atomic<uint32_t> changeBits{0};
    std::atomic<uint32_t> pendingBits{0};
    std::atomic<DatabaseChangeCallback> callback{nullptr};
    std::atomic<int32_t> mainWaits{0};
};

DatabaseLockState& State() {
    static DatabaseLockState* state = new DatabaseLockState;  // never destroyed: used until the end
    return *state;
}

} // namespace

ReaderWriterLock& GetDatabaseLock() { return *State().lock; }

Vex::Clock& GetDatabaseLockClock() { return *State().clock.load(std::memory_order_acquire); }

void RaiseChangeBits(uint32_t bits) { State().changeBits.fetch_or(bits, std::memory_order_acq_rel); }
uint32_t TakeChangeBits() { return State().changeBits.exchange(0, std::memory_order_acq_rel); }
uint32_t GetChangeBits() { return State().changeBits.load(std::memory_order_acquire); }

void RaisePendingChangeBits(uint32_t bits) { State().pendingBits.fetch_or(bits, std::memory_order_acq_rel); }
uint32_t TakePendingChangeBits() { return State().pendingBits.exchange(0, std::memory_order_acq_rel); }
uint32_t GetPendingChangeBits() { return State().pendingBits.load(std::memory_order_acquire); }

void SetDatabaseChangeCallback(DatabaseChangeCallback callback) {
    State().callback.store(callback, std::memory_order_release);
}
DatabaseChangeCallback GetDatabaseChangeCallback() { return State().callback.load(std::memory_order_acquire); }

void EnterMainLockWait() { State().mainWaits.fetch_add(1, std::memory_order_acq_rel); }
void LeaveMainLockWait() { State().mainWaits.fetch_sub(1, std::memory_order_acq_rel); }
int32_t GetMainLockWaitCount() { return State().mainWaits.load(std::memory_order_acquire); }

void SetDatabaseLockClock(Vex::Clock* clock) {
    DatabaseLockState& s = State();
    Vex::Clock* use = clock ? clock : &Vex::Clock::System();
    s.lock = std::make_unique<ReaderWriterLock>(use);
    s.clock.store(use, std::memory_order_release);
}
