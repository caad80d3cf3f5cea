#pragma once
// The mesh check that the kind schema starts for a file-path tag of a config.
#include "content/data_manager.h"
#include "vex/base/pstring.h"

namespace KexLib {

class Container;

// Checks one mesh reference of the asset being validated (path inside the asset folder) for
// the owner node and returns the current preview object, or null.
// Stand-in until the mesh loads are built: every mesh counts as present and nothing is
// loaded or reported.
PreviewObject* CheckMeshReference(DataManager& manager, const Vex::PString& path, Container* owner);

} // namespace KexLib
