/*
 * Marks the resource system initialised; Init reads none of the options.
 */
#include "vex/assets/resource_system.h"

namespace Vex {

bool ResourceSystem::Init(const Options&) {
    initialised_ = true;
    return true;
}

} // namespace Vex
