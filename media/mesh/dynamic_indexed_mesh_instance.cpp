/*
 * Gives an animated mesh instance its own bones and chunks, skins the chunks before drawing, and
 * takes in skinned chunks of other meshes. Software skinning writes vertex positions from groups
 * kept with each bone, while hardware skinning binds bone matrices to chunk slots that the
 * vertices' blend bytes name. Setup fills the bone records first and then attaches a copied
 * skeleton. Adding and appending prepare a copy of a chunk and install it only when no check is
 * left to fail. Bones are matched by name because two meshes may number them differently.
 */
#include "media/mesh/dynamic_indexed_mesh_instance.h"

#include "media/mesh/indexed_mesh_definition.h"
#include "vex/assets/resource.h"
#include "vex/gfx/programs.h"

namespace Vex {

namespace {

// The first group of the bone's first set that names the chunk, or null.
InfluenceGroup* FindGroup(KorvalInfluenceMesh::Bone& bone, uint32_t chunk) {
    if (bone.sets.empty()) return nullptr;
    for (InfluenceGroup& group : bone.sets[0].groups) {
        if (group.chunk == chunk) return &group;
    }
    return nullptr;
}

// The first sets of every bone, kept so that a failed attach can put them back.
std::vector<std::vector<InfluenceGroup>> SaveFirstSets(const KorvalInfluenceMesh& mesh) {
    // One entry per bone, left empty for a bone without sets, so that index i means the same bone
    // when the groups are put back.
    std::vector<std::vector<InfluenceGroup>> saved(mesh.GetBoneCount());
    for (uint32_t i = 0; i < mesh.GetBoneCount(); ++i) {
        const KorvalInfluenceMesh::Bone* bone = mesh.GetBone(i);
        if (!bone->sets.empty()) saved[i] = bone->sets[0].groups;
    }
    return saved;
}

// Moves the groups out of `saved`, so a saved state can be restored only once.
void RestoreFirstSets(KorvalInfluenceMesh& mesh, std::vector<std::vector<InfluenceGroup>>& saved) {
    for (uint32_t i = 0; i < mesh.GetBoneCount(); ++i) {
        KorvalInfluenceMesh::Bone* bone = mesh.GetBone(i);
        if (!bone->sets.empty()) bone->sets[0].groups = std::move(saved[i]);
    }
}

// Hands each of the source's groups of the chunk to `take` with the bone of the same name in
// the mesh. A bone the mesh lacks means the chunk cannot be skinned here: the first sets are
// put back as they were and the answer is false.
template <class Take>
bool TakeSourceGroups(KorvalInfluenceMesh& mesh, const KorvalInfluenceMesh& source, uint32_t sourceChunk, Take take) {
    // Saved before the first take, because a missing bone may turn up only after earlier bones
    // have been changed.
    auto saved = SaveFirstSets(mesh);
    for (uint32_t b = 0; b < source.GetBoneCount(); ++b) {
        KorvalInfluenceMesh::Bone* from = source.GetBone(b);
        InfluenceGroup* group = FindGroup(*from, sourceChunk);
        // A source bone with no group for this chunk does not need a counterpart in the mesh.
        if (!group) continue;
        KorvalInfluenceMesh::Bone* mine = mesh.FindBone(from->name);
        // A bone without sets counts as missing, since both callers write to the bone's first set.
        if (!mine || mine->sets.empty()) {
            RestoreFirstSets(mesh, saved);
            return false;
        }
        take(*mine, *group);
    }
    return true;
}

} // namespace

void KorvalDynamicIndexedMeshInstance::InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) {
    if (resource) SetResource(resource);
    if (!definition) return;
    SetDefinition(definition);
    if (definition->GetHardwareSkinning()) {
        // The bone matrices bound below belong to this instance, so each chunk that takes
        // them must be this instance's own, not the definition's.
        UnshareChunks();
        for (uint32_t i = 0; i < chunkCount_; ++i) {
            // A chunk without influence slots has no place for a bone matrix, so it is not
            // duplicated here.
            if (GetChunk(i) && GetChunk(i)->GetInfluenceMatrixCount() != 0) DuplicateChunk(i);
        }
    }
    KorvalInfluenceMesh::InitFromDefinition(definition->GetBoneCount(), definition->GetInfluences(),
                                            definition->GetHardwareSkinning(), chunkCount_,
                                            chunks_ ? chunks_->Data() : nullptr);
    // The answer comes from bone 0's first set, so it can be asked only once InitFromDefinition
    // has filled the bones.
    if (SkinsInSoftware()) {
        // Software skinning rewrites the positions of every chunk in place: they must be
        // this instance's own, not the definition's.
        UnshareChunks();
        for (uint32_t i = 0; i < chunkCount_; ++i) {
            DuplicateChunk(i);
            if (GeometryChunk* own = GetChunk(i)) own->DuplicateUnsharedArrays(GetDisplay());
        }
    }
    if (ParticleBone* root = definition->GetSkeletonRoot()) {
        std::unique_ptr<Particle> copy = root->CreateInstance();
        // Both bases get the pointer before the move below, which leaves `copy` empty. The child
        // list then owns the skeleton.
        KorvalInfluenceMesh::SetSkeleton(copy.get());
        ParticleStructure::SetSkeleton(copy.get());
        AddChild(std::move(copy));
    }
    definition->AttachPoints(*this);
}

