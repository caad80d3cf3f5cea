#pragma once
// A view port of the render kernel: the camera's view transform that lighting set-up reads.
#include "vex/gfx/display.h"

namespace Vex {

class Viewport {
public:
    const DisplayMatrix& GetViewTransform() const { return view_; }
    void SetViewTransform(const DisplayMatrix& view) { view_ = view; }

private:
    DisplayMatrix view_ = kIdentityMatrix;
};

} // namespace Vex
