/*
 * Answers ray and point queries against single triangles and computes their normals. The functions
 * share no state; a caller passes the result of TriangleNormal into PointInTriangle, whose sign
 * test relies on that orientation. TriangleUnitNormal crosses the edges in the opposite order, so
 * its result points the other way and does not fit that test.
 */
#include "media/collision/geometric_tests.h"

#include <cmath>

namespace {

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

} // namespace

bool RayTriangleHit(bool twoSided, const Vector3& origin, const Vector3& direction,
                    const Vector3& k, const Vector3& l, const Vector3& m, float& nearest) {
    const float epsilon = 0.000001f;
    const Vector3 e1 = Vector3Subtract(l, k);
    const Vector3 e2 = Vector3Subtract(m, k);
    const Vector3 p = Vector3Cross(direction, e2);
    const float det = Vector3Dot(e1, p);
    const Vector3 s = Vector3Subtract(origin, k);
    const Vector3 q = Vector3Cross(s, e1);
    float t;
    // Two-sided hits may have a negative det, so u, v and t are scaled by its inverse before the
    // range checks.
    if (twoSided) {
        if (det > -epsilon && det < epsilon) return false;
        const float inv = 1.0f / det;
        const float u = inv * Vector3Dot(s, p);
        if (u < 0.0f || u > 1.0f) return false;
        const float v = inv * Vector3Dot(direction, q);
        if (v < 0.0f || u + v > 1.0f) return false;
        t = inv * Vector3Dot(e2, q);
    } else {
        // Here det is positive, so u and v can stay unscaled and be compared with det; the
        // division waits until a hit is certain.
        if (det < epsilon) return false;
        const float u = Vector3Dot(s, p);
        if (u < 0.0f || u > det) return false;
        const float v = Vector3Dot(direction, q);
        if (v < 0.0f || u + v > det) return false;
        t = Vector3Dot(e2, q) / det;
    }
    if (t < nearest) nearest = t;
    return true;
}

bool PointInTriangle(const Vector3& n, const Vector3& k, const Vector3& l, const Vector3& m,
                     const Vector3& p) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int f;
    if (ay > az) {
        f = ay < ax ? 0 : 1;
    } else {
        f = az < ax ? 0 : 2;
    }
    // Cyclic order keeps the projection's handedness: f = 1 gives g = 2 and h = 0.
    const int g = (f + 1) % 3;
    const int h = (f + 2) % 3;
    const float nf = Axis(n, f);
    const Vector3* edges[3][2] = {{&m, &k}, {&k, &l}, {&l, &m}};
    for (const auto& edge : edges) {
        const Vector3& a = *edge[0];
        const Vector3& b = *edge[1];
        // Multiplying by nf makes the inside positive whichever way the normal points along f.
        // With n = (0,0,1), edge (0,0)-(1,0) and p = (0.5,-0.0001), w is -0.0001, so p is outside;
        // a point on the edge gives 0 and passes.
        const float w = nf * ((Axis(b, g) - Axis(a, g)) * (Axis(p, h) - Axis(a, h)) -
                              (Axis(b, h) - Axis(a, h)) * (Axis(p, g) - Axis(a, g)));
        if (w < 0.0f) return false;
    }
    return true;
}

Vector3 TriangleNormal(const Vector3& k, const Vector3& l, const Vector3& m) {
    return Vector3Cross(Vector3Subtract(l, k), Vector3Subtract(m, k));
}

Vector3 TriangleUnitNormal(const Vector3& k, const Vector3& l, const Vector3& m) {
    const Vector3 n = Vector3Cross(Vector3Subtract(m, k), Vector3Subtract(l, k));
    const float length = std::sqrt(Vector3Dot(n, n));
    if (length == 0.0f) return n;
    return {n.x / length, n.y / length, n.z / length};
}