// Bone 0 speaks for the whole mesh. Without bones, or with no sets on bone 0, the answer is false.
bool KorvalDynamicIndexedMeshInstance::SkinsInSoftware() const {
    const Bone* first = GetBone(0);
    return first && !first->sets.empty() && !first->sets[0].hardware;
}

// The frame number lets Skin do its work once per frame, so Render and RenderChunks can both call
// this. Without a display the frame counts as 0.
void KorvalDynamicIndexedMeshInstance::SkinBeforeDrawing(Display* display) {
    Skin(chunkCount_, chunks_ ? chunks_->Data() : nullptr, display ? display->GetFrameNumber() : 0, 0);
}

void KorvalDynamicIndexedMeshInstance::Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) {
    SkinBeforeDrawing(display);
    KorvalIndexedMeshInstance::Render(display, viewport, matrix);
}

void KorvalDynamicIndexedMeshInstance::RenderChunks(Display* display, Viewport* viewport, const DisplayMatrix& matrix,
                                                    bool lit) {
    SkinBeforeDrawing(display);
    KorvalIndexedMeshInstance::RenderChunks(display, viewport, matrix, lit);
}

void KorvalDynamicIndexedMeshInstance::DuplicateChunk(uint32_t i) {
    // Keeps the old chunk alive while the base call replaces it, since its bindings are read
    // afterwards.
    RefPtr<GeometryChunk> old = RefPtr<GeometryChunk>::Sharing(GetChunk(i));
    if (!old) return;
    KorvalIndexedMeshInstance::DuplicateChunk(i);
    GeometryChunk* copy = GetChunk(i);
    const std::vector<uint32_t>& bones = old->GetInfluenceMatrices();
    // The first argument is a bone number, not a slot: with bones {4, 9}, slot 1 hands over the
    // matrix bound for bone 9.
    for (uint32_t slot = 0; slot < bones.size(); ++slot) copy->AssignInfluenceMatrix(bones[slot], old->GetInfluenceMatrix(slot));
}

