#pragma once
// The render kernel over the null display. Created without a scene graph and a value (8.0 at
// start-up); Init succeeds headless. VEX_FAIL=render-init makes Init fail (a test seam).
namespace Vex {

class OS;
class SceneGraph;

class RenderKernel {
public:
    RenderKernel(SceneGraph* sceneGraph, float value) : sceneGraph_(sceneGraph), value_(value) {}
    bool Init(OS* os);
    bool IsInitialised() const { return initialised_; }
    float GetValue() const { return value_; }

private:
    SceneGraph* sceneGraph_;
    float value_;
    bool initialised_ = false;
};

} // namespace Vex
