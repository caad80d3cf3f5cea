#pragma once
// 4x4 float matrices stored by columns (element (row r, column c) at m[c * 4 + r], the
// translation in m[12..14]; a point p maps to M·p), and rigid transformations: a 3x3 part
// kept as three column groups of three floats and a translation.
#include "vex/base/math.h"

namespace Vex {

struct Matrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 Identity() { return {}; }
    float At(int row, int col) const { return m[col * 4 + row]; }
    // this · o: o is applied first.
    Matrix4 operator*(const Matrix4& o) const;
    // The general inverse; false, leaving the matrix as it was, when it is singular.
    bool Invert();
    // M·(x, y, z, 1), without the projective divide.
    Vector3 TransformPoint(const Vector3& p) const;
    bool operator==(const Matrix4&) const = default;
};

struct Transformation {
    // Column c of the 3x3 part at rotation[c * 3 .. c * 3 + 2].
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vector3 translation;

    // parent combined with a local rotation r (a 3x3 by columns) and translation t: the
    // result maps p to parent(r·p + t).
    static Transformation MultiplyTransform(const Transformation& parent, const float r[9], const Vector3& t);
    Vector3 Transform(const Vector3& p) const {
        return {rotation[0] * p.x + rotation[3] * p.y + rotation[6] * p.z + translation.x,
                rotation[1] * p.x + rotation[4] * p.y + rotation[7] * p.z + translation.y,
                rotation[2] * p.x + rotation[5] * p.y + rotation[8] * p.z + translation.z};
    }
};

} // namespace Vex
