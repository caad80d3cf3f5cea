#pragma once
// A light as the display is given it for one chunk: its kind (3 parallel, 2 spot, 0 counted
// for ambient only), colours, position and direction in view space, spot angle in degrees and
// radius. A chunk's lights come as one list.
#include <cstdint>
#include <vector>

#include "vex/base/math.h"

namespace Vex {

struct DisplayLight {
    enum : int32_t { kAmbient = 0, kSpot = 2, kParallel = 3 };

    int32_t kind = kAmbient;
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    Vector3 position;
    Vector3 direction;
    float spotAngle = 0.0f;
    float radius = 0.0f;
};

using DisplayLightList = std::vector<DisplayLight>;

} // namespace Vex
