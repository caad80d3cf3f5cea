#pragma once
// Lights and what they light. A light target keeps the lights that reach it and a flag that
// asks for its lighting to be worked out again; the null display records each calculation.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vex/gfx/display.h"
#include "vex/gfx/display_light.h"
#include "vex/scene/particle.h"

namespace Vex {

class GeometryChunk;
class Material;
class Viewport;

class Light : public Particle {
public:
    using Particle::Particle;
};

// A light from one direction (the particle's orientation), with a colour.
class ParallelLight : public Light {
public:
    using Light::Light;
    void SetColour(float r, float g, float b) {
        colour_[0] = r;
        colour_[1] = g;
        colour_[2] = b;
    }
    const float* GetColour() const { return colour_; }

private:
    float colour_[3] = {1.0f, 1.0f, 1.0f};
};

class LightTarget {
public:
    virtual ~LightTarget() = default;

    bool GetUpdateLighting() const { return update_; }
    void SetUpdateLighting(bool on) { update_ = on; }
    void ClearLights() {
        lights_.clear();
        update_ = true;
    }
    void AddLight(Light* light) {
        if (!HasLight(light)) lights_.push_back(light);
        update_ = true;
    }
    void RemoveLight(Light* light) {
        lights_.erase(std::remove(lights_.begin(), lights_.end(), light), lights_.end());
        update_ = true;
    }
    bool HasLight(const Light* light) const { return std::find(lights_.begin(), lights_.end(), light) != lights_.end(); }
    // The light list as the materials receive it: the display's records of the lights that
    // reach the target, as the lighting calculation leaves them (empty until one is set).
    const DisplayLightList* GetLights() const { return &displayLights_; }
    void SetDisplayLights(DisplayLightList lights) { displayLights_ = std::move(lights); }

    virtual void UpdateLighting(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool force) {
        if (update_ || force) CalculateLighting(display, viewport, matrix, 0, nullptr, nullptr);
        update_ = false;
    }
    // Works out the chunks' lighting; recorded as "CalculateLighting <chunk count>".
    virtual void CalculateLighting(Display* display, Viewport* viewport, const DisplayMatrix& matrix, uint32_t count,
                                   GeometryChunk* const* chunks, Material* const* materials) {
        (void)viewport;
        (void)matrix;
        (void)chunks;
        (void)materials;
        if (display) display->Record("CalculateLighting " + std::to_string(count));
    }

protected:
    void InitInstance(const LightTarget& source) {
        lights_ = source.lights_;
        displayLights_ = source.displayLights_;
        update_ = true;
    }

private:
    std::vector<Light*> lights_;  // not owned
    DisplayLightList displayLights_;
    bool update_ = true;
};

} // namespace Vex
