#include "content/upgrade/legacy_config_upgrade.h"

namespace KexLib {

void UpgradeLegacyConfig(ACSChunkRef&) {}

} // namespace KexLib
