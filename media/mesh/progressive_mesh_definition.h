#pragma once
// A progressive mesh: an indexed mesh with detail steps that take faces away and put them
// back. Step k owns the chunk steps that follow those of steps 0 to k-1; chunk steps own
// changes and changes own index positions the same way.
//
// For now this holds the step records only: the reader of the step chunk comes with the
// progressive mesh files, and until then the records are filled by their owner.
#include <cstdint>
#include <vector>

#include "media/mesh/indexed_mesh_definition.h"

namespace Vex {

class KorvalProgressiveMeshDefinition : public KorvalIndexedMeshDefinition {
public:
    struct Change {
        uint32_t vertexDelta = 0;
        uint32_t faceDelta = 0;
        uint32_t indexDelta = 0;  // the low 16 bits, as a signed amount
        uint32_t positionCount = 0;
    };
    struct ChunkStep {
        uint32_t chunk = 0;
        uint32_t changeCount = 0;
    };
    struct Step {
        uint32_t chunkStepCount = 0;
    };

    using KorvalIndexedMeshDefinition::KorvalIndexedMeshDefinition;

    const std::vector<uint32_t>& GetIndexPositions() const { return indexPositions_; }
    const std::vector<ChunkStep>& GetChunkSteps() const { return chunkSteps_; }
    const std::vector<Change>& GetChanges() const { return changes_; }
    const std::vector<Step>& GetSteps() const { return steps_; }
    uint32_t GetLevelCount() const { return static_cast<uint32_t>(steps_.size()); }
    uint32_t GetFullFaceTotal() const { return fullFaceTotal_; }

    // Fills the step records and the face total at full detail.
    void SetSteps(std::vector<uint32_t> positions, std::vector<Change> changes, std::vector<ChunkStep> chunkSteps,
                  std::vector<Step> steps, uint32_t fullFaceTotal) {
        indexPositions_ = std::move(positions);
        changes_ = std::move(changes);
        chunkSteps_ = std::move(chunkSteps);
        steps_ = std::move(steps);
        fullFaceTotal_ = fullFaceTotal;
    }

protected:
    std::vector<uint32_t> indexPositions_;
    std::vector<ChunkStep> chunkSteps_;
    std::vector<Change> changes_;
    std::vector<Step> steps_;
    uint32_t fullFaceTotal_ = 0;
};

} // namespace Vex
