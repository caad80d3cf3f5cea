#include "vex/scene/render_kernel.h"

#include "vex/base/options.h"

namespace Vex {

bool RenderKernel::Init(OS* os) {
    if (!os || FailSeam("render-init")) return false;
    (void)sceneGraph_;
    initialised_ = true;
    return true;
}

} // namespace Vex
