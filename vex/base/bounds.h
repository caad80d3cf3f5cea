#pragma once
// Bounding volumes: an axis-aligned box given by its two corners, and an oriented box fitted
// to points along the principal axes of their covariance.
#include <cstddef>

#include "vex/base/math.h"

namespace Vex {

struct AxisAlignedBox {
    Vector3 minimum;
    Vector3 maximum;
};

struct Sphere {
    Vector3 centre;
    float radius = 0.0f;
};

struct Ray {
    Vector3 origin;
    Vector3 direction;  // unit length
};

struct OrientedBox {
    Vector3 centre;
    Vector3 axes[3];     // unit axes; all zero before a fit
    Vector3 halfExtent;  // along each axis

    // Fits the box to the points; a box of no points stays zero.
    void Fit(const Vector3* points, size_t count);
    void CalcCorners(Vector3 corners[8]) const;
    // Whether the ray's forward half-line meets the box (touching counts). A box that was
    // never fitted (all axes zero) is met by no ray.
    bool TestCollision(const Ray& ray) const;
    bool IsZero() const { return axes[0] == Vector3{} && axes[1] == Vector3{} && axes[2] == Vector3{}; }
};

} // namespace Vex
