#pragma once
// Rewrites a config written for a build before 2.90 in place into the current form.
#include "core/soup/acs_chunk_ref.h"

namespace KexLib {

// Stand-in until the upgrade rules are built: leaves the config as it is.
void UpgradeLegacyConfig(ACSChunkRef& config);

} // namespace KexLib
