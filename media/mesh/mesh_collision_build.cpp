/*
 * Builds a definition's collision tree in the background and hands it over when asked for.
 * BuildStep copies positions and indices into arrays of its own, then fills a tree that reads
 * corners back from them, so the MeshCollisionBuild has to outlive the tree. GetCollisionTree is
 * meant to be polled: it starts the job, returns null while the job is pending, and runs the
 * completion that stores the tree.
 */
#include "media/mesh/mesh_collision_build.h"

#include <cstring>

#include "media/loading/overlapped_resource.h"
#include "media/loading/overlapped_resource_system.h"
#include "media/mesh/indexed_mesh_definition.h"

namespace Vex {

bool MeshCollisionBuild::BuildStep(void* user) {
    MeshCollisionBuild& self = *static_cast<MeshCollisionBuild*>(user);
    const KorvalIndexedMeshDefinition& def = self.definition_;
    const uint32_t chunks = def.GetChunkCount();
    // One entry per chunk, even for chunks without geometry, so an index here equals the chunk
    // number in a triangle id. The views below point into these arrays, which must not change size
    // afterwards.
    self.positions_.assign(chunks, {});
    self.indices_.assign(chunks, {});
    std::vector<CollisionMeshChunk> views(chunks);
    for (uint32_t c = 0; c < chunks; ++c) {
        GeometryChunk* chunk = def.GetChunk(c);
        if (!chunk) continue;
        GeometryChunk::ItemArray positions = chunk->GetItemArray(1);
        if (!positions) continue;
        std::vector<::Vector3>& p = self.positions_[c];
        p.resize(chunk->GetVertexCount());
        for (size_t v = 0; v < p.size(); ++v) std::memcpy(&p[v], positions.data + v * positions.stride, 12);
        const std::vector<uint16_t>& from = *chunk->GetIndexArray();
        // GetChunkIndexCount never exceeds the array's size, which keeps this range inside it.
        self.indices_[c].assign(from.begin(), from.begin() + def.GetChunkIndexCount(c));
        views[c] = {p.data(), static_cast<uint32_t>(p.size()), self.indices_[c].data(),
                    static_cast<uint32_t>(self.indices_[c].size())};
    }
    self.geometry_ = std::make_unique<CollisionGeometrySharingInterface>(std::move(views));

    auto tree = std::make_unique<QVAxisBoxTree>();
    tree->BeginBuild(self.geometry_.get());
    for (uint32_t c = 0; c < chunks; ++c) {
        const std::vector<::Vector3>& p = self.positions_[c];
        const std::vector<uint32_t>& idx = self.indices_[c];
        // A triangle's id keeps its first index position in 16 bits: later ones would
        // answer for another triangle, so they stay out of the tree.
        for (size_t k = 0; k + 2 < idx.size() && k <= 0xFFFF; k += 3) {
            // A skipped triangle still uses up its index positions, so later ids do not shift.
            if (idx[k] >= p.size() || idx[k + 1] >= p.size() || idx[k + 2] >= p.size()) continue;
            // Chunk 1, index position 3 gives 65536 + 3 = 65539.
            tree->AddTriangle(p[idx[k]], p[idx[k + 1]], p[idx[k + 2]], static_cast<int32_t>((c << 16) | k));
        }
    }
    tree->Build();  // an empty tree is still a tree: the build reports success either way
    self.built_ = std::move(tree);
    return true;
}

bool MeshCollisionBuild::CompletionStep(void* user) {
    MeshCollisionBuild& self = *static_cast<MeshCollisionBuild*>(user);
    // With nothing built, the definition's current tree stays as it is.
    if (self.built_) self.definition_.collisionTree_ = std::move(self.built_);
    return true;
}

void KorvalIndexedMeshDefinition::StartCollisionBuild() {
    OverlappedResourceSystem* system = OverlappedResourceSystem::Instance();
    if (collisionTree_ || collisionJob_ || !system) return;
    if (!collisionSource_) collisionSource_ = std::make_unique<MeshCollisionBuild>(*this);
    collisionJob_ = std::make_unique<Overlapped>();
    if (!StartCallbackRequest(*collisionJob_, path_.c_str(), system, collisionSource_.get(), &MeshCollisionBuild::BuildStep,
                              &MeshCollisionBuild::CompletionStep)) {
        // Dropping the job lets the next GetCollisionTree call try again.
        collisionJob_.reset();
    }
}

const QVAxisBoxTree* KorvalIndexedMeshDefinition::GetCollisionTree() {
    if (collisionTree_) return collisionTree_.get();
    if (!collisionJob_) {
        StartCollisionBuild();
    } else {
        // A built job finishes here, on the asking thread, which stores the tree.
        OverlappedResource* request = collisionJob_->request;
        if (request && request->state.load() == kOverlappedBuilt) collisionJob_->Update(true);
        // Dropped only after completion has run, so this same call can already return the tree.
        if (collisionJob_->IsComplete()) collisionJob_.reset();
    }
    return collisionTree_.get();
}

} // namespace Vex
