#include "assetdb/asset_database.h"

#include <atomic>

#include "assetdb/database_lock_state.h"
#include "assetdb/database_ownership.h"
#include "assetdb/database_sync.h"

namespace {
std::atomic<bool> g_open{false};
QDBOpenSettings g_settings;
} // namespace

void OpenDatabase(const QDBOpenSettings& settings) {
    if (g_open.load()) return;
    g_settings = settings;
    SetDatabaseChangeCallback(settings.changeCallback);
    g_open.store(true);
}

void CloseDatabase() {
    if (!g_open.load()) return;
    StopDatabaseThreads();
    g_settings = QDBOpenSettings();
    SetDatabaseChangeCallback(nullptr);
    g_open.store(false);
    // Last: the ownership channel is left, and the last process out of the content root
    // removes its shared objects.
    CloseDatabaseOwnership();
}

bool IsDatabaseOpen() { return g_open.load(); }
