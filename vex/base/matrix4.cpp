/*
 * Implements the product and inverse of column-stored 4x4 matrices, point mapping, and the
 * chaining of rigid transformations. Products are built in a separate result, so the operands stay
 * intact.
 */
#include "vex/base/matrix4.h"

#include <cmath>

namespace Vex {

Matrix4 Matrix4::operator*(const Matrix4& o) const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += At(row, k) * o.At(k, c);
            r.m[c * 4 + row] = s;
        }
    }
    return r;
}

bool Matrix4::Invert() {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = At(r, c);
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Dividing by the largest remaining entry of the column limits error growth and avoids a
        // zero pivot when a row swap can help.
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        // Only the working copy has changed so far, which is why a singular matrix keeps its
        // values.
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col) {
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        }
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        // Clearing the column above and below the pivot turns the left half into the identity,
        // leaving the inverse in the right half.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double f = a[r][col];
            if (f == 0.0) continue;
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) m[c * 4 + r] = static_cast<float>(a[r][c + 4]);
    }
    return true;
}

Vector3 Matrix4::TransformPoint(const Vector3& p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Transformation Transformation::MultiplyTransform(const Transformation& parent, const float r[9], const Vector3& t) {
    Transformation out;
    const float* p = parent.rotation;
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) {
            out.rotation[c * 3 + row] = p[row] * r[c * 3] + p[3 + row] * r[c * 3 + 1] + p[6 + row] * r[c * 3 + 2];
        }
    }
    // The child's origin goes through the parent's full mapping, so t is turned before the
    // parent's translation is added.
    out.translation = parent.Transform(t);
    return out;
}

} // namespace Vex
