/*
 * Fits an oriented box to a point cloud and tests rays against it. Fit takes the eigenvectors of
 * the points' covariance as axes, then measures the extent of the points along each one.
 * CalcCorners and TestCollision read the resulting centre, axes and half extents, and rely on the
 * axes being perpendicular and of unit length.
 */
#include "vex/base/bounds.h"

#include <algorithm>
#include <cmath>

namespace Vex {

namespace {

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Eigenvectors of a symmetric 3x3 matrix by Jacobi rotations (columns of v).
void Eigenvectors(double a[3][3], double v[3][3]) {
    // v starts as the identity and gathers each rotation, so an already diagonal matrix yields the
    // coordinate axes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 32; ++sweep) {
        // Squared size of the entries above the diagonal; the rotations drive it towards zero, and
        // the sweep limit guarantees an end.
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-18) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                // Also keeps the division for theta away from zero.
                if (std::fabs(a[p][q]) < 1e-30) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // Takes the smaller of the two possible rotations, at most 45 degrees. With 2 in
                // both diagonal entries and 1 beside them, theta is 0 and t is 1, and the rotation
                // leaves 1 and 3 on the diagonal and 0 beside them.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                // Rotating the rows after the columns keeps the matrix symmetric and clears
                // a[p][q].
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
}

} // namespace

void OrientedBox::Fit(const Vector3* points, size_t count) {
    *this = OrientedBox{};
    if (count == 0) return;
    double mean[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        mean[0] += points[i].x;
        mean[1] += points[i].y;
        mean[2] += points[i].z;
    }
    for (double& m : mean) m /= static_cast<double>(count);
    double cov[3][3] = {};
    for (size_t i = 0; i < count; ++i) {
        const double d[3] = {points[i].x - mean[0], points[i].y - mean[1], points[i].z - mean[2]};
        // The sums are not divided by the count, since scaling the matrix leaves its eigenvectors
        // unchanged.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) cov[r][c] += d[r] * d[c];
    }
    double v[3][3];
    Eigenvectors(cov, v);
    for (int k = 0; k < 3; ++k) {
        axes[k] = {static_cast<float>(v[0][k]), static_cast<float>(v[1][k]), static_cast<float>(v[2][k])};
    }
    float lo[3], hi[3];
    // Seeded from the first point, not zero, because the points may all lie on one side of the
    // origin.
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = Dot(points[0], axes[k]);
    for (size_t i = 1; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            const float d = Dot(points[i], axes[k]);
            lo[k] = std::min(lo[k], d);
            hi[k] = std::max(hi[k], d);
        }
    }
    centre = {};
    // A span from 2 to 6 along an axis contributes 4 times that axis to the centre and gives a
    // half extent of 2.
    for (int k = 0; k < 3; ++k) centre = centre + axes[k] * (0.5f * (lo[k] + hi[k]));
    halfExtent = {0.5f * (hi[0] - lo[0]), 0.5f * (hi[1] - lo[1]), 0.5f * (hi[2] - lo[2])};
}

void OrientedBox::CalcCorners(Vector3 corners[8]) const {
    const float e[3] = {halfExtent.x, halfExtent.y, halfExtent.z};
    for (int i = 0; i < 8; ++i) {
        Vector3 p = centre;
        // Bit k of i picks the side on axis k: corner 5, binary 101, is positive on axes 0 and 2
        // and negative on axis 1.
        for (int k = 0; k < 3; ++k) p = p + axes[k] * ((i >> k & 1) ? e[k] : -e[k]);
        corners[i] = p;
    }
}

bool OrientedBox::TestCollision(const Ray& ray) const {
    // With zero axes every projection is 0 and each slab would pass, so an unfitted box would be
    // hit by all rays.
    if (IsZero()) return false;
    // Slab test along each of the box's axes, on the ray's parameter t >= 0.
    const Vector3 d = ray.origin - centre;
    const float e[3] = {halfExtent.x, halfExtent.y, halfExtent.z};
    float lo = 0.0f, hi = INFINITY;
    for (int k = 0; k < 3; ++k) {
        const float start = Dot(d, axes[k]);
        const float along = Dot(ray.direction, axes[k]);
        // A ray parallel to the slab never crosses its faces, so it misses if it starts outside
        // and otherwise adds no limit.
        if (std::fabs(along) < 1e-12f) {
            if (start < -e[k] || start > e[k]) return false;
            continue;
        }
        // From 5 units before the centre, heading straight at a half extent of 1, the faces are
        // met at t = 4 and t = 6.
        float t0 = (-e[k] - start) / along, t1 = (e[k] - start) / along;
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi) return false;
    }
    return true;
}

} // namespace Vex
