#include "assetdb/asset_database.h"

#include "assetdb/database_lock_state.h"
#include "assetdb/database_ownership.h"
#include "assetdb/database_state.h"
#include "assetdb/database_sync.h"
#include "assetdb/index_reload.h"
#include "core/files/file_helpers.h"

void OpenDatabase(const QDBOpenSettings& settings) {
    QDBDatabaseState& s = GetDatabaseState();
    if (s.open.load()) return;
    s.settings = settings;
    // The content root is the data path every root-relative path is built from.
    SetDataPath(settings.rootPath.c_str());
    SetDatabaseChangeCallback(settings.changeCallback);
    SetIndexReloadHook(&ReloadIndex);
    s.open.store(true);
}

void CloseDatabase() {
    QDBDatabaseState& s = GetDatabaseState();
    if (!s.open.load()) return;
    StopDatabaseThreads();
    SetDataPath("");
    s.settings = QDBOpenSettings();
    SetDatabaseChangeCallback(nullptr);
    s.open.store(false);
    // Last: the ownership channel is left, and the last process out of the content root
    // removes its shared objects.
    CloseDatabaseOwnership();
}

bool IsDatabaseOpen() { return GetDatabaseState().open.load(); }

// Stand-in: see the header.
void ReloadIndex() {}
