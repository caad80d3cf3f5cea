/*
 * Runs one instance of a level-of-detail mesh: it keeps its own level records, picks a level by
 * view distance and draws that level's chunks. An instance is filled from a definition by
 * InitFromResource or from another instance by CopyFrom. Two level choices live side by side:
 * currentLevel_ is the one whose arrays SelectLevel puts into the base's chunk members, while
 * renderLevel_ is set by Cull and used for drawing. Cull has to run before Render, since it
 * chooses the level and queues the instance with the view point. Lighting is tracked by one flag
 * per level plus a count of raised flags, which must agree.
 */
#include "media/mesh/lod_mesh_instance.h"

#include <cstring>

#include "media/mesh/mesh_matrix_helpers.h"
#include "vex/assets/resource.h"
#include "vex/gfx/viewport.h"
#include "vex/scene/render_kernel.h"
#include "vex/scene/view_point.h"

namespace Vex {

namespace {

// The radius added to the bounding sphere before the level object measures the distance.
constexpr float kLevelSphereMargin = 5.0f;
// The particle flag bit of an attachment hidden past the attachment cut-off.
constexpr uint8_t kParticleCulledBit = 0x2;

// A level record copied for an instance: the arrays are shared, the bones are the instance's.
KorvalIndexedMeshLODInstance::LODLevel CopyLevel(const KorvalIndexedMeshLODInstance::LODLevel& level) {
    KorvalIndexedMeshLODInstance::LODLevel copy = level;
    // Bone pointers lead into one instance's particle tree, so taking them over would tie this
    // instance's chunks to another's bones. The caller fills the list again from its own tree.
    copy.chunkBones.clear();
    return copy;
}

} // namespace

KorvalIndexedMeshLODInstance::KorvalIndexedMeshLODInstance(RenderKernel* kernel) : KorvalIndexedMeshInstance(kernel) {}

KorvalIndexedMeshLODInstance::~KorvalIndexedMeshLODInstance() {
    // The list holds plain pointers to particles in the tree, so clearing it destroys none of
    // them.
    cullAttachments_.clear();
    lightingFlags_.clear();
    levels_.reset();
    entries_.reset();
}

// Makes level n the set that the base class works on, by putting its count and arrays into the
// base's members. A level that does not exist leaves the earlier selection in place. The drawn
// level is separate and does not change here.
void KorvalIndexedMeshLODInstance::SelectLevel(uint32_t n) {
    const LODLevel* level = GetLevel(n);
    if (!level) return;
    chunkCount_ = level->chunkCount;
    chunks_ = level->chunks;
    materials_ = level->materials;
    currentLevel_ = n;
}

// Names are compared exactly, including case, and the first match wins when a name occurs twice.
// The result is -1 both for an unknown name and when there is no entry table.
int32_t KorvalIndexedMeshLODInstance::FindEntryLevel(const std::string& name) const {
    if (!entries_) return -1;
    for (const LODEntry& entry : *entries_) {
        if (entry.name == name) return static_cast<int32_t>(entry.level);
    }
    return -1;
}

// Prefers the level named "collision". Otherwise it takes the last level known to lod_, which was
// set up from the switch distances, so lod_ must be initialised before this is called.
uint32_t KorvalIndexedMeshLODInstance::SetUpLevel() const {
    const int32_t collision = FindEntryLevel("collision");
    // Without levels this is past every level, so selecting it changes nothing.
    return collision >= 0 ? static_cast<uint32_t>(collision) : lod_.GetLevelCount() - 1;
}

// MakePrivateChunks takes no level and works on the base's current set, so the levels are selected
// one after another. The loop ends on the last level, which is why n is selected again afterwards.
void KorvalIndexedMeshLODInstance::MakeLevelChunksPrivate(uint32_t n) {
    for (uint32_t i = 0; i < GetLevelCount(); ++i) {
        SelectLevel(i);
        MakePrivateChunks();
    }
    SelectLevel(n);
}

void KorvalIndexedMeshLODInstance::SetLODDefinition(KorvalIndexedMeshLODDefinition* definition) {
    if (!definition) return;
    lod_.Init(definition->GetSwitchDistances(), definition->GetCalcPoint());
    entries_ = definition->GetEntryBlock();
    lod_.SetOffset(definition->GetOffset());
    lod_.SetMultiplier(definition->GetMultiplier());
    renderCutOff_ = definition->GetRenderCutOff();
    attachmentCutOff_ = definition->GetAttachmentCutOff();

    // A new table is made, not shared with the definition, because the steps below replace arrays
    // inside the records and the definition must keep its own.
    levels_ = std::make_shared<std::vector<LODLevel>>();
    lightingFlags_.clear();
    if (definition->GetLevelTable()) {
        const std::vector<LODLevel>& source = definition->GetLevels();
        levels_->reserve(source.size());
        for (const LODLevel& level : source) levels_->push_back(CopyLevel(level));
    }
    for (uint32_t i = 0; i < GetLevelCount(); ++i) {
        // Each level starts out flagged for lighting, and flaggedLevelCount_ below is set to match
        // the number of flags.
        lightingFlags_.push_back(1);
        SelectLevel(i);
        MakePrivateChunks();
    }
    flaggedLevelCount_ = GetLevelCount();

    // While this is set, UnshareChunks and UnshareMaterials leave the level records alone. The
    // loop above has left currentLevel_ at the last level, so a store during the base call could
    // put another level's arrays into that record.
    takingDefinition_ = true;
    KorvalIndexedMeshInstance::SetDefinition(definition);
    takingDefinition_ = false;

    // This comes after the base call and the loop, both of which may leave a different set
    // selected. Drawing starts at level 0 until Cull picks one, or at -1 when there are no levels.
    SelectLevel(SetUpLevel());
    renderLevel_ = GetLevelCount() ? 0 : -1;
}

void KorvalIndexedMeshLODInstance::InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) {
    // A null definition or one of another kind ends the call here with the instance unchanged.
    auto* lod = dynamic_cast<KorvalIndexedMeshLODDefinition*>(definition);
    if (!lod) return;
    if (resource) SetResource(resource);
    SetLODDefinition(lod);

    if (ParticleBone* root = lod->GetSkeletonRoot()) {
        std::unique_ptr<Particle> copy = root->CreateInstance();
        // The plain pointer is taken before the move, because the unique pointer is empty once
        // AddChild has it.
        Particle* skeleton = copy.get();
        AddChild(std::move(copy));
        ParticleStructure::SetSkeleton(skeleton);
        for (LODLevel& level : *levels_) {
            level.chunkBones.clear();
            for (uint32_t j = 0; j < level.chunkCount; ++j) {
                const std::string name = j < level.chunkBoneNames.size() ? level.chunkBoneNames[j] : std::string();
                // A chunk without a bone keeps its place in the list with a null entry.
                if (name.empty()) level.chunkBones.push_back(nullptr);
                else if (name == skeleton->GetName()) level.chunkBones.push_back(skeleton);
                else level.chunkBones.push_back(skeleton->FindByName(name));
            }
        }
    }
    // The points have to be attached before the cull list is built, because that list is looked up
    // by name in this instance's tree. In the other order the names of attachments would not be
    // found.
    lod->AttachPoints(*this);

    cullAttachments_.clear();
    for (const std::string& name : lod->GetCulledAttachmentNames()) {
        if (Particle* found = FindByName(name)) cullAttachments_.push_back(found);
    }
}

