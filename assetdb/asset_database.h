#pragma once
// Opening and closing the asset database. This is the least start-up and shut-down need: the
// settings are kept while open, in the current database state (assetdb/database_state.h).
// The index comes with the full database.
#include <cstdint>

#include "vex/base/string.h"

struct QDBOpenSettings {
    Vex::String rootPath;
    void (*changeCallback)(uint32_t bits) = nullptr;
    uint8_t rebuildAllowed = 1;
    uint8_t downloadStationPolling = 1;
};

void OpenDatabase(const QDBOpenSettings& settings);
// Stops the database threads, forgets the settings and leaves the ownership channel.
void CloseDatabase();
bool IsDatabaseOpen();

// Empties the index and loads it again; runs under the exclusive database lock, which finds
// it through the reload hook that opening the database installs (assetdb/index_reload.h).
//
// Stand-in, until the index and its files arrive with the database's loading:
//   ReloadIndex  does nothing
void ReloadIndex();
