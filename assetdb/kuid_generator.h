#pragma once
// The user's KUID range: a base KUID kept as "base-kuid" in the text soup
// "settings/kuid.txt" of the user folder, whose user id names the range and whose content
// id is the last one handed out. One process-wide state: the user folder ("-foobar-" until
// set), the current base (null at start) and the user id (-2 at start).
#include <cstdint>

#include "core/kuid/kuid.h"
#include "vex/base/string.h"

// Sets the user folder and loads the base.
void InitKuidGenerator(const Vex::String& folder);
void SetKuidUserFolder(const Vex::String& folder);
// Reads "settings/kuid.txt": the base becomes its "base-kuid" (null when missing); a
// non-null base with a user id other than -2 also sets the user id.
void LoadBaseKuid();
// The user folder; "-foobar-" while it has not been set.
const Vex::String& GetKuidUserFolder();

// Makes K the base and saves it atomically; false for the null KUID or a failed save.
bool SaveBaseKuid(const KUID& kuid);
// After the rebase step: -1 for a null base or a user id from -9 to 0, else the user id.
int32_t GetUserAuthorId();

// The next KUID of the local user's range, neither obsolete nor known to the database. It
// is taken under the exclusive database lock, from the file read again there, and saved
// before the lock is released, so that processes never hand out the same one. The null KUID
// when the range is exhausted or the base could not be saved.
KUID GenerateKuid();