std::unique_ptr<Particle> KorvalIndexedMeshLODInstance::CreateInstance() const {
    auto clone = std::make_unique<KorvalIndexedMeshLODInstance>(kernel_);
    clone->CopyFrom(*this);
    return clone;
}

void KorvalIndexedMeshLODInstance::CopyFrom(const KorvalIndexedMeshLODInstance& source) {
    // The base copy comes first because it brings the particle tree, in which the bones and cull
    // attachments are searched for by name below.
    KorvalIndexedMeshInstance::CopyFrom(source);
    lod_.InitInstance(source.lod_);
    entries_ = source.entries_;
    currentLevel_ = source.currentLevel_;
    flaggedLevelCount_ = source.flaggedLevelCount_;
    // No level is drawable until the table has been built. The value becomes 0 below when the
    // source has levels and stays -1 when it has none.
    renderLevel_ = -1;
    // A copy applies the same cut-offs as its source.
    renderCutOff_ = source.renderCutOff_;
    attachmentCutOff_ = source.attachmentCutOff_;

    if (source.GetLevelCount() != 0) {
        levels_ = std::make_shared<std::vector<LODLevel>>();
        levels_->reserve(source.levels_->size());
        lightingFlags_.clear();
        for (uint32_t i = 0; i < source.GetLevelCount(); ++i) {
            const LODLevel& from = (*source.levels_)[i];
            LODLevel level = CopyLevel(from);
            // The bones are this instance's own nodes of the same names, found in the tree the
            // base has copied.
            for (Particle* bone : from.chunkBones) level.chunkBones.push_back(bone ? FindByName(bone->GetName()) : nullptr);
            levels_->push_back(std::move(level));
            // The flags are taken over one by one, which keeps them in step with the
            // flaggedLevelCount_ copied above: a level the source has already lit is not marked
            // again here.
            lightingFlags_.push_back(source.LevelFlagged(i) ? 1 : 0);
        }
        // The copied records still share their chunk arrays with the source, so the chunks are
        // made private now. The call also ends by selecting the source's current level, which
        // fills the base's members from the new table.
        MakeLevelChunksPrivate(source.currentLevel_);
        renderLevel_ = 0;
    }

    cullAttachments_.clear();
    for (Particle* attachment : source.cullAttachments_) {
        if (Particle* found = attachment ? FindByName(attachment->GetName()) : nullptr) cullAttachments_.push_back(found);
    }
}

