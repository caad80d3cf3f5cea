/*
 * Keeps the detail levels of a skinned mesh moving with bones that belong to one instance. Set-up
 * gives the levels their own chunk arrays, fills the bone records and binds them to a private copy
 * of the skeleton; cloning reaches the same state from another instance. Both drawing calls first
 * run the animation update, which compares the stored level value with the cut-off, adjusts the
 * state bits and skins the shown level plus the listed ones. Chunk edits act on the selected
 * level, so a walk over the levels has to end by selecting the wanted one.
 */
#include "media/mesh/dynamic_lod_mesh_instance.h"

#include <algorithm>

#include "vex/assets/resource.h"
#include "vex/gfx/display.h"

namespace Vex {

namespace {

constexpr uint8_t kParticleCulledBit = 0x2;

// Walks the branch with an explicit stack, so a deep hierarchy costs no recursion. The starting
// particle is changed too, and its other flag bits keep their values.
void SetBranchBit(Particle& particle, bool on) {
    std::vector<Particle*> todo{&particle};
    while (!todo.empty()) {
        Particle* p = todo.back();
        todo.pop_back();
        p->SetFlags(on ? p->GetFlags() | kParticleCulledBit : p->GetFlags() & ~kParticleCulledBit);
        for (const auto& child : p->GetChildren()) todo.push_back(child.get());
    }
}

} // namespace

void KorvalDynamicIndexedMeshLODInstance::InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) {
    // A null definition fails the cast as well. The return comes before the resource is held, so a
    // refused call changes nothing.
    auto* lod = dynamic_cast<KorvalIndexedMeshLODDefinition*>(definition);
    if (!lod) return;
    if (resource) SetResource(resource);
    SetLODDefinition(lod);
    animationCutOff_ = lod->GetAnimationCutOff();
    const uint32_t setUp = SetUpLevel();

    // The bone matrices and skinned positions are this instance's, so the chunks that take
    // them must be too, not the definition's.
    OwnLevelChunks(setUp);
    // Gathered only after OwnLevelChunks, because these raw pointers must lead to this instance's
    // chunks.
    std::vector<SkinLevel> levels;
    for (const LODLevel& level : *levels_)
        levels.push_back({level.hardwareSkinned, level.chunkCount, level.chunks ? level.chunks->Data() : nullptr});
    InitFromLevels(lod->GetBoneCount(), lod->GetInfluences(), lod->GetBoneWeights(), levels);

    for (const LODEntry& entry : lod->GetEntries()) {
        if (entry.animated) AddAnimatedLevel(entry.level);
    }
    if (ParticleBone* root = lod->GetSkeletonRoot()) {
        std::unique_ptr<Particle> copy = root->CreateInstance();
        // Bound before the move empties the pointer; the particle keeps its address when the child
        // list takes ownership.
        BindSkeleton(copy.get());
        AddChild(std::move(copy));
    }
    lod->AttachPoints(*this);
}

void KorvalDynamicIndexedMeshLODInstance::BindSkeleton(Particle* skeleton) {
    KorvalInfluenceMesh::SetSkeleton(skeleton);
    ParticleStructure::SetSkeleton(skeleton);
}

void KorvalDynamicIndexedMeshLODInstance::OwnLevelChunks(uint32_t n) {
    for (uint32_t i = 0; i < GetLevelCount(); ++i) {
        SelectLevel(i);
        UnshareChunks();
        const bool software = !(*levels_)[i].hardwareSkinned;
        for (uint32_t k = 0; k < chunkCount_; ++k) {
            GeometryChunk* chunk = GetChunk(k);
            if (!chunk) continue;
            if (software) {
                // Software skinning writes the positions in place.
                DuplicateChunk(k);
                // Looked up again because DuplicateChunk has put another chunk in slot k.
                GetChunk(k)->DuplicateUnsharedArrays(GetDisplay());
            } else if (!(chunk->GetFlags() & kChunkSoftwareSkinned)) {
                DuplicateChunk(k);
                GeometryChunk* own = GetChunk(k);
                AssignInfluenceMatrices(1, &own);
            }
        }
    }
    SelectLevel(n);
}

std::unique_ptr<Particle> KorvalDynamicIndexedMeshLODInstance::CreateInstance() const {
    auto clone = std::make_unique<KorvalDynamicIndexedMeshLODInstance>(kernel_);
    clone->CopyFrom(*this);
    return clone;
}

