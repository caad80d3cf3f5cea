#pragma once
// The user's KUID range. This is the least start-up needs: the user folder is kept; reading
// "settings/kuid.txt" comes with the full range.
#include "vex/base/string.h"

void InitKuidGenerator(const Vex::String& folder);
void SetKuidUserFolder(const Vex::String& folder);
void LoadBaseKuid();
const Vex::String& GetKuidUserFolder();
