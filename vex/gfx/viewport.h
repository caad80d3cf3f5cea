#pragma once
// What a material reads of the view it draws into: the camera's placement (camera to world,
// row-major, applied to row vectors, translation in elements 12 to 14, which is also the
// camera position).
#include "vex/base/math.h"
#include "vex/gfx/display.h"

namespace Vex {

class Viewport {
public:
    Viewport() = default;
    explicit Viewport(const DisplayMatrix& cameraPlacement) : view_(cameraPlacement) {}
    const DisplayMatrix& GetViewTransform() const { return view_; }
    void SetViewTransform(const DisplayMatrix& view) { view_ = view; }
    Vector3 GetCameraPosition() const { return {view_[12], view_[13], view_[14]}; }

private:
    DisplayMatrix view_ = kIdentityMatrix;
};

} // namespace Vex
