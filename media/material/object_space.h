#pragma once
// Row-major 4x4 arithmetic of the bump materials: matrices apply to row vectors (p × M),
// element [row][column] at row * 4 + column, translation in elements 12 to 14. (That is the
// same memory as the display's column-stored matrices applied as M · p.)
#include "vex/base/math.h"
#include "vex/gfx/display.h"

namespace Vex {

// a × b: first a, then b.
DisplayMatrix MultiplyRowMajor(const DisplayMatrix& a, const DisplayMatrix& b);
// The inverse; the identity for a singular matrix.
DisplayMatrix InvertRowMajor(const DisplayMatrix& m);
DisplayMatrix TransposeRowMajor(const DisplayMatrix& m);
// The rotation part (upper 3x3) with last row and column (0, 0, 0, 1).
DisplayMatrix RotationPart(const DisplayMatrix& m);
// A direction through the upper 3x3, and a point through the whole matrix divided by w.
Vector3 TransformDirection(const DisplayMatrix& m, const Vector3& v);
Vector3 TransformPoint(const DisplayMatrix& m, const Vector3& p);
// The unit vector, or the zero vector for a zero one.
Vector3 Normalised(const Vector3& v);

} // namespace Vex
