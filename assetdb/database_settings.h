#pragma once
// The database's settings, the installed product builds and the keyword backup and import.
//
// Stand-ins, until the settings arrive with the index: each does no work, adds no entry and
// reports failure.
//   TrySetDatabaseSetting  false (the lock is never taken, nothing is stored)
//   ListProductBuilds      an empty text
//   BackupKeywords         false, no file written
//   ImportKeywords         false, nothing read
//   GetDatabaseSettingIfAvailable  the empty text (no setting is available, which is also what
//                          a reader gets while the database is closed, as it is when the
//                          content library reads its language at start-up)
#include <cstdint>

#include "vex/base/string.h"

// Takes the exclusive database lock with the flags (1 try, 2 wait at most 3000 ms, 4 do not
// register as requester) and stores the value; false when the lock was not obtained.
bool TrySetDatabaseSetting(const char* section, const char* key, const char* value, uint32_t lockFlags);

// The installed product builds as "%d," texts.
void ListProductBuilds(Vex::String& out);

// Saves every record's search text, named by its KUID, as a soup of the given form.
bool BackupKeywords(const char* folder, const char* fileName, const char* form);
// Loads such a soup and gives each record it names those keywords.
bool ImportKeywords(const char* folder, const char* fileName, const char* form);

// The setting's text when the index is current in this process or the database lock can be
// taken, else the empty text.
inline void GetDatabaseSettingIfAvailable(Vex::String& out, const char* /*section*/, const char* /*key*/) {
    out.clear();
}
