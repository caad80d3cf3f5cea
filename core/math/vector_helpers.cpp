/*
 * Plain float arithmetic on small value types, with no state kept between calls. The vector and
 * colour helpers return new values, while the normalisers, the matrix product and the quaternion
 * conversion write through a reference. Vector3 length and normalising both start from the squared
 * length and multiply by its reciprocal root, handling zero first; Vector4 normalising divides by
 * the root itself.
 */
#include "core/math/vector_helpers.h"

#include <cmath>
#include <limits>

Vector2 Vector2Scale(const Vector2& v, float s) { return {v.x * s, v.y * s}; }
Vector2 Vector2Add(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
Vector2 Vector2Subtract(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
Vector3 Vector3Scale(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
Vector3 Vector3Add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Vector3Subtract(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float ReciprocalSqrt(float d) { return 1.0f / std::sqrt(d); }

namespace {
float SquaredLength(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
} // namespace

float Vector3Length(const Vector3& v) {
    const float d = SquaredLength(v);
    // d · r is 0 · inf for the zero vector and inf · 0 past the float range.
    if (d == 0.0f || std::isinf(d)) return d;
    return d * ReciprocalSqrt(d);
}

void Vector3Normalize(Vector3& v) {
    const float d = SquaredLength(v);
    // Past this point a zero d would give 1 / sqrt(0) = inf, and 0 · inf would turn the components
    // into NaN.
    if (d == 0.0f) return;
    v = Vector3Scale(v, ReciprocalSqrt(d));
}

void Vector4Normalize(Vector4& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    if (length == 0.0f) {
        // Tiny components whose squares underflow to 0 also end here and become exact zeros,
        // whereas Vector3Normalize leaves such a vector unchanged.
        v = Vector4{};
        return;
    }
    v = {v.x / length, v.y / length, v.z / length, v.w / length};
}

Color ColorModulate(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

Color ColorClamp(const Color& c) {
    // NaN fails both comparisons and is returned as it is.
    auto clamp = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
    return {clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a)};
}

Color ColorScale(const Color& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }

Matrix4 Matrix4Set(float m00, float m01, float m02, float m03,
                   float m10, float m11, float m12, float m13,
                   float m20, float m21, float m22, float m23,
                   float m30, float m31, float m32, float m33) {
    const float rows[4][4] = {{m00, m01, m02, m03},
                              {m10, m11, m12, m13},
                              {m20, m21, m22, m23},
                              {m30, m31, m32, m33}};
    Matrix4 out;
    for (int r = 0; r < 4; ++r) {
        // The storage is transposed against the argument order: m01 goes to index 4, m10 to index
        // 1.
        for (int c = 0; c < 4; ++c) out.m[4 * c + r] = rows[r][c];
    }
    return out;
}

// For matrices built by Matrix4Set, whose storage is transposed, the result holds the row-by-row
// product b · a.
void Matrix4Multiply(const Matrix4& a, const Matrix4& b, Matrix4& out) {
    Matrix4 product;   // out may alias a or b
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[4 * i + k] * b.m[4 * k + j];
            product.m[4 * i + j] = sum;
        }
    }
    out = product;
}

void Matrix4MultiplyInPlace(const Matrix4& a, Matrix4& b) { Matrix4Multiply(a, b, b); }

void QuaternionToMatrix3(const Quaternion& q, Matrix3& out) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Holds for a unit quaternion; nothing here divides by its length. Each row is the image of
    // one axis: for a quarter turn about z, row 0 is (0, 1, 0), so x turns into y.
    const float m[9] = {
        1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
        2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
        2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y),
    };
    for (int i = 0; i < 9; ++i) out.m[i] = m[i];
}

// The AND clears the lowest set bit: 768 & 767 leaves 512, so the result is false. For 0 the
// subtraction wraps to all ones, and the AND is still 0.
bool IsPowerOfTwo(uint32_t n) { return (n & (n - 1)) == 0; }
