#pragma once
// Vectors, quaternions and 3x3 matrices of the mesh code. A 3x3 matrix is stored by columns
// (m[c * 3 + r]), in memory and in mesh files; a quaternion is (x, y, z, w).
#include <cmath>

namespace Vex {

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    bool operator==(const Vector3&) const = default;
};

struct Vector2 {
    float u = 0.0f, v = 0.0f;
    Vector2 operator-(const Vector2& o) const { return {u - o.u, v - o.v}; }
    float Length() const { return std::sqrt(u * u + v * v); }
    bool operator==(const Vector2&) const = default;
};

struct Matrix3 {
    // Column c, row r at m[c * 3 + r]; identity after construction.
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float At(int row, int col) const { return m[col * 3 + row]; }
    bool operator==(const Matrix3&) const = default;
};

struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    // The rotation of an orthonormal matrix.
    void Set(const Matrix3& r);
    Quaternion operator*(const Quaternion& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    // The vector rotated by this unit quaternion.
    Vector3 Rotate(const Vector3& v) const {
        const Quaternion r = *this * Quaternion{v.x, v.y, v.z, 0.0f} * Conjugate();
        return {r.x, r.y, r.z};
    }
    bool operator==(const Quaternion&) const = default;
};

} // namespace Vex
