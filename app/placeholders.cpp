// Stand-ins with their final names and signatures, each doing the least the process entry
// needs; each goes when the real one is built.
#include "assetdb/database_ownership.h"

bool OpenDatabaseOwnership(const Vex::String& /*indexPath*/, bool /*patch*/) { return true; }
