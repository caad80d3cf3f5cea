#pragma once
// What the graphics layer's factories use of a render kernel: its rendering-cache manager and
// its display. The render kernel (one layer up) implements it.
namespace Vex {

class Display;
class RenderingCacheManager;

class RenderServices {
public:
    virtual RenderingCacheManager& GetRenderingCacheManager() = 0;
    // Null for a kernel without a display.
    virtual Display* GetDisplay() = 0;

protected:
    ~RenderServices() = default;
};

} // namespace Vex