void KorvalIndexedMeshLODInstance::Cull(ViewPoint& viewPoint, const DisplayMatrix& matrix) {
    // This is a local copy, so the margin affects the level measurement and not the bounds used
    // elsewhere. Without a viewport the distance is measured from a default position.
    Sphere sphere = GetGlobalBoundingSphere();
    sphere.radius += kLevelSphereMargin;
    const Viewport* viewport = viewPoint.GetViewport();
    const float value = lod_.FindLOD(sphere, viewport ? viewport->GetCameraPosition() : Vector3{});

    for (Particle* attachment : cullAttachments_) {
        const uint8_t flags = attachment->GetFlags();
        // The comparison is strict: with a cut-off of 100, a value of 100 still shows the
        // attachment and 101 hides it, while a cut-off of 0 hides it at any positive value. The
        // bit is also cleared again when the view comes closer, and other flag bits are kept.
        attachment->SetFlags(attachmentCutOff_ < value ? flags | kParticleCulledBit : flags & ~kParticleCulledBit);
    }

    Particle::Cull(viewPoint, matrix);
    // Setting the stamp to 0 makes the frame comparison below fail for any other frame number, so
    // a fully transparent instance is not queued for drawing.
    if (GetOpacity() <= 0.0f) SetLastCulledFrame(0);
    const Display* display = GetDisplay();
    if (GetLastCulledFrame() != (display ? display->GetFrameNumber() : 0)) return;

    const uint32_t index = lod_.FindLODIndex(value);
    // An index beyond the level records is ignored and the level drawn before stays in use.
    if (index < GetLevelCount()) renderLevel_ = static_cast<int32_t>(index);
    if (renderCutOff_ > lod_.GetStoredValue()) return;

    // Materials are activated for the chosen level alone and after the early returns, so an
    // instance that is not going to be queued activates none.
    if (const LODLevel* level = GetRenderLevel()) {
        for (uint32_t i = 0; level->materials && i < level->materials->Size(); ++i) {
            if (Material* material = level->materials->At(i)) material->Activate(-1);
        }
    }
    viewPoint.Add(this, matrix);
    StoreMatrix(viewPoint.GetViewport(), matrix);
}

