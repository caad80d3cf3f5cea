/*
 * Poses a mesh by walking its bones from the root down, combining each bone's own frame with the
 * one handed over by its parent. The Init methods build the bone table, give hardware chunks the
 * addresses of its matrices and link the tree by name; SetSkeleton then ties bones to nodes and
 * records the bind pose that the hardware matrices are measured against. Skin picks one of two
 * walks by the set's hardware flag: one writes matrices, the other adds weighted positions into
 * vertex data zeroed beforehand. Frame stamps looked up by set number prevent repeated work within
 * a frame.
 */
#include "media/mesh/influence_mesh.h"

#include <cstring>

#include "media/mesh/mesh_matrix_helpers.h"

namespace Vex {

namespace {

// Bone trees deeper than this are not followed (a guard against a malformed hierarchy).
constexpr uint32_t kMaxBoneDepth = 256;

// The bone's current frame: its node's when it has one, else its bind frame.
void BoneFrame(const KorvalInfluenceMesh::Bone& bone, Quaternion& q, Vector3& t) {
    if (bone.particle) {
        q = bone.particle->GetOrientation();
        t = bone.particle->GetPosition();
    } else {
        q = bone.bindOrientation;
        t = bone.bindPosition;
    }
}

// Gives parent · T(t) · R(q), so the offset is measured along the parent's axes and the bone's own
// turn comes last. With a parent turned a quarter about z and t = (2, 0, 0), the origin lands at
// (0, 2, 0).
Matrix4 LocalMatrix(const Matrix4& parent, const Quaternion& q, const Vector3& t) {
    Matrix4 m = parent;
    TranslateMatrix(m, t);
    return m * QuaternionToMatrix4(q);
}

bool ScalesApply(const Particle* particle) {
    return particle && particle->GetID() == 23 && particle->GetScaleLock() == 0;
}

} // namespace

void KorvalInfluenceMesh::InitFromDefinition(uint32_t boneCount, const std::vector<InfluenceDefinition>& definitions,
                                             bool hardware, uint32_t chunkCount, GeometryChunk* const* chunks) {
    if (boneCount > definitions.size()) boneCount = static_cast<uint32_t>(definitions.size());
    boneCount_ = boneCount;
    // The array gets its final size before matrix addresses are handed out below. Another call
    // replaces it, so chunks bound to the old matrices need assigning again.
    bones_ = boneCount ? std::make_unique<Bone[]>(boneCount) : nullptr;
    root_ = nullptr;
    for (uint32_t i = 0; i < boneCount; ++i) {
        const InfluenceDefinition& def = definitions[i];
        Bone& bone = bones_[i];
        bone.name = def.name;
        bone.parentName = def.parentName;
        bone.bindPosition = def.position;
        bone.bindOrientation.Set(def.orientation);
        InfluenceSet set;
        set.hardware = hardware;
        if (!hardware) set.groups = def.groups;
        bone.sets.push_back(std::move(set));
        lastSkinned_.PushBack(0);
    }
    if (hardware) AssignInfluenceMatrices(chunkCount, chunks);
    BuildBoneHierarchy();
}

void KorvalInfluenceMesh::InitFromLevels(uint32_t boneCount, const std::vector<InfluenceDefinition>& bones,
                                         const std::vector<std::vector<std::vector<InfluenceGroup>>>& weights,
                                         const std::vector<SkinLevel>& levels) {
    if (boneCount > bones.size()) boneCount = static_cast<uint32_t>(bones.size());
    boneCount_ = boneCount;
    bones_ = boneCount ? std::make_unique<Bone[]>(boneCount) : nullptr;
    root_ = nullptr;
    for (uint32_t i = 0; i < boneCount; ++i) {
        const InfluenceDefinition& def = bones[i];
        Bone& bone = bones_[i];
        bone.name = def.name;
        bone.parentName = def.parentName;
        bone.bindPosition = def.position;
        bone.bindOrientation.Set(def.orientation);
        for (size_t j = 0; j < levels.size(); ++j) {
            InfluenceSet set;
            set.hardware = levels[j].hardware;
            // A bone or level with no entry in weights gets an empty set. The bone still passes
            // its frame on to its children but moves no vertices at that level.
            if (!set.hardware && i < weights.size() && j < weights[i].size()) set.groups = weights[i][j];
            bone.sets.push_back(std::move(set));
            lastSkinned_.PushBack(0);
        }
    }
    for (const SkinLevel& level : levels) {
        if (level.hardware) AssignInfluenceMatrices(level.chunkCount, level.chunks);
    }
    BuildBoneHierarchy();
}

void KorvalInfluenceMesh::AssignInfluenceMatrices(uint32_t count, GeometryChunk* const* chunks) {
    for (uint32_t c = 0; c < count; ++c) {
        GeometryChunk* chunk = chunks ? chunks[c] : nullptr;
        if (!chunk) continue;
        for (uint32_t i = 0; i < boneCount_; ++i) chunk->AssignInfluenceMatrix(i, &bones_[i].skinning);
    }
}

void KorvalInfluenceMesh::BuildBoneHierarchy() {
    root_ = nullptr;
    for (uint32_t i = 0; i < boneCount_; ++i) bones_[i].children.Clear();
    for (uint32_t i = 0; i < boneCount_; ++i) {
        Bone& bone = bones_[i];
        if (bone.parentName.empty()) {
            root_ = &bone;  // the last parentless bone wins
            continue;
        }
        // The first other bone with the parent's name takes the child, so duplicate names resolve
        // to the lowest index. A bone whose parent name matches nothing joins no list, and the
        // walks from the root do not reach it.
        for (uint32_t j = 0; j < boneCount_; ++j) {
            if (j != i && bones_[j].name == bone.parentName) {
                bones_[j].children.PushBack(&bone);
                break;
            }
        }
    }
}

KorvalInfluenceMesh::Bone* KorvalInfluenceMesh::FindBone(const std::string& name, uint32_t* index) const {
    for (uint32_t i = 0; i < boneCount_; ++i) {
        if (bones_[i].name == name) {
            if (index) *index = i;
            return &bones_[i];
        }
    }
    return nullptr;
}

void KorvalInfluenceMesh::SetSkeleton(Particle* skeleton) {
    skeleton_ = skeleton;
    for (uint32_t i = 0; i < boneCount_; ++i) {
        Bone& bone = bones_[i];
        if (!skeleton) bone.particle = nullptr;
        else if (skeleton->GetName() == bone.name) bone.particle = skeleton;
        else bone.particle = skeleton->FindByName(bone.name);
    }
    // The nodes' pose at this moment becomes the reference, so the skeleton must stand in its bind
    // pose when this is called.
    if (root_) ComputeBindPose(*root_, Matrix4::Identity(), 0);
}

void KorvalInfluenceMesh::ComputeBindPose(Bone& bone, const Matrix4& parent, uint32_t depth) {
    if (depth > kMaxBoneDepth) return;
    Quaternion q;
    Vector3 t;
    BoneFrame(bone, q, t);
    const Matrix4 m = LocalMatrix(parent, q, t);
    bone.skinning = m;
    // A bone without a node keeps the inverse it had. If inversion fails, identity stands in, and
    // UpdateBoneMatrix then yields the bone's plain frame.
    if (bone.particle) {
        bone.inverseBind = m;
        if (!bone.inverseBind.Invert()) bone.inverseBind = Matrix4::Identity();
    }
    for (Bone* child : bone.children) ComputeBindPose(*child, m, depth + 1);
}

void KorvalInfluenceMesh::Skin(uint32_t count, GeometryChunk* const* chunks, uint32_t frame, uint32_t set) {
    if (static_cast<int64_t>(set) >= lastSkinned_.Size()) return;
    int32_t& stamp = lastSkinned_[static_cast<int32_t>(set)];
    if (frame != 0 && static_cast<int32_t>(frame) == stamp) return;
    // The stamp is written before the checks below, so a call that finds nothing to skin still
    // uses up its frame. Frame 0 passes the test above and resets the stamp to 0.
    stamp = static_cast<int32_t>(frame);
    // A bone file in which every bone names a parent has no root: nothing is skinned.
    if (!root_ || boneCount_ == 0 || set >= bones_[0].sets.size()) return;
    // This has to come before SkinBone, which adds to the positions; otherwise each pass would
    // pile onto the previous one.
    ClearSkinnedPositions(count, chunks, set);
    if (bones_[0].sets[set].hardware) UpdateBoneMatrix(*root_, Matrix4::Identity(), 0);
    else SkinBone(*root_, set, Transformation{}, count, chunks, 0);
}

void KorvalInfluenceMesh::ClearSkinnedPositions(uint32_t count, GeometryChunk* const* chunks, uint32_t set) {
    if (boneCount_ == 0 || set >= bones_[0].sets.size() || bones_[0].sets[set].hardware) return;
    for (uint32_t c = 0; c < count; ++c) {
        GeometryChunk* chunk = chunks ? chunks[c] : nullptr;
        if (!chunk) continue;
        GeometryChunk::ItemArray positions = chunk->GetItemArray(1);
        if (!positions) continue;
        for (uint32_t v = 0; v < chunk->GetVertexCount(); ++v) std::memset(positions.data + size_t{v} * positions.stride, 0, 12);
    }
}

void KorvalInfluenceMesh::UpdateBoneMatrix(Bone& bone, const Matrix4& parent, uint32_t depth) {
    if (depth > kMaxBoneDepth) return;
    Quaternion q;
    Vector3 t;
    BoneFrame(bone, q, t);
    Matrix4 m = LocalMatrix(parent, q, t);
    bone.skinning = m;
    // Children receive m before the scale below is applied, so a bone's scale affects its own
    // vertices and is not inherited.
    for (Bone* child : bone.children) UpdateBoneMatrix(*child, m, depth + 1);
    if (ScalesApply(bone.particle)) ScaleMatrixAxes(m.m, bone.particle->GetScaleValues());
    // The inverse takes a bind-pose vertex into the bone's frame, and m brings it out at the
    // current pose. An unscaled bone whose frame equals its bind frame gives identity.
    bone.skinning = m * bone.inverseBind;
}

void KorvalInfluenceMesh::SkinBone(Bone& bone, uint32_t set, const Transformation& parent, uint32_t count,
                                   GeometryChunk* const* chunks, uint32_t depth) {
    if (depth > kMaxBoneDepth) return;
    Quaternion q;
    Vector3 t;
    BoneFrame(bone, q, t);
    float r[9];
    QuaternionToMatrix3(q, r);
    Transformation w = Transformation::MultiplyTransform(parent, r, t);
    // The children take w by reference as their parent frame, so they must finish before it is
    // scaled in place below.
    for (Bone* child : bone.children) SkinBone(*child, set, w, count, chunks, depth + 1);
    if (ScalesApply(bone.particle)) {
        const Vector3& s = bone.particle->GetScaleValues();
        const float k[3] = {s.x, s.y, s.z};
        for (int i = 0; i < 3; ++i) {
            // Row i of the rotation is where the bone's axis i points, so scaling it stretches
            // offsets along that axis. With s.x = 2 and row 0 = (0, 1, 0), the offset (1, 0, 0)
            // becomes (0, 2, 0), while the bone's origin stays put.
            for (int j = 0; j < 3; ++j) w.rotation[i * 3 + j] *= k[i];
        }
    }
    if (set >= bone.sets.size()) return;
    for (const InfluenceGroup& group : bone.sets[set].groups) {
        // A group naming a chunk the instance does not have is skipped.
        if (group.chunk >= count || !chunks || !chunks[group.chunk]) continue;
        GeometryChunk& chunk = *chunks[group.chunk];
        GeometryChunk::ItemArray positions = chunk.GetItemArray(1);
        if (!positions) continue;
        for (const InfluenceRecord& record : group.records) {
            if (record.vertex >= chunk.GetVertexCount()) continue;
            const Vector3 p = w.Transform({record.extra[0], record.extra[1], record.extra[2]});
            float* out = reinterpret_cast<float*>(positions.data + size_t{record.vertex} * positions.stride);
            // Bones accumulate here: 0.5 of (0, 1, 0) and 0.5 of (0, 3, 0) give (0, 2, 0). Weights
            // are used as given, with no normalising.
            out[0] += record.weight * p.x;
            out[1] += record.weight * p.y;
            out[2] += record.weight * p.z;
        }
    }
}

void KorvalInfluenceMesh::CopyBones(const KorvalInfluenceMesh& source) {
    boneCount_ = source.boneCount_;
    bones_ = boneCount_ ? std::make_unique<Bone[]>(boneCount_) : nullptr;
    for (uint32_t i = 0; i < boneCount_; ++i) {
        const Bone& from = source.bones_[i];
        Bone& to = bones_[i];
        to.name = from.name;
        to.parentName = from.parentName;
        to.particle = from.particle;
        to.bindOrientation = from.bindOrientation;
        to.bindPosition = from.bindPosition;
        to.skinning = from.skinning;
        to.inverseBind = from.inverseBind;
        to.sets = from.sets;
    }
    // The source's child pointers lead into its own array, so the tree is linked afresh by name
    // rather than copied.
    BuildBoneHierarchy();
    lastSkinned_.Free();
    for (int32_t i = 0; i < source.lastSkinned_.Size(); ++i) lastSkinned_.PushBack(0);
}

void KorvalInfluenceMesh::AppendGroup(InfluenceSet& set, const InfluenceGroup& group) { set.groups.push_back(group); }

bool KorvalInfluenceMesh::MergeGroupRecords(InfluenceGroup& group, const InfluenceGroup& other, uint32_t offset) {
    group.records.reserve(group.records.size() + other.records.size());
    for (InfluenceRecord record : other.records) {
        // The loop variable is a copy, so the other group keeps its indices. With an offset of
        // 100, vertex 3 becomes 103.
        record.vertex += offset;
        group.records.push_back(record);
    }
    return true;
}

} // namespace Vex
