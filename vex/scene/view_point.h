#pragma once
// The view point a frame is culled for: its frame number and view port, and the record of
// every particle that joined it with the matrix it joined with.
#include <cstdint>
#include <vector>

#include "vex/gfx/display.h"

namespace Vex {

class Particle;
class Viewport;

class ViewPoint {
public:
    struct Entry {
        Particle* particle;
        DisplayMatrix matrix;
    };

    explicit ViewPoint(uint32_t frame = 0, Viewport* viewport = nullptr) : frame_(frame), viewport_(viewport) {}

    uint32_t GetFrameNumber() const { return frame_; }
    void SetFrameNumber(uint32_t frame) { frame_ = frame; }
    Viewport* GetViewport() const { return viewport_; }

    void Add(Particle* particle, const DisplayMatrix& matrix) { entries_.push_back({particle, matrix}); }
    const std::vector<Entry>& GetEntries() const { return entries_; }

    // The mip level a particle's textures are wanted at; the null display wants level 0.
    static int32_t CalcWantedMipLevelsForCull(const ViewPoint& viewPoint, const Particle* particle, float mipFactor) {
        (void)viewPoint;
        (void)particle;
        (void)mipFactor;
        return 0;
    }

private:
    uint32_t frame_;
    Viewport* viewport_;
    std::vector<Entry> entries_;
};

} // namespace Vex
