#include "script/library/library_writer.h"

// The library writer is not built yet: nothing is written, so no library file is made.
bool WriteScriptLibrary(CompilerContext& /*context*/, CodeBuffer& /*out*/) { return false; }
