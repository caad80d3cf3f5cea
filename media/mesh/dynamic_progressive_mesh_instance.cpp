/*
 * Skins a progressive mesh instance in place before it is drawn. Set-up and cloning both give the
 * chunks their own vertex arrays and bind the bone records to a skeleton below the same instance.
 * Each drawing call then skins with the display's frame number before handing over to the
 * progressive base.
 */
#include "media/mesh/dynamic_progressive_mesh_instance.h"

#include "media/mesh/indexed_mesh_definition.h"
#include "vex/assets/resource.h"
#include "vex/gfx/display.h"

namespace Vex {

void KorvalDynamicProgressiveMeshInstance::OwnVertexArrays() {
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        if (GeometryChunk* chunk = GetChunk(i)) chunk->DuplicateUnsharedArrays(GetDisplay());
    }
}

void KorvalDynamicProgressiveMeshInstance::InitFromResource(Resource* resource,
                                                            KorvalIndexedMeshDefinition* definition) {
    // The resource is held even when the definition is null; in that case nothing else is set up.
    if (resource) SetResource(resource);
    if (!definition) return;
    SetDefinition(definition);  // every chunk becomes this instance's own copy
    // Must follow SetDefinition, which replaces the chunks: arrays separated earlier would belong
    // to chunks no longer in use.
    OwnVertexArrays();
    influence_.InitFromDefinition(definition->GetBoneCount(), definition->GetInfluences(),
                                  definition->GetHardwareSkinning(), chunkCount_, chunks_ ? chunks_->Data() : nullptr);
    if (ParticleBone* root = definition->GetSkeletonRoot()) {
        std::unique_ptr<Particle> copy = root->CreateInstance();
        // Bound while the local pointer still owns the copy; AddChild then takes ownership without
        // moving the particle.
        influence_.SetSkeleton(copy.get());
        AddChild(std::move(copy));
    }
    definition->AttachPoints(*this);
}

void KorvalDynamicProgressiveMeshInstance::SkinBeforeDrawing(Display* display) {
    // Influence set 0 is used whatever the detail, and a missing display counts as frame 0.
    influence_.Skin(chunkCount_, chunks_ ? chunks_->Data() : nullptr, display ? display->GetFrameNumber() : 0, 0);
}

void KorvalDynamicProgressiveMeshInstance::Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) {
    SkinBeforeDrawing(display);
    KorvalProgressiveMeshInstance::Render(display, viewport, matrix);
}

void KorvalDynamicProgressiveMeshInstance::RenderChunks(Display* display, Viewport* viewport,
                                                        const DisplayMatrix& matrix, bool lit) {
    SkinBeforeDrawing(display);
    KorvalProgressiveMeshInstance::RenderChunks(display, viewport, matrix, lit);
}

std::unique_ptr<Particle> KorvalDynamicProgressiveMeshInstance::CreateInstance() const {
    auto clone = std::make_unique<KorvalDynamicProgressiveMeshInstance>(KorvalIndexedMeshInstance::kernel_);
    // The copy's chunks and their index arrays are its own, and its detail state is this one's.
    clone->CopyProgressiveFrom(*this);
    clone->influence_.CopyBones(influence_);
    // Looked up by name among the clone's own particles, so that its bones do not follow the
    // source's skeleton.
    if (const KorvalInfluenceMesh::Bone* root = influence_.GetRootBone())
        clone->influence_.SetSkeleton(clone->FindByName(root->name));
    clone->OwnVertexArrays();
    for (uint32_t i = 0; i < clone->chunkCount_; ++i) {
        GeometryChunk* chunk = clone->GetChunk(i);
        // Chunks without the software flag are pointed at the clone's bone matrices. This needs
        // the bones copied first, and without it they could go on reading the source's.
        if (chunk && !(chunk->GetFlags() & kChunkSoftwareSkinned)) clone->influence_.AssignInfluenceMatrices(1, &chunk);
    }
    return clone;
}

} // namespace Vex