void KorvalIndexedMeshLODInstance::Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) {
    // The scale is put into the matrix in place and before both calls below, so that lighting and
    // drawing work with the same scaled axes. The caller's matrix is changed by this.
    if (scaled_) ScaleMatrixAxes(matrix.data(), scale_);
    UpdateLevelLighting(display, viewport, matrix, lod_.GetCurrentIndex(), false);
    DrawRenderLevel(display, viewport, matrix);
}

void KorvalIndexedMeshLODInstance::DrawRenderLevel(Display* display, Viewport* viewport, const DisplayMatrix& matrix) {
    const LODLevel* level = GetRenderLevel();
    if (!level || !level->chunks || !level->materials) return;
    const uint32_t frame = display ? display->GetFrameNumber() : 0;
    for (uint32_t i = 0; i < level->chunkCount; ++i) {
        GeometryChunk* chunk = level->chunks->At(i);
        Material* material = level->materials->At(i);
        if (!chunk || !material || chunk->GetFaceCount() == 0) continue;
        // An empty bone list means the chunks follow the mesh itself and use its matrix. Otherwise
        // a chunk moves with its bone, and it is drawn if that bone was stamped by this frame's
        // culling.
        if (!level->chunkBones.empty()) {
            // A chunk past the bone list has no bone and is not drawn.
            Particle* bone = i < level->chunkBones.size() ? level->chunkBones[i] : nullptr;
            if (!bone || bone->GetLastCulledFrame() != frame) continue;
            material->CacheChunk(display, viewport, chunk, GetLights(), BoneWorldMatrix(matrix, *bone, this));
            continue;
        }
        material->CacheChunk(display, viewport, chunk, GetLights(), matrix);
    }
}

// Draws the chosen level straight through the chunks' own programs without handing them to the
// materials' CacheChunk. All chunks use the matrix given, not a bone's. With lit set, a chunk that
// has a material gets its lighting state before the geometry is issued.
void KorvalIndexedMeshLODInstance::RenderChunks(Display* display, Viewport* viewport, const DisplayMatrix& matrix,
                                                bool lit) {
    const LODLevel* level = GetRenderLevel();
    if (!level || !level->chunks) return;
    for (uint32_t i = 0; i < level->chunkCount; ++i) {
        GeometryChunk* chunk = level->chunks->At(i);
        if (!chunk || chunk->GetFaceCount() == 0) continue;
        if (display) display->SetWorldMatrix(matrix);
        GpuProgram* program = chunk->GetVertexProgram(0);
        if (lit) {
            if (Material* material = level->materials ? level->materials->At(i) : nullptr) {
                const DisplayMatrix view = viewport ? viewport->GetViewTransform() : kIdentityMatrix;
                material->SetLightingState(display, &view, chunk, program, GetLights(), matrix, opacity_, true);
            }
        }
        chunk->RenderGeometry(display, viewport, program, true, 0);
    }
}

// The early return keeps a second call for the same level from lowering the count twice. With
// three levels the count goes 3, 2, 1, 0, and at 0 the light target's own flag is switched off as
// well.
void KorvalIndexedMeshLODInstance::ClearLevelFlag(uint32_t level) {
    if (!LevelFlagged(level)) return;
    lightingFlags_[level] = 0;
    if (flaggedLevelCount_ > 0) --flaggedLevelCount_;
    if (flaggedLevelCount_ == 0) LightTarget::SetUpdateLighting(false);
}

// Sets the flags, the light target's state and the count together. ClearLevelFlag relies on the
// three agreeing, so none of them should be changed alone.
void KorvalIndexedMeshLODInstance::SetUpdateLighting(bool flag) {
    for (uint8_t& f : lightingFlags_) f = flag ? 1 : 0;
    LightTarget::SetUpdateLighting(flag);
    flaggedLevelCount_ = flag ? GetLevelCount() : 0;
}