std::unique_ptr<Particle> KorvalDynamicIndexedMeshInstance::CreateInstance() const {
    auto clone = std::make_unique<KorvalDynamicIndexedMeshInstance>(kernel_);
    clone->CopyFrom(*this);
    clone->CopyBones(*this);
    if (const Bone* root = GetRootBone()) {
        // Looked up by name after the copying, so that the clone's bones follow the clone's own
        // particles and not those of the source instance.
        Particle* skeleton = clone->FindByName(root->name);
        clone->KorvalInfluenceMesh::SetSkeleton(skeleton);
        clone->ParticleStructure::SetSkeleton(skeleton);
    }
    clone->UnshareChunks();
    for (uint32_t i = 0; i < clone->chunkCount_; ++i) {
        GeometryChunk* chunk = clone->GetChunk(i);
        if (!chunk) continue;
        clone->DuplicateChunk(i);
        GeometryChunk* own = clone->GetChunk(i);
        if ((chunk->GetFlags() & kChunkSoftwareSkinned) || clone->SkinsInSoftware()) {
            // Software skinning writes positions in place: the clone needs arrays of its own.
            own->DuplicateUnsharedArrays(clone->GetDisplay());
        } else {
            // DuplicateChunk passed on the source instance's matrices. This points the slots at
            // the clone's own, without which the clone would move with the other skeleton.
            clone->AssignInfluenceMatrices(1, &own);
        }
    }
    return clone;
}

// The other chunk must carry exactly one sign of its kind: the software flag or influence
// matrices. Only chunk 0 stands for this instance, so one without chunk 0 matches nothing.
// `software` is written only on success.
bool KorvalDynamicIndexedMeshInstance::MatchSkinningKinds(GeometryChunk& other, bool& software) const {
    const bool flagged = (other.GetFlags() & kChunkSoftwareSkinned) != 0;
    const bool matrices = other.GetInfluenceMatrixCount() != 0;
    if (flagged == matrices) return false;  // neither kind, or both
    GeometryChunk* first = GetChunk(0);
    if (!first) return false;
    if (((first->GetFlags() & kChunkSoftwareSkinned) == 0) != matrices) return false;
    software = flagged;
    return true;
}

// With `reset` the chunk's slots are rebuilt from nothing; without it the existing slots keep
// their numbers and a bone already bound gives back its slot. A failure can leave some slots
// added, so callers pass a copy they can drop.
bool KorvalDynamicIndexedMeshInstance::BindChunkBones(const KorvalInfluenceMesh& source, GeometryChunk& chunk,
                                                      const std::vector<uint32_t>& bones, bool reset,
                                                      std::vector<uint32_t>& slots) const {
    if (reset) chunk.ResetMatrixArray();
    slots.clear();
    for (uint32_t bone : bones) {
        const Bone* from = source.GetBone(bone);
        uint32_t mine = 0;
        if (!from || !FindBone(from->name, &mine)) return false;
        slots.push_back(chunk.AddInfluenceMatrix(mine));
    }
    return true;
}

bool KorvalDynamicIndexedMeshInstance::RemapBlendIndices(uint32_t first, GeometryChunk& chunk,
                                                         const std::vector<uint32_t>& map) {
    GeometryChunk::ItemArray blend = chunk.GetItemArray(10);
    if (!blend || first >= chunk.GetVertexCount()) return false;
    const uint32_t matrices = chunk.GetInfluenceMatrixCount();
    for (uint32_t v = first; v < chunk.GetVertexCount(); ++v) {
        uint8_t* bytes = blend.data + size_t{v} * blend.stride;
        for (int k = 0; k < 4; ++k) {
            // A blend byte is three times its slot number: byte 3 is slot 1, and with map[1] = 4
            // it becomes 12. The largest slot a byte can hold is 85.
            const uint32_t slot = bytes[k] / 3u;
            if (slot >= matrices || slot >= map.size()) break;
            bytes[k] = static_cast<uint8_t>(map[slot] * 3u);
        }
    }
    return true;
}

