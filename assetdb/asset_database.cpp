#include "assetdb/asset_database.h"

#include <atomic>

#include "assetdb/database_lock_state.h"
#include "assetdb/database_sync.h"
#include "core/files/file_helpers.h"

namespace {
std::atomic<bool> g_open{false};
QDBOpenSettings g_settings;
} // namespace

void OpenDatabase(const QDBOpenSettings& settings) {
    if (g_open.load()) return;
    g_settings = settings;
    // The content root is the data path every root-relative path is built from.
    SetDataPath(settings.rootPath.c_str());
    SetDatabaseChangeCallback(settings.changeCallback);
    g_open.store(true);
}

void CloseDatabase() {
    if (!g_open.load()) return;
    StopDatabaseThreads();
    SetDataPath("");
    g_settings = QDBOpenSettings();
    SetDatabaseChangeCallback(nullptr);
    g_open.store(false);
}

bool IsDatabaseOpen() { return g_open.load(); }
