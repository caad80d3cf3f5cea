#pragma once
// Material kinds provided by plug-ins. A material plug-in registers its kind name with the
// plug-in system under MaterialPluginKind(); the material manager then loads materials of
// that kind.
#include "vex/core/plugin.h"
#include "vex/core/uid.h"

namespace Vex {

const UId& MaterialPluginKind();

class MaterialPlugin : public PluginBase {
public:
    MaterialPlugin(const char* kindName, const UId& typeId) : PluginBase(kindName, typeId, MaterialPluginKind()) {}
};

} // namespace Vex
