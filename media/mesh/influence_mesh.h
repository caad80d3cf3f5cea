#pragma once
// The skinning part of the animated mesh instances: one record per bone of the mesh, bound
// by name to the nodes of the instance's skeleton copy. Once per frame and influence set it
// either updates the bone matrices that hardware-skinned chunks read (each chunk keeps a
// pointer to its bones' skinning matrices) or rebuilds the chunks' vertex positions from the
// bones' weighted offsets (software skinning).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/block_list.h"
#include "core/containers/step_array.h"
#include "vex/base/matrix4.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/scene/geometry.h"
#include "vex/scene/particle.h"

namespace Vex {

class KorvalInfluenceMesh {
public:
    struct InfluenceSet {
        bool hardware = false;
        std::vector<InfluenceGroup> groups;  // used only when not hardware
    };

    struct Bone {
        std::string name;
        std::string parentName;  // empty for a root
        Matrix4 skinning;        // what hardware skinning reads
        Matrix4 inverseBind;
        Particle* particle = nullptr;  // the skeleton node of the same name, not owned
        std::vector<InfluenceSet> sets;
        Quaternion bindOrientation;
        Vector3 bindPosition;
        BlockList<Bone*, 13> children;
    };

    KorvalInfluenceMesh() = default;
    virtual ~KorvalInfluenceMesh() = default;
    KorvalInfluenceMesh(const KorvalInfluenceMesh&) = delete;
    KorvalInfluenceMesh& operator=(const KorvalInfluenceMesh&) = delete;

    // Binds each bone to the skeleton node of its name and captures the bind pose from the
    // nodes' current frames.
    virtual void SetSkeleton(Particle* skeleton);
    // Zeroes every vertex position of the chunks when set s is skinned in software.
    virtual void ClearSkinnedPositions(uint32_t count, GeometryChunk* const* chunks, uint32_t set);
    // Skins set s for frame f: nothing when f is not 0 and set s was skinned at f already.
    virtual void Skin(uint32_t count, GeometryChunk* const* chunks, uint32_t frame, uint32_t set);
    // One bone record per definition with one influence set flagged `hardware`; hardware
    // chunks get the bones' skinning matrices bound.
    virtual void InitFromDefinition(uint32_t boneCount, const std::vector<InfluenceDefinition>& definitions,
                                    bool hardware, uint32_t chunkCount, GeometryChunk* const* chunks);
    // One level of a level-of-detail instance as skinning sees it.
    struct SkinLevel {
        bool hardware = false;
        uint32_t chunkCount = 0;
        GeometryChunk* const* chunks = nullptr;
    };
    // One bone record per bone of a level-of-detail bone table with one influence set per
    // level: set j is skinned the way level j is; a software set copies the bone's weights at
    // level j (weights[bone][j]), a hardware level's chunks get the bones' skinning matrices.
    virtual void InitFromLevels(uint32_t boneCount, const std::vector<InfluenceDefinition>& bones,
                                const std::vector<std::vector<std::vector<InfluenceGroup>>>& weights,
                                const std::vector<SkinLevel>& levels);
    virtual const Bone* GetRootBone() const { return root_; }

    // Deep copies the source's bones (the skeleton is bound afterwards through SetSkeleton).
    void CopyBones(const KorvalInfluenceMesh& source);
    // Binds bone i's skinning matrix to each chunk's slot for bone i.
    void AssignInfluenceMatrices(uint32_t count, GeometryChunk* const* chunks);
    static void AppendGroup(InfluenceSet& set, const InfluenceGroup& group);
    // Appends copies of the other group's records with `offset` added to their vertex index.
    static bool MergeGroupRecords(InfluenceGroup& group, const InfluenceGroup& other, uint32_t offset);

    uint32_t GetBoneCount() const { return boneCount_; }
    Bone* GetBone(uint32_t i) const { return i < boneCount_ ? &bones_[i] : nullptr; }
    // The first bone of that name, or null.
    Bone* FindBone(const std::string& name, uint32_t* index = nullptr) const;
    Particle* GetSkeleton() const { return skeleton_; }
    const StepArray<int32_t, 25>& GetLastSkinnedFrames() const { return lastSkinned_; }

protected:
    void BuildBoneHierarchy();
    void ComputeBindPose(Bone& bone, const Matrix4& parent, uint32_t depth);
    void UpdateBoneMatrix(Bone& bone, const Matrix4& parent, uint32_t depth);
    void SkinBone(Bone& bone, uint32_t set, const Transformation& parent, uint32_t count, GeometryChunk* const* chunks,
                  uint32_t depth);

private:
    uint32_t boneCount_ = 0;
    std::unique_ptr<Bone[]> bones_;  // never resized in place: chunks hold pointers into it
    Bone* root_ = nullptr;
    Particle* skeleton_ = nullptr;
    StepArray<int32_t, 25> lastSkinned_;
};

} // namespace Vex
