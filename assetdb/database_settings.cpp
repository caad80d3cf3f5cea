#include "assetdb/database_settings.h"

// Stand-ins: see the header.

bool TrySetDatabaseSetting(const char*, const char*, const char*, uint32_t) { return false; }

void ListProductBuilds(Vex::String& out) { out.clear(); }

bool BackupKeywords(const char*, const char*, const char*) { return false; }

bool ImportKeywords(const char*, const char*, const char*) { return false; }