// Lights the current level through the base's members, which SelectLevel keeps filled. The flag is
// cleared afterwards, so a later call without force does nothing until lighting is requested
// again.
void KorvalIndexedMeshLODInstance::UpdateLighting(Display* display, Viewport* viewport, const DisplayMatrix& matrix,
                                                  bool force) {
    const bool flagged = LevelFlagged(currentLevel_);
    if (!flagged && !force) return;
    CalculateLighting(display, viewport, matrix, chunkCount_, chunks_ ? chunks_->Data() : nullptr,
                      materials_ ? materials_->Data() : nullptr);
    if (flagged) ClearLevelFlag(currentLevel_);
}

// Works from the level's record, so a level can be lit without being selected. A level that does
// not exist is skipped.
void KorvalIndexedMeshLODInstance::UpdateLevelLighting(Display* display, Viewport* viewport, const DisplayMatrix& matrix,
                                                       uint32_t level, bool force) {
    const LODLevel* record = GetLevel(level);
    if (!record) return;
    const bool flagged = LevelFlagged(level);
    if (!flagged && !force) return;
    CalculateLighting(display, viewport, matrix, record->chunkCount, record->chunks ? record->chunks->Data() : nullptr,
                      record->materials ? record->materials->Data() : nullptr);
    if (flagged) ClearLevelFlag(level);
}

void KorvalIndexedMeshLODInstance::UpdateAllLevelLighting(Display* display, Viewport* viewport,
                                                          const DisplayMatrix& matrix, bool useLevelObjectCount,
                                                          bool force) {
    // The count of lod_ covers the levels chosen by distance, while the record count also takes in
    // those reached by name.
    const uint32_t count = useLevelObjectCount ? lod_.GetLevelCount() : GetLevelCount();
    for (uint32_t i = 0; i < count; ++i) UpdateLevelLighting(display, viewport, matrix, i, force);
}

// The value goes to the chunks of the levels lod_ counts and not just to the current one, so a
// later change of level in Cull needs no opacity step.
void KorvalIndexedMeshLODInstance::SetOpacity(float opacity) {
    opacity_ = opacity;
    for (uint32_t i = 0; i < lod_.GetLevelCount(); ++i) {
        const LODLevel* level = GetLevel(i);
        if (!level || !level->chunks) continue;
        for (uint32_t j = 0; j < level->chunkCount; ++j) {
            if (GeometryChunk* chunk = level->chunks->At(j)) chunk->SetOpacity(GetDisplay(), opacity);
        }
    }
    Particle::SetOpacity(opacity);
}

void KorvalIndexedMeshLODInstance::UnshareChunks() {
    KorvalIndexedMeshInstance::UnshareChunks();
    if (takingDefinition_) return;
    // The base may now hold a new array, so it is stored in the level's record. Otherwise the
    // record would keep the shared one, and the next SelectLevel would bring it back.
    if (LODLevel* level = MutableLevel(currentLevel_)) level->chunks = chunks_;
}

void KorvalIndexedMeshLODInstance::UnshareMaterials() {
    KorvalIndexedMeshInstance::UnshareMaterials();
    if (takingDefinition_) return;
    // Same step as for chunks: the record must follow the base, because drawing takes its
    // materials from the record.
    if (LODLevel* level = MutableLevel(currentLevel_)) level->materials = materials_;
}

// Adding or appending is refused with false, and the arguments are left untouched, so the level
// records and the base's set cannot drift apart this way.
bool KorvalIndexedMeshLODInstance::AddChunk(GeometryChunk*, Material*) { return false; }

bool KorvalIndexedMeshLODInstance::AppendToChunk(GeometryChunk*, uint32_t) { return false; }

void KorvalIndexedMeshLODInstance::SetScale(const Vector3& scale) {
    scale_ = scale;
    // An exact comparison with 1 is enough, because the flag just lets Render skip the scaling
    // when it would change nothing.
    scaled_ = !(scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f);
}

} // namespace Vex
