/*
 * Matrix and vector helpers that build their result in a new value, so an argument may also be the
 * target of the assignment. Singular matrices, zero vectors and a w of 0 have a defined answer
 * instead of an error.
 */
#include "media/material/object_space.h"

#include <cmath>

namespace Vex {

// If a moves by 1 along x and b scales by 2, out[12] is 1 * 2 + 1 * 0 = 2: the origin is moved
// first and the move is then scaled.
DisplayMatrix MultiplyRowMajor(const DisplayMatrix& a, const DisplayMatrix& b) {
    DisplayMatrix out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    }
    return out;
}

DisplayMatrix InvertRowMajor(const DisplayMatrix& m) {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[r * 4 + c];
            // The right half starts as the identity; the steps that turn the left half into the
            // identity turn this half into the inverse.
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        // The test is on size, not on exact zero: a uniform scale of 1e-13 gives the identity too.
        if (std::fabs(a[pivot][col]) < 1e-12) return kIdentityMatrix;
        if (pivot != col) {
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        }
        const double scale = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            // Kept in a variable because the loop below changes a[r][col] itself.
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    DisplayMatrix out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = static_cast<float>(a[r][c + 4]);
    }
    return out;
}

DisplayMatrix TransposeRowMajor(const DisplayMatrix& m) {
    DisplayMatrix out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
    }
    return out;
}

DisplayMatrix RotationPart(const DisplayMatrix& m) {
    DisplayMatrix out = kIdentityMatrix;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[r * 4 + c] = m[r * 4 + c];
    }
    return out;
}

Vector3 TransformDirection(const DisplayMatrix& m, const Vector3& v) {
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

Vector3 TransformPoint(const DisplayMatrix& m, const Vector3& p) {
    const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    // For a w of 0 the sums are returned undivided.
    if (w == 0.0f) return {x, y, z};
    return {x / w, y / w, z / w};
}

Vector3 Normalised(const Vector3& v) {
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : Vector3{};
}

} // namespace Vex
