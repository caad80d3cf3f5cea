/*
 * Moves a mesh instance between detail levels by replaying the definition's change records on
 * chunk copies of its own. SetDefinition copies the chunks, turns the nested counts into start
 * offsets and begins at the last level. RaiseDetail and LowerDetail then go one level at a time
 * through ApplyLevel, which edits the active counts and shifts chosen indices. The applied level,
 * the face total and the chunk contents describe one state, so they have to change together, and a
 * clone takes over all three.
 */
#include "media/mesh/progressive_mesh_instance.h"

#include <algorithm>

namespace Vex {

void KorvalProgressiveMeshInstance::InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition) {
    // Set before the base class runs. SetDefinition fills this pointer in only when it is null, so
    // a later call with another definition is switched here. The cast gives null for a definition
    // that is not progressive, and the detail calls then do nothing.
    progressive_ = dynamic_cast<KorvalProgressiveMeshDefinition*>(definition);
    KorvalIndexedMeshInstance::InitFromResource(resource, definition);
}

void KorvalProgressiveMeshInstance::OwnChunks() {
    UnshareChunks();
    // A chunk copy keeps an index array of its own, so levels change only this instance.
    for (uint32_t i = 0; i < chunkCount_; ++i) DuplicateChunk(i);
}

void KorvalProgressiveMeshInstance::SetDefinition(KorvalIndexedMeshDefinition* definition) {
    KorvalIndexedMeshInstance::SetDefinition(definition);
    if (!progressive_) progressive_ = dynamic_cast<KorvalProgressiveMeshDefinition*>(definition);
    OwnChunks();
    stepStart_.clear();
    chunkStepStart_.clear();
    changeStart_.clear();
    uint32_t levels = 0;
    if (progressive_) {
        // Each start is the sum of the counts before it: counts 1, 2, 1 give starts 0, 1, 3.
        uint64_t at = 0;
        for (const auto& step : progressive_->GetSteps()) {
            stepStart_.push_back(at);
            at += step.chunkStepCount;
        }
        at = 0;
        for (const auto& chunkStep : progressive_->GetChunkSteps()) {
            chunkStepStart_.push_back(at);
            at += chunkStep.changeCount;
        }
        at = 0;
        for (const auto& change : progressive_->GetChanges()) {
            changeStart_.push_back(at);
            at += change.positionCount;
        }
        levels = progressive_->GetLevelCount();
    }
    // The chunks hold full detail at this point, so the last level counts as applied. Without
    // levels the step is -1, and neither detail loop below runs.
    SetCurrentStep(static_cast<int32_t>(levels) - 1);
    Init(progressive_ ? progressive_->GetFullFaceTotal() : definition->GetFaceTotal());
}

// Has to skip the same records as ApplyLevel, or LowerDetail would test a total that the undo does
// not reach.
uint64_t KorvalProgressiveMeshInstance::LevelFaceDelta(uint32_t level) const {
    uint64_t total = 0;
    if (!progressive_ || level >= stepStart_.size()) return 0;
    const auto& chunkSteps = progressive_->GetChunkSteps();
    const auto& changes = progressive_->GetChanges();
    const uint64_t first = stepStart_[level];
    for (uint64_t cs = first; cs < first + progressive_->GetSteps()[level].chunkStepCount && cs < chunkSteps.size(); ++cs) {
        if (!GetChunk(chunkSteps[cs].chunk)) continue;  // skipped when applied, too
        const uint64_t c0 = chunkStepStart_[cs];
        for (uint64_t c = c0; c < c0 + chunkSteps[cs].changeCount && c < changes.size(); ++c) total += changes[c].faceDelta;
    }
    return total;
}

