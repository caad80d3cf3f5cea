#pragma once
// The user's KUID range. This is the least start-up needs: the user folder is kept; reading
// "settings/kuid.txt" comes with the full range.
//
// Stand-in, until the range arrives:
//   GenerateKuid  the null KUID
#include "core/kuid/kuid.h"
#include "vex/base/string.h"

void InitKuidGenerator(const Vex::String& folder);
void SetKuidUserFolder(const Vex::String& folder);
void LoadBaseKuid();
const Vex::String& GetKuidUserFolder();

// The next KUID of the local user's range; the null KUID when there is none.
KUID GenerateKuid();
