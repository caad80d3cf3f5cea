#pragma once
// The mesh check that the kind schema starts for a file-path tag of a config.
#include "content/data_manager.h"
#include "vex/base/pstring.h"

namespace KexLib {

class Container;

// Checks one mesh reference of the asset being validated (path inside the asset folder) for
// the owner node and returns the current preview object, or null.
// ".im" meshes load into a MeshData that becomes the owner's preview object; ".pm" reports
// 122 (an error from build 2.90 on); ".kin" loads an animation into the current mesh (88
// when none loaded). Level-of-detail meshes (".lm", ".lm.txt") load into a LODMeshData; a
// chunked one whose owner's parent config is not of a close-up kind ("traincar", "bogey",
// "interior", "pantograph", "drivercharacter") is also checked for attachment points or
// animations (202), more than one level (200) and at least 300 faces at its last level (201).
PreviewObject* CheckMeshReference(DataManager& manager, const Vex::PString& path, Container* owner);

} // namespace KexLib