void KorvalProgressiveMeshInstance::ApplyLevel(uint32_t level, int sign) {
    if (!progressive_ || level >= stepStart_.size()) return;
    const auto& chunkSteps = progressive_->GetChunkSteps();
    const auto& changes = progressive_->GetChanges();
    const auto& positions = progressive_->GetIndexPositions();
    int64_t faceTotal = GetCurrentDetail();
    const uint64_t first = stepStart_[level];
    // Records that name chunks, changes or positions outside the arrays are skipped, and
    // counts stay within the arrays the chunk holds.
    for (uint64_t cs = first; cs < first + progressive_->GetSteps()[level].chunkStepCount && cs < chunkSteps.size(); ++cs) {
        GeometryChunk* chunk = GetChunk(chunkSteps[cs].chunk);
        if (!chunk) continue;
        std::vector<uint16_t>& indices = *chunk->GetIndexArray();
        const uint64_t c0 = chunkStepStart_[cs];
        for (uint64_t c = c0; c < c0 + chunkSteps[cs].changeCount && c < changes.size(); ++c) {
            const auto& change = changes[c];
            // Worked out in signed 64 bits: undoing a delta larger than the count gives a negative
            // number, clamped to 0, where unsigned arithmetic would wrap.
            const int64_t vertices = std::clamp<int64_t>(int64_t{chunk->GetVertexCount()} + sign * int64_t{change.vertexDelta},
                                                         0, chunk->GetVertexCapacity());
            const int64_t faces = std::max<int64_t>(int64_t{chunk->GetFaceCount()} + sign * int64_t{change.faceDelta}, 0);
            const int64_t indexCount = std::clamp<int64_t>(
                int64_t{chunk->GetIndexCount()} + sign * 3 * int64_t{change.faceDelta}, 0, static_cast<int64_t>(indices.size()));
            chunk->SetActiveCounts(static_cast<uint32_t>(vertices), static_cast<uint32_t>(std::min<int64_t>(faces, 0xFFFFFFFF)),
                                   static_cast<uint32_t>(indexCount));
            // The low 16 bits are read as a signed move: 1 adds one, 0xFFFF subtracts one. The
            // addition wraps at 16 bits, so undoing with the opposite sign gives back the exact
            // index.
            const int16_t adjust = static_cast<int16_t>(change.indexDelta & 0xFFFFu);
            const uint64_t p0 = changeStart_[c];
            for (uint64_t p = p0; p < p0 + change.positionCount && p < positions.size(); ++p) {
                if (positions[p] >= indices.size()) continue;
                uint16_t& index = indices[positions[p]];
                index = static_cast<uint16_t>(index + sign * adjust);
            }
            faceTotal += sign * int64_t{change.faceDelta};
        }
    }
    SetCurrentDetail(static_cast<uint32_t>(std::clamp<int64_t>(faceTotal, 0, 0xFFFFFFFF)));
}

void KorvalProgressiveMeshInstance::RaiseDetail(uint32_t target) {
    if (!progressive_) return;
    const int32_t last = static_cast<int32_t>(progressive_->GetLevelCount()) - 1;
    // Stops at the first level that reaches the target, so the total may overshoot it: from 2
    // faces, a next level of 2 and a target of 3 end at 4.
    while (GetCurrentDetail() < target && GetCurrentStep() < last) {
        const int32_t next = GetCurrentStep() + 1;
        ApplyLevel(static_cast<uint32_t>(next), +1);
        SetCurrentStep(next);
    }
}

// With 4 faces and a last level of 2, a target of 3 keeps all 4, while a target of 2 undoes the
// level and stops.
void KorvalProgressiveMeshInstance::LowerDetail(uint32_t target) {
    if (!progressive_ || GetCurrentDetail() <= target) return;
    while (GetCurrentStep() > 0) {
        const uint32_t level = static_cast<uint32_t>(GetCurrentStep());
        // Undoing a level that would bring the total below the target leaves it applied.
        if (int64_t{GetCurrentDetail()} - static_cast<int64_t>(LevelFaceDelta(level)) < int64_t{target}) return;
        ApplyLevel(level, -1);
        SetCurrentStep(GetCurrentStep() - 1);
        if (GetCurrentDetail() <= target) return;
    }
}

void KorvalProgressiveMeshInstance::CopyProgressiveFrom(const KorvalProgressiveMeshInstance& source) {
    CopyFrom(source);
    CopyDetailState(source);
    progressive_ = source.progressive_;
    stepStart_ = source.stepStart_;
    chunkStepStart_ = source.chunkStepStart_;
    changeStart_ = source.changeStart_;
    // Runs last, on the chunks just taken over, so the copies carry the source's current indices
    // and counts and match the copied level. The definition itself stays shared.
    OwnChunks();
}

std::unique_ptr<Particle> KorvalProgressiveMeshInstance::CreateInstance() const {
    auto clone = std::make_unique<KorvalProgressiveMeshInstance>(KorvalIndexedMeshInstance::kernel_);
    clone->CopyProgressiveFrom(*this);
    return clone;
}

} // namespace Vex