bool KorvalDynamicIndexedMeshInstance::AddSkinnedChunk(GeometryChunk* other, Material* material,
                                                       const KorvalInfluenceMesh* source, uint32_t sourceChunk) {
    bool software = false;
    if (!source || !other || chunkCount_ == 0 || !MatchSkinningKinds(*other, software)) return false;
    RefPtr<GeometryChunk> copy = RefPtr<GeometryChunk>::Adopting(other->CreateInstance());
    copy->DuplicateUnsharedArrays(GetDisplay());
    // The index AppendPair will give the copy, needed already because the moved groups must name
    // it.
    const uint32_t newIndex = chunkCount_;

    if (software) {
        const bool taken = TakeSourceGroups(*this, *source, sourceChunk, [&](Bone& mine, const InfluenceGroup& group) {
            InfluenceGroup moved = group;
            moved.chunk = newIndex;
            AppendGroup(mine.sets[0], moved);
        });
        if (!taken) return false;
    } else {
        if (!copy->HasItem(10)) return false;
        std::vector<uint32_t> slots;
        // The copied slots number the source's bones, so they are dropped and rebuilt with this
        // mesh's bone numbers.
        if (!BindChunkBones(*source, *copy, other->GetInfluenceMatrices(), true, slots)) return false;
        if (!RemapBlendIndices(0, *copy, slots)) return false;
        copy->FlagVertexDataDirty();
    }

    // No check is left to fail. The material gains a reference for the instance, and Detach hands
    // over the copy's reference without releasing it.
    if (material) material->AddReference();
    GeometryChunk* added = copy.Detach();
    AppendPair(added, material);
    if (!software) AssignInfluenceMatrices(1, &added);
    return true;
}

bool KorvalDynamicIndexedMeshInstance::AppendSkinnedToChunk(GeometryChunk* other, uint32_t index,
                                                            const KorvalInfluenceMesh* source, uint32_t sourceChunk) {
    if (!source || !other || index >= chunkCount_) return false;
    GeometryChunk* target = GetChunk(index);
    if (!target || !(other->GetFlags() & kPrimitiveTriangleList) || !(target->GetFlags() & kPrimitiveTriangleList))
        return false;
    if (other->GetNumPasses() > 1 || target->GetNumPasses() > 1) return false;
    if (!target->AcceptsVertexType(*other)) return false;
    bool software = false;
    if (!MatchSkinningKinds(*other, software)) return false;

    // The work is done on a copy, so a refusal further down leaves the chunk in place as it was.
    RefPtr<GeometryChunk> copy = RefPtr<GeometryChunk>::Adopting(target->CreateInstance());
    // The appended vertices start here. With 3 old vertices, a source record for vertex 2 becomes
    // one for vertex 5.
    const uint32_t base = target->GetVertexCount();
    if (!copy->AppendChunk(GetDisplay(), *other)) return false;

    if (software) {
        const bool taken = TakeSourceGroups(*this, *source, sourceChunk, [&](Bone& mine, const InfluenceGroup& group) {
            if (InfluenceGroup* existing = FindGroup(mine, index)) {
                MergeGroupRecords(*existing, group, base);
            } else {
                // Merged into an empty group instead of copied whole, so that its vertex numbers
                // are moved up by `base` as well.
                InfluenceGroup moved;
                moved.chunk = index;
                MergeGroupRecords(moved, group, base);
                AppendGroup(mine.sets[0], moved);
            }
        });
        if (!taken) return false;
    } else {
        GpuProgram* program = copy->GetVertexProgram(0);
        if (!program) return false;
        const int32_t first = program->GetMatrixRangeFirst(), last = program->GetMatrixRangeLast();
        if (first < 0 || last < 0 || last - first < 3) return false;
        // Each matrix takes three registers and the last one bounds the range without counting: 10
        // to 16 gives (16 - 10) / 3 = 2 matrices.
        const uint32_t capacity = static_cast<uint32_t>((last - first) / 3);
        std::vector<uint32_t> slots;
        if (!BindChunkBones(*source, *copy, other->GetInfluenceMatrices(), false, slots)) return false;
        // Checked after binding, because bones that both chunks use share a slot and the final
        // count is known only now.
        if (copy->GetInfluenceMatrixCount() > capacity) return false;
        // Starts at `base`: the old vertices' bytes still fit, since their slots have not moved.
        if (!RemapBlendIndices(base, *copy, slots)) return false;
        copy->FlagVertexDataDirty();
    }

    // The array may be shared with the definition, so the instance gets its own before an entry is
    // replaced.
    UnshareChunks();
    GeometryChunk* appended = copy.Detach();
    chunks_->Replace(index, appended);
    if (!software) AssignInfluenceMatrices(1, &appended);
    return true;
}

} // namespace Vex
