/*
 * Marks the kernel initialised once the OS pointer and failure seam pass.
 */
#include "vex/scene/render_kernel.h"

#include "vex/base/options.h"

namespace Vex {

bool RenderKernel::Init(OS* os) {
    if (!os || FailSeam("render-init")) return false;
    initialised_ = true;
    return true;
}

} // namespace Vex
