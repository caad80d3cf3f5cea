#pragma once
// Ownership of the asset database between processes: one process at a time may own it.
#include "vex/base/string.h"

// Attaches this process to the ownership channel of the database whose index is at
// `indexPath`. `patch` lets it attach while another process holds the database, when that
// process permits it. False when the channel cannot be opened.
bool OpenDatabaseOwnership(const Vex::String& indexPath, bool patch);
