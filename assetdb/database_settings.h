#pragma once
// The database's settings, the installed product builds and the keyword backup and import.
// The settings and the product builds are soups of the asset index and travel with it in
// "assets.tdx". Settings readers wait on the index's settings lock, which stays taken until
// the index has loaded; writers take the exclusive database lock first.
#include <cstdint>

#include "vex/base/string.h"

// The key's text in the section; empty when the settings, the section or the key is missing.
void GetDatabaseSetting(Vex::String& out, const char* section, const char* key);
// Stores the value when it differs from the current text (missing reads as empty) and notes
// the settings as changed. A missing section, or missing settings, are created, so the value
// is kept. The caller holds the exclusive database lock.
void SetDatabaseSetting(const char* section, const char* key, const char* value);

// Takes the exclusive database lock with the flags (1 try, 2 wait at most 3000 ms, 4 do not
// register as requester) and stores the value; false when the lock was not obtained.
bool TrySetDatabaseSetting(const char* section, const char* key, const char* value, uint32_t lockFlags);

// The setting's text when the index is current in this process or the shared database lock
// can be taken, else the empty text (as while the database is closed).
void GetDatabaseSettingIfAvailable(Vex::String& out, const char* section, const char* key);

// The installed product builds as "%d," texts: the build of product 0 (41844 when none is
// recorded), then, when there is one, those of every entry "product_build_<n>" with n a
// plain non-zero decimal number, in soup order.
void ListProductBuilds(Vex::String& out);
// Sets "product_build_<n>" to the value; the index is not flagged as changed.
void SetProductBuild(int32_t n, int32_t value);

// Saves every record's search text, named by its KUID, as a soup of the given form.
bool BackupKeywords(const char* folder, const char* fileName, const char* form);
// Loads such a soup and gives each record it names those keywords.
bool ImportKeywords(const char* folder, const char* fileName, const char* form);
