/*
 * Keeps a replaceable reload callback in the database state and runs a copy after reloadLock is
 * released, so the callback may itself install another.
 */
#include "assetdb/index_reload.h"

#include "assetdb/database_state.h"

void SetIndexReloadHook(std::function<void()> reload) {
    QDBDatabaseState& s = GetDatabaseState();
    std::lock_guard<std::mutex> guard(s.reloadLock);
    s.reload = std::move(reload);
}

void RunIndexReload() {
    QDBDatabaseState& s = GetDatabaseState();
    std::function<void()> reload;
    {
        std::lock_guard<std::mutex> guard(s.reloadLock);
        reload = s.reload;
    }
    if (reload) reload();
}
