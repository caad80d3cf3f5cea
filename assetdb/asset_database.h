#pragma once
// Opening and closing the asset database. This is the least start-up and shut-down need: the
// settings are kept while open. The index, its threads and its locks come with the full
// database.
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
