#pragma once
// The render kernel over the null display. Created without a scene graph and a value (8.0 at
// start-up); Init succeeds headless. VEX_FAIL=render-init makes Init fail (a test seam).
#include <memory>

#include "vex/gfx/display.h"
#include "vex/gfx/material_manager.h"
#include "vex/gfx/render_services.h"
#include "vex/gfx/rendering_cache.h"
#include "vex/gfx/texture_manager.h"
#include "vex/scene/scene_graph.h"

namespace Vex {

class OS;

class RenderKernel final : public RenderServices {
public:
    RenderKernel(SceneGraph* sceneGraph, float value)
        : sceneGraph_(sceneGraph), value_(value), display_(std::make_unique<Display>()) {
        // Created without a scene graph, the kernel keeps one of its own.
        if (!sceneGraph_) {
            ownSceneGraph_ = std::make_unique<SceneGraph>();
            sceneGraph_ = ownSceneGraph_.get();
        }
        materialManager_.Attach(this, display_.get());
    }
    RenderKernel(const RenderKernel&) = delete;
    RenderKernel& operator=(const RenderKernel&) = delete;
    bool Init(OS* os);
    bool IsInitialised() const { return initialised_; }
    float GetValue() const { return value_; }
    // The null display; null after RemoveDisplay (tests of a kernel without a display).
    Display* GetDisplay() override { return display_.get(); }
    void RemoveDisplay() {
        display_.reset();
        materialManager_.Attach(this, nullptr);
    }
    SceneGraph* GetSceneGraph() const { return sceneGraph_; }
    MaterialManager& GetMaterialManager() { return materialManager_; }
    TextureManager& GetTextureManager() { return textureManager_; }
    RenderingCacheManager& GetRenderingCacheManager() override { return renderingCacheManager_; }

private:
    std::unique_ptr<SceneGraph> ownSceneGraph_;
    SceneGraph* sceneGraph_;
    float value_;
    bool initialised_ = false;
    std::unique_ptr<Display> display_;
    MaterialManager materialManager_;
    TextureManager textureManager_;
    RenderingCacheManager renderingCacheManager_;
};

} // namespace Vex
