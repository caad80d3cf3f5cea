#pragma once
// Exact triangle tests shared by picking and the collision tree: ray/triangle intersection,
// point-in-triangle over a given normal, and the triangle normals.
#include "core/math/vector_helpers.h"

inline float Vector3Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Vector3Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Moller-Trumbore. With twoSided clear only front faces (det at least 0.000001) hit. On a hit
// nearest becomes t when t is smaller; the answer is true either way, and t may be negative
// (a triangle behind the origin on the ray's line is a hit).
bool RayTriangleHit(bool twoSided, const Vector3& origin, const Vector3& direction,
                    const Vector3& k, const Vector3& l, const Vector3& m, float& nearest);

// True when p, projected along the dominant axis of n, lies inside or on an edge of K, L, M.
// n must be oriented as TriangleNormal gives it.
bool PointInTriangle(const Vector3& n, const Vector3& k, const Vector3& l, const Vector3& m,
                     const Vector3& p);

// (L - K) x (M - K), unscaled: the orientation PointInTriangle expects.
Vector3 TriangleNormal(const Vector3& k, const Vector3& l, const Vector3& m);

// (M - K) x (L - K) divided by its length; the zero vector when that length is 0.
Vector3 TriangleUnitNormal(const Vector3& k, const Vector3& l, const Vector3& m);
