/*
 * Builds and combines column-ordered matrices for placing meshes and their bones. Quaternions
 * become matrices through one shared conversion, and the bone function uses it to turn a chain of
 * parent frames into a single world matrix.
 */
#include "media/mesh/mesh_matrix_helpers.h"

#include <cstring>

#include "vex/scene/particle.h"

namespace Vex {

void ScaleMatrixAxes(float* m, const Vector3& s) {
    for (int i = 0; i < 3; ++i) {
        m[i] *= s.x;
        m[4 + i] *= s.y;
        m[8 + i] *= s.z;
    }
}

Vector3 TransformPointProjective(const float* m, const Vector3& p) {
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    const float r = 1.0f / w;
    return {x * r, y * r, z * r};
}

Matrix4 QuaternionToMatrix4(const Quaternion& q) { return QuaternionMatrix(q); }

void QuaternionToMatrix3(const Quaternion& q, float out[9]) {
    const Matrix4 m = QuaternionMatrix(q);
    for (int c = 0; c < 3; ++c) {
        // Skips the fourth row, so column 1 starts at entry 3 instead of 4.
        for (int r = 0; r < 3; ++r) out[c * 3 + r] = m.m[c * 4 + r];
    }
}

void TranslateMatrix(Matrix4& m, const Vector3& t) {
    // Reads only the first three columns and writes only the fourth, so it can work in place.
    for (int i = 0; i < 3; ++i) m.m[12 + i] += m.m[i] * t.x + m.m[4 + i] * t.y + m.m[8 + i] * t.z;
}

DisplayMatrix BoneWorldMatrix(const DisplayMatrix& instance, const Particle& bone, const Particle* top) {
    Vector3 position = bone.GetPosition();
    Quaternion orientation = bone.GetOrientation();
    // Climbs from the bone towards the root, carrying the frame into each parent's space. It stops
    // before `top`, whose own placement comes in through the instance matrix.
    for (const Particle* p = bone.GetParent(); p && p != top; p = p->GetParent()) {
        position = p->GetOrientation().Rotate(position) + p->GetPosition();
        orientation = p->GetOrientation() * orientation;
    }
    Matrix4 frame = QuaternionToMatrix4(orientation);
    frame.m[12] = position.x;
    frame.m[13] = position.y;
    frame.m[14] = position.z;
    Matrix4 m;
    std::memcpy(m.m, instance.data(), sizeof(m.m));
    const Matrix4 world = m * frame;
    DisplayMatrix out;
    std::memcpy(out.data(), world.m, sizeof(world.m));
    return out;
}

PString MaterialResourceName(const std::string& kind) { return PString("m." + kind); }

} // namespace Vex
