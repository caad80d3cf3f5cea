/*
 * Chooses the database state that callers work on: the one made current, or else a single
 * process-wide state built on first use. Constructing any state also installs the wait-screen
 * hooks, which are shared by the whole process and not tied to that state.
 */
#include "assetdb/database_state.h"

#include "assetdb/blocking_screen.h"
#include "assetdb/index/asset_index.h"
#include "core/threads/reader_writer_lock.h"
#include "vex/base/thread.h"

namespace {

void ShowScreen() { BlockingScreen::Instance().Show(); }
void RefreshScreen() { BlockingScreen::Instance().Refresh(); }
void HideScreen() { BlockingScreen::Instance().Hide(); }

std::atomic<QDBDatabaseState*> g_current{nullptr};

QDBDatabaseState& ProcessState() {
    static QDBDatabaseState* state = new QDBDatabaseState;  // never destroyed: used until the end
    return *state;
}

} // namespace

QDBDatabaseState::QDBDatabaseState(Vex::Clock* useClock)
    : lock(std::make_unique<ReaderWriterLock>(useClock ? useClock : &Vex::Clock::System())),
      clock(useClock ? useClock : &Vex::Clock::System()) {
    // A long wait of the main thread for any reader/writer lock puts up the wait screen.
    ReaderWriterLock::SetWaitHooks(LockWaitHooks{&ShowScreen, &RefreshScreen, &HideScreen, nullptr});
}

// Defined here because the unique_ptr members need the complete types that the header only
// declares.
QDBDatabaseState::~QDBDatabaseState() = default;

QDBDatabaseState& GetDatabaseState() {
    // Acquire pairs with the release store in SetCurrentDatabaseState, so a thread that sees the
    // pointer also sees the finished object.
    QDBDatabaseState* current = g_current.load(std::memory_order_acquire);
    return current ? *current : ProcessState();
}

void SetCurrentDatabaseState(QDBDatabaseState* state) { g_current.store(state, std::memory_order_release); }
