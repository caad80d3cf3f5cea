#pragma once
// The program's plug-ins for the engine: the seven material kinds, then the five resource
// types of its mesh files and texture descriptions, in one fixed table. The engine's
// plug-in system finds them through the exported VexGetPlugins when it gathers plug-ins.
#include "vex/core/uid.h"

namespace Vex {

// The kind id that every resource type of the program carries.
const UId& KorvalResourceTypeKind();

// Creates the material plug-ins and the resource types once per process, in table order;
// the plug-in system owns them from then on.
void CreateEnginePlugins();

} // namespace Vex

extern "C" void VexGetPlugins();