void KorvalDynamicIndexedMeshLODInstance::CopyFrom(const KorvalDynamicIndexedMeshLODInstance& source) {
    KorvalIndexedMeshLODInstance::CopyFrom(source);
    // Bones must be copied before OwnLevelChunks, which hands the addresses of this instance's
    // bone matrices to hardware chunks.
    CopyBones(source);
    animationCutOff_ = source.animationCutOff_;
    // Takes over only the skin-once bit. A new instance at 0x3 copying a source at 0x2 ends at
    // 0x2, and its own animating bit stays set until an update clears it.
    state_ = static_cast<uint8_t>((state_ & ~kSkinOnce) | (source.state_ & kSkinOnce));
    animatedLevels_ = source.animatedLevels_;
    if (const Bone* root = source.GetRootBone()) BindSkeleton(FindByName(root->name));
    // Every level, named ones included, takes arrays of its own before any chunk in it is
    // replaced, so the source's and the definition's arrays keep their chunks. The copy
    // shows the source's current level.
    OwnLevelChunks(source.currentLevel_);
}

void KorvalDynamicIndexedMeshLODInstance::SetBoneBranchFlag(bool on) {
    for (const auto& child : GetChildren()) {
        const std::string& name = child->GetName();
        if (name.size() <= 2 || name.compare(0, 2, "b.") != 0) continue;
        // The bit on the branch's top particle stands for the whole branch: when it already
        // matches, the walk is skipped, which keeps repeated updates cheap.
        if (((child->GetFlags() & kParticleCulledBit) != 0) != on) SetBranchBit(*child, on);
    }
}

void KorvalDynamicIndexedMeshLODInstance::UpdateAnimation(uint32_t frame) {
    const float v = lod_.GetStoredValue();
    const float o = lod_.GetOffset();
    const float c = animationCutOff_;
    // The offset opens a band around the cut-off in which neither test holds. With cut-off 10 and
    // offset 2 the animation starts above 12 and stops below 8; at 9, or at exactly 12, the
    // previous state stays.
    if (v - o > c) {
        state_ |= kAnimating;
        SetBoneBranchFlag(true);
    } else if (v + o < c) {
        state_ &= static_cast<uint8_t>(~kAnimating);
        SetBoneBranchFlag(false);
    }
    if (!(state_ & (kSkinOnce | kAnimating))) return;
    state_ &= static_cast<uint8_t>(~kSkinOnce);
    const uint32_t shown = lod_.GetCurrentIndex();
    if (const LODLevel* level = GetRenderLevel())
        Skin(level->chunkCount, level->chunks ? level->chunks->Data() : nullptr, frame, shown);
    for (uint32_t animated : animatedLevels_) {
        if (animated == shown) continue;
        if (const LODLevel* level = GetLevel(animated))
            Skin(level->chunkCount, level->chunks ? level->chunks->Data() : nullptr, frame, animated);
    }
}

bool KorvalDynamicIndexedMeshLODInstance::AddAnimatedLevel(uint32_t level) {
    // The list holds no duplicates, so a level is not skinned twice in one update. Its order is
    // the order of adding, which is also the order of skinning.
    if (std::find(animatedLevels_.begin(), animatedLevels_.end(), level) != animatedLevels_.end()) return true;
    if (level >= GetLevelCount()) return false;
    animatedLevels_.push_back(level);
    return true;
}

void KorvalDynamicIndexedMeshLODInstance::Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) {
    UpdateAnimation(display ? display->GetFrameNumber() : 0);
    KorvalIndexedMeshLODInstance::Render(display, viewport, matrix);
}

void KorvalDynamicIndexedMeshLODInstance::RenderChunks(Display* display, Viewport* viewport,
                                                       const DisplayMatrix& matrix, bool lit) {
    UpdateAnimation(display ? display->GetFrameNumber() : 0);
    KorvalIndexedMeshLODInstance::RenderChunks(display, viewport, matrix, lit);
}

bool KorvalDynamicIndexedMeshLODInstance::AddSkinnedChunk(GeometryChunk*, Material*, const KorvalInfluenceMesh*,
                                                          uint32_t) {
    return false;
}

bool KorvalDynamicIndexedMeshLODInstance::AppendSkinnedToChunk(GeometryChunk*, uint32_t, const KorvalInfluenceMesh*,
                                                               uint32_t) {
    return false;
}

} // namespace Vex
