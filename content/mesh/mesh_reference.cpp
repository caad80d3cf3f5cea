#include "content/mesh/mesh_reference.h"

namespace KexLib {

PreviewObject* CheckMeshReference(DataManager&, const Vex::PString&, Container*) { return nullptr; }

} // namespace KexLib
