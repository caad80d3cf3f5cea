#pragma once
// The instance of an animated progressive mesh: a progressive instance whose own chunks are
// skinned by its bone records before they are drawn. Progressive meshes always skin in
// software, so skinning rewrites this instance's own vertex positions.
#include <cstdint>
#include <memory>

#include "media/mesh/influence_mesh.h"
#include "media/mesh/progressive_mesh_instance.h"

namespace Vex {

class KorvalDynamicProgressiveMeshInstance : public KorvalProgressiveMeshInstance {
public:
    static constexpr int32_t kTypeId = 20;

    explicit KorvalDynamicProgressiveMeshInstance(RenderKernel* kernel) : KorvalProgressiveMeshInstance(kernel) {}
    ~KorvalDynamicProgressiveMeshInstance() override = default;

    // Holds the resource, takes the definition, fills the bone records from it and binds
    // them to a copy of the definition's skeleton, which becomes a child of the instance.
    void InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) override;
    void Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) override;
    void RenderChunks(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool lit) override;
    std::unique_ptr<Particle> CreateInstance() const override;
    int32_t GetID() const override { return kTypeId; }

    const KorvalInfluenceMesh& GetInfluenceMesh() const { return influence_; }

private:
    void SkinBeforeDrawing(Display* display);
    // Gives every chunk vertex arrays of its own, so skinning writes nobody else's positions.
    void OwnVertexArrays();

    KorvalInfluenceMesh influence_;
};

} // namespace Vex
