#pragma once
// Database settings: named sections of text values kept in the asset index.
#include "vex/base/string.h"

// Stand-in: the settings soup comes with the database settings work. Until then no setting
// is available, which is also what a reader gets while the database is closed (as it is
// when the content library reads its language at start-up).
//
// The setting's text when the index is current in this process or the database lock can be
// taken, else the empty text.
inline void GetDatabaseSettingIfAvailable(Vex::String& out, const char* /*section*/, const char* /*key*/) {
    out.clear();
}
