#pragma once
// The instance of an animated indexed mesh: an indexed mesh instance with its own bone
// records that skins its chunks before they are drawn, and that can take in chunks of other
// skinned meshes, re-binding their bones by name.
#include <cstdint>
#include <vector>

#include "media/mesh/indexed_mesh_instance.h"
#include "media/mesh/influence_mesh.h"

namespace Vex {

class KorvalDynamicIndexedMeshInstance : public KorvalIndexedMeshInstance, public KorvalInfluenceMesh {
public:
    static constexpr int32_t kTypeId = 18;

    explicit KorvalDynamicIndexedMeshInstance(RenderKernel* kernel) : KorvalIndexedMeshInstance(kernel) {}
    ~KorvalDynamicIndexedMeshInstance() override = default;

    // Holds the resource, takes the definition, fills the bone records from it and binds
    // them to a copy of the definition's skeleton, which becomes a child of the instance.
    void InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) override;

    void Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) override;
    void RenderChunks(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool lit) override;
    std::unique_ptr<Particle> CreateInstance() const override;
    int32_t GetID() const override { return kTypeId; }
    // The copy also takes every influence matrix binding of the chunk it replaces.
    void DuplicateChunk(uint32_t i) override;

    // Adds a copy of another skinned mesh's chunk (and the material) as a new chunk; the
    // source is the bone records of the mesh that owns the chunk and k its index there.
    virtual bool AddSkinnedChunk(GeometryChunk* other, Material* material, const KorvalInfluenceMesh* source,
                                 uint32_t sourceChunk);
    // Appends another skinned mesh's chunk to chunk `index`.
    virtual bool AppendSkinnedToChunk(GeometryChunk* other, uint32_t index, const KorvalInfluenceMesh* source,
                                      uint32_t sourceChunk);

    // Rewrites the blend-index bytes of the vertices from `first` on: while a byte names a
    // slot below the chunk's matrix count it becomes map[slot] * 3; the first byte out of
    // range ends that vertex. False without blend indices or with `first` past the vertices.
    static bool RemapBlendIndices(uint32_t first, GeometryChunk& chunk, const std::vector<uint32_t>& map);

private:
    // Whether the other chunk and this instance's first chunk are skinned the same way, and
    // which way (true: software).
    bool MatchSkinningKinds(GeometryChunk& other, bool& software) const;
    // Gives the chunk a slot for this instance's bone of each listed source bone's name; the
    // slot of each entry lands in `slots`.
    bool BindChunkBones(const KorvalInfluenceMesh& source, GeometryChunk& chunk, const std::vector<uint32_t>& bones,
                        bool reset, std::vector<uint32_t>& slots) const;
    void SkinBeforeDrawing(Display* display);
    // Whether influence set 0 is skinned in software (positions rewritten in place).
    bool SkinsInSoftware() const;
    void BindSkeleton(Particle* skeleton);
};

} // namespace Vex
