#pragma once
// A progressive mesh (".pm"): an indexed mesh with detail steps that take faces away and put
// them back. Step k owns the chunk steps that follow those of steps 0 to k-1; chunk steps own
// changes and changes own index positions the same way. The steps come from the file's PMIN
// chunk; a file without one is a progressive mesh with no steps.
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
        uint32_t chunk = 0;  // among the kept chunks
        uint32_t changeCount = 0;
    };
    struct Step {
        uint32_t chunkStepCount = 0;
    };

    using KorvalIndexedMeshDefinition::KorvalIndexedMeshDefinition;

    // A progressive definition reads its own file: the indexed read is the progressive one.
    int32_t ReadIndexedMesh(Display* display, MaterialManager* materials, Resource* resource, const std::string& name,
                            uint32_t defaultColour) override;
    // Opens `name` (through the resource's database when there is one) and reads it. The
    // display is not asked about hardware skinning: progressive meshes always skin in software.
    int32_t ReadProgressiveMesh(Display* display, MaterialManager* materials, Resource* resource,
                                const std::string& name, uint32_t defaultColour);
    // Reads the file already held in the file data; `path` names it.
    int32_t ReadProgressiveMeshData(Display* display, MaterialManager* materials, Resource* resource,
                                    const std::string& path, uint32_t defaultColour);
    // Reads PMIN at the position. Runs that reach past their arrays, chunk steps naming a
    // chunk that was dropped or does not exist, and index positions outside their chunk's
    // index array are format errors.
    virtual int32_t ReadProgressiveMeshInfo(MemoryFile& file);

    const std::vector<uint32_t>& GetIndexPositions() const { return indexPositions_; }
    const std::vector<ChunkStep>& GetChunkSteps() const { return chunkSteps_; }
    const std::vector<Change>& GetChanges() const { return changes_; }
    const std::vector<Step>& GetSteps() const { return steps_; }
    uint32_t GetLevelCount() const { return static_cast<uint32_t>(steps_.size()); }
    uint32_t GetFullFaceTotal() const { return fullFaceTotal_; }
    // Where step k's chunk steps start among the chunk steps (and likewise for chunk steps
    // into changes and changes into index positions).
    uint64_t GetStepStart(uint32_t step) const { return step < stepStart_.size() ? stepStart_[step] : 0; }
    uint64_t GetChunkStepStart(uint32_t chunkStep) const {
        return chunkStep < chunkStepStart_.size() ? chunkStepStart_[chunkStep] : 0;
    }
    uint64_t GetChangeStart(uint32_t change) const { return change < changeStart_.size() ? changeStart_[change] : 0; }

    // Fills the step records and the face total at full detail directly, for definitions
    // built in memory rather than read.
    void SetSteps(std::vector<uint32_t> positions, std::vector<Change> changes, std::vector<ChunkStep> chunkSteps,
                  std::vector<Step> steps, uint32_t fullFaceTotal);

protected:
    std::vector<uint32_t> indexPositions_;
    std::vector<ChunkStep> chunkSteps_;
    std::vector<Change> changes_;
    std::vector<Step> steps_;
    uint32_t fullFaceTotal_ = 0;

private:
    // Computes the run starts; false when a run reaches past its array.
    bool LinkRuns();

    std::vector<uint64_t> stepStart_, chunkStepStart_, changeStart_;
    // Per chunk of the file its place among the kept chunks, or -1 (set while reading).
    std::vector<int64_t> keptChunks_;
};

} // namespace Vex
