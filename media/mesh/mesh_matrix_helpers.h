#pragma once
// Matrix helpers of the mesh instances, skinning and materials. Matrices are 4x4 floats by
// columns (translation in 12..14, a point p maps to M·p).
#include <string>

#include "vex/base/math.h"
#include "vex/base/matrix4.h"
#include "vex/base/pstring.h"
#include "vex/gfx/display.h"

namespace Vex {

class Particle;

// Multiplies entries 0-2 by s.x, 4-6 by s.y and 8-10 by s.z: the matrix times scale(s).
void ScaleMatrixAxes(float* m, const Vector3& s);
// (x, y, z, 1) weighted over the four column groups of m, the first three results divided by
// the fourth.
Vector3 TransformPointProjective(const float* m, const Vector3& p);
// The rotation of (x, y, z, w), column by column.
Matrix4 QuaternionToMatrix4(const Quaternion& q);
// The same rotation as three column groups of three floats.
void QuaternionToMatrix3(const Quaternion& q, float out[9]);
// Grows the translation entries by the first three columns weighted by t: M · translation(t).
void TranslateMatrix(Matrix4& m, const Vector3& t);
// A bone's world matrix: the instance matrix times the bone's frame within `top` (one of the
// bone's ancestors, the instance), that frame being translation · rotation.
DisplayMatrix BoneWorldMatrix(const DisplayMatrix& instance, const Particle& bone, const Particle* top);
// The engine resource name of a material kind: "m." followed by the kind.
PString MaterialResourceName(const std::string& kind);

} // namespace Vex
