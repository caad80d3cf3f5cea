#pragma once
// Single-precision helpers on 2-, 3- and 4-component vectors, RGBA colours, quaternions and
// 4 x 4 matrices, for the mesh, collision and material code, the wait screen's layout and the
// texture-size check. All arithmetic is in 32-bit floats.
#include <cstdint>

struct Vector2 { float x = 0, y = 0; };
struct Vector3 { float x = 0, y = 0, z = 0; };
struct Vector4 { float x = 0, y = 0, z = 0, w = 0; };
struct Color { float r = 0, g = 0, b = 0, a = 0; };
struct Quaternion { float x = 0, y = 0, z = 0, w = 1; };
// Element (i, j) at index 4i + j (Matrix4) or 3i + j (Matrix3).
struct Matrix4 { float m[16] = {}; };
struct Matrix3 { float m[9] = {}; };

Vector2 Vector2Scale(const Vector2& v, float s);
Vector2 Vector2Add(const Vector2& a, const Vector2& b);
Vector2 Vector2Subtract(const Vector2& a, const Vector2& b);
Vector3 Vector3Scale(const Vector3& v, float s);
Vector3 Vector3Add(const Vector3& a, const Vector3& b);
Vector3 Vector3Subtract(const Vector3& a, const Vector3& b);

// 1 / sqrt(d) to single precision; infinity for 0.
float ReciprocalSqrt(float d);
// sqrt(x² + y² + z²) as d · (1 / sqrt(d)); 0 for the zero vector.
float Vector3Length(const Vector3& v);
// Multiplies v in place by 1 / its length; the zero vector stays zero.
void Vector3Normalize(Vector3& v);
// Divides the four components by sqrt(x² + y² + z² + w²); the zero vector stays zero.
void Vector4Normalize(Vector4& v);

Color ColorModulate(const Color& a, const Color& b);   // component-wise product
Color ColorClamp(const Color& c);                      // each component limited to [0, 1]
Color ColorScale(const Color& c, float s);             // all four components times s

// Sixteen values given row by row, stored so that value (r, c) lands at index 4c + r.
Matrix4 Matrix4Set(float m00, float m01, float m02, float m03,
                   float m10, float m11, float m12, float m13,
                   float m20, float m21, float m22, float m23,
                   float m30, float m31, float m32, float m33);
// b := a · b, that is b'[4i + j] = Σk a[4i + k] · b[4k + j].
void Matrix4MultiplyInPlace(const Matrix4& a, Matrix4& b);
// out := a · b; out may be a or b.
void Matrix4Multiply(const Matrix4& a, const Matrix4& b, Matrix4& out);

// The rotation matrix of the quaternion (x, y, z, w).
void QuaternionToMatrix3(const Quaternion& q, Matrix3& out);

// True when n has at most one bit set, so also for 0 (a 0-size image cannot load anyway).
bool IsPowerOfTwo(uint32_t n);
