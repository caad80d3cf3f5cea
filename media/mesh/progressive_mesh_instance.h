#pragma once
// An instance of a progressive mesh: an indexed mesh instance with continuous detail. Every
// chunk is the instance's own copy with its own index array; detail levels are applied and
// undone on those copies to meet a face budget. Level 0 is the base and is never undone.
#include <cstdint>

#include "media/mesh/indexed_mesh_instance.h"
#include "media/mesh/progressive_mesh_definition.h"
#include "vex/scene/lod.h"

namespace Vex {

class KorvalProgressiveMeshInstance : public KorvalIndexedMeshInstance, public ScalableDetail {
public:
    static constexpr int32_t kTypeId = 19;

    explicit KorvalProgressiveMeshInstance(RenderKernel* kernel)
        : KorvalIndexedMeshInstance(kernel), ScalableDetail(kernel) {}

    void InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) override;
    std::unique_ptr<Particle> CreateInstance() const override;
    int32_t GetID() const override { return kTypeId; }
    // Progressive chunks take no additions.
    bool AddChunk(GeometryChunk*, Material*) override { return false; }
    bool AppendToChunk(GeometryChunk*, uint32_t) override { return false; }
    void SetDefinition(KorvalIndexedMeshDefinition* definition) override;

    void RaiseDetail(uint32_t target) override;
    void LowerDetail(uint32_t target) override;

    // The index of the last applied level and the current face total.
    int32_t GetCurrentLevel() const { return GetCurrentStep(); }
    uint32_t GetFaceTotal() const { return GetCurrentDetail(); }
    const KorvalProgressiveMeshDefinition* GetProgressiveDefinition() const { return progressive_; }

protected:
    // Takes the source's chunks, detail state and step starts, on chunks of this instance's
    // own with index arrays of their own.
    void CopyProgressiveFrom(const KorvalProgressiveMeshInstance& source);

private:
    // Applies (sign +1) or undoes (sign -1) one level on the chunks.
    void ApplyLevel(uint32_t level, int sign);
    // The face delta of a level over all its changes.
    uint64_t LevelFaceDelta(uint32_t level) const;
    // Gives every chunk its own copy with its own index array.
    void OwnChunks();

    const KorvalProgressiveMeshDefinition* progressive_ = nullptr;
    // Where each level's chunk steps, each chunk step's changes and each change's index
    // positions start in the definition's arrays.
    std::vector<uint64_t> stepStart_, chunkStepStart_, changeStart_;
};

} // namespace Vex
