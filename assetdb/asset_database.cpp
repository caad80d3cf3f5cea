#include "assetdb/asset_database.h"

#include <atomic>

namespace {
std::atomic<bool> g_open{false};
QDBOpenSettings g_settings;
} // namespace

void OpenDatabase(const QDBOpenSettings& settings) {
    if (g_open.load()) return;
    g_settings = settings;
    g_open.store(true);
}

void CloseDatabase() {
    if (!g_open.load()) return;
    g_settings = QDBOpenSettings();
    g_open.store(false);
}

bool IsDatabaseOpen() { return g_open.load(); }
