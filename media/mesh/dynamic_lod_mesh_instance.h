#pragma once
// The instance of an animated level-of-detail mesh: a LOD instance with its own bone records,
// one influence set per level. The shown level's skin follows the animation: it is updated
// on every frame while the level value lies far enough past the animation cut-off, and left
// as it was while it lies far enough before it; in between the last state holds. Levels named
// by animated entries are skinned along with the shown one.
#include <cstdint>
#include <memory>
#include <vector>

#include "media/mesh/influence_mesh.h"
#include "media/mesh/lod_mesh_instance.h"

namespace Vex {

class KorvalDynamicIndexedMeshLODInstance : public KorvalIndexedMeshLODInstance, public KorvalInfluenceMesh {
public:
    static constexpr int32_t kTypeId = 22;
    // State bits: the skin must be updated once; the animation is running.
    enum : uint8_t { kSkinOnce = 0x1, kAnimating = 0x2 };

    explicit KorvalDynamicIndexedMeshLODInstance(RenderKernel* kernel) : KorvalIndexedMeshLODInstance(kernel) {}
    ~KorvalDynamicIndexedMeshLODInstance() override = default;

    // Holds the resource, takes the LOD definition (anything else is refused), fills the bone
    // records from its bone table and binds them to a copy of its skeleton, which becomes a
    // child of the instance.
    void InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) override;
    // Fills a newly constructed instance from another.
    void CopyFrom(const KorvalDynamicIndexedMeshLODInstance& source);

    void Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) override;
    void RenderChunks(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool lit) override;
    std::unique_ptr<Particle> CreateInstance() const override;
    int32_t GetID() const override { return kTypeId; }

    // Chunks of other skinned meshes are not taken in: the levels are the definition's.
    virtual bool AddSkinnedChunk(GeometryChunk* other, Material* material, const KorvalInfluenceMesh* source,
                                 uint32_t sourceChunk);
    virtual bool AppendSkinnedToChunk(GeometryChunk* other, uint32_t index, const KorvalInfluenceMesh* source,
                                      uint32_t sourceChunk);

    // Moves the animation state with the level value and skins what the state asks for.
    void UpdateAnimation(uint32_t frame);
    // True when the level is listed (already, or now); false for a level past the records.
    bool AddAnimatedLevel(uint32_t level);

    const std::vector<uint32_t>& GetAnimatedLevels() const { return animatedLevels_; }
    float GetAnimationCutOff() const { return animationCutOff_; }
    uint8_t GetState() const { return state_; }

private:
    // Sets flag bit 0x2 of every "b." branch below the instance to the state.
    void SetBoneBranchFlag(bool on);
    // Every level gets a chunk array of its own; its chunks become this instance's copies,
    // bound to this instance's bone matrices, with vertex arrays of their own where skinning
    // rewrites positions. Level n is current afterwards.
    void OwnLevelChunks(uint32_t n);
    void BindSkeleton(Particle* skeleton);

    std::vector<uint32_t> animatedLevels_;
    float animationCutOff_ = 0.0f;
    uint8_t state_ = kSkinOnce | kAnimating;
};

} // namespace Vex
