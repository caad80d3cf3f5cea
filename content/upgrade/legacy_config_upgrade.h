#pragma once
// Rewrites a config written for a build before 2.90 in place into the current form: loose
// mesh names become a "mesh-table", numbered region and era lists are joined, old and
// misspelt tag names are renamed, and stray tags left by licence and description text are
// dropped. It never fails and reports nothing. Needs the data manager with its kind schema
// built.
#include "core/soup/acs_chunk_ref.h"

namespace KexLib {

void UpgradeLegacyConfig(ACSChunkRef& config);

} // namespace KexLib
