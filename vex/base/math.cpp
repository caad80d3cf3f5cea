/*
 * Converts a rotation matrix to a quaternion, dividing by four times a component known to be large
 * so that rounding errors stay small.
 */
#include "vex/base/math.h"

namespace Vex {

void Quaternion::Set(const Matrix3& r) {
    const float trace = r.At(0, 0) + r.At(1, 1) + r.At(2, 2);
    // A positive trace means w is large enough to divide by. Otherwise the largest diagonal
    // element picks the component: a half turn about x has diagonal (1, -1, -1), so s = sqrt(4) *
    // 2 = 4 and x = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        w = 0.25f * s;
        x = (r.At(2, 1) - r.At(1, 2)) / s;
        y = (r.At(0, 2) - r.At(2, 0)) / s;
        z = (r.At(1, 0) - r.At(0, 1)) / s;
    } else if (r.At(0, 0) > r.At(1, 1) && r.At(0, 0) > r.At(2, 2)) {
        const float s = std::sqrt(1.0f + r.At(0, 0) - r.At(1, 1) - r.At(2, 2)) * 2.0f;
        w = (r.At(2, 1) - r.At(1, 2)) / s;
        x = 0.25f * s;
        y = (r.At(0, 1) + r.At(1, 0)) / s;
        z = (r.At(0, 2) + r.At(2, 0)) / s;
    } else if (r.At(1, 1) > r.At(2, 2)) {
        const float s = std::sqrt(1.0f + r.At(1, 1) - r.At(0, 0) - r.At(2, 2)) * 2.0f;
        w = (r.At(0, 2) - r.At(2, 0)) / s;
        x = (r.At(0, 1) + r.At(1, 0)) / s;
        y = 0.25f * s;
        z = (r.At(1, 2) + r.At(2, 1)) / s;
    } else {
        const float s = std::sqrt(1.0f + r.At(2, 2) - r.At(0, 0) - r.At(1, 1)) * 2.0f;
        w = (r.At(1, 0) - r.At(0, 1)) / s;
        x = (r.At(0, 2) + r.At(2, 0)) / s;
        y = (r.At(1, 2) + r.At(2, 1)) / s;
        z = 0.25f * s;
    }
}

} // namespace Vex
