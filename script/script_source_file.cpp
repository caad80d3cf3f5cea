#include "script/script_source_file.h"

// The script file forms are not part of the program yet: nothing loads and nothing is
// written, so "encrypt" reports that it could not do its work.
bool ScriptSourceFile::Load(const Vex::PString& /*container*/, const char* /*path*/) { return false; }

bool ScriptSourceFile::Save(const Vex::PString& /*container*/, const char* /*path*/) { return false; }
