#pragma once
// An axis-aligned box given by its two corners.
#include "vex/base/math.h"

namespace Vex {

struct AxisAlignedBox {
    Vector3 minimum;
    Vector3 maximum;
};

} // namespace Vex
