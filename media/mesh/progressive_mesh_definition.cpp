/*
 * Reads a progressive mesh from a QOFR container and keeps its detail steps as four flat arrays
 * linked by counts. ReadIndexedMesh leads to ReadProgressiveMesh, which loads the bytes, and on to
 * ReadProgressiveMeshData, which reads info, chunks, skeleton, points and steps in file order.
 * ReadChunks records in keptChunks_ where each file chunk ended up, and ReadProgressiveMeshInfo
 * needs that map to renumber the chunk steps. LinkRuns then turns the counts into start offsets,
 * for steps read from a file as well as for those given to SetSteps.
 */
#include "media/mesh/progressive_mesh_definition.h"

#include "media/mesh/mesh_file_reads.h"
#include "vex/assets/resource.h"
#include "vex/assets/resource_database.h"

namespace Vex {

using namespace MeshReads;

void KorvalProgressiveMeshDefinition::SetSteps(std::vector<uint32_t> positions, std::vector<Change> changes,
                                               std::vector<ChunkStep> chunkSteps, std::vector<Step> steps,
                                               uint32_t fullFaceTotal) {
    indexPositions_ = std::move(positions);
    changes_ = std::move(changes);
    chunkSteps_ = std::move(chunkSteps);
    steps_ = std::move(steps);
    fullFaceTotal_ = fullFaceTotal;
    // The run starts are derived from the counts, so they have to be computed again whenever the
    // arrays are replaced.
    LinkRuns();
}

int32_t KorvalProgressiveMeshDefinition::ReadIndexedMesh(Display* display, MaterialManager* materials,
                                                         Resource* resource, const std::string& name,
                                                         uint32_t defaultColour) {
    return ReadProgressiveMesh(display, materials, resource, name, defaultColour);
}

int32_t KorvalProgressiveMeshDefinition::ReadProgressiveMesh(Display* display, MaterialManager* materials,
                                                             Resource* resource, const std::string& name,
                                                             uint32_t defaultColour) {
    if (!materials) return RES_NO_MATERIAL_MANAGER;
    // The file is read only through the resource's database when there is one, so that the
    // name stays inside the asset's folder.
    std::string opened;
    if (int32_t r = LoadFileData(resource, name, opened)) return r;
    return ReadProgressiveMeshData(display, materials, resource, opened, defaultColour);
}

int32_t KorvalProgressiveMeshDefinition::ReadProgressiveMeshData(Display* display, MaterialManager* materials,
                                                                 Resource* resource, const std::string& path,
                                                                 uint32_t defaultColour) {
    // Tested here as well because this method is public and can be called without
    // ReadProgressiveMesh.
    if (!materials) return RES_NO_MATERIAL_MANAGER;
    MemoryFile& file = fileData_;
    // Reading starts from the first byte wherever the position was left before.
    file.Seek(0, 0);

    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "QOFR")) return RES_FILE_FORMAT_ERROR;
    const uint32_t size = U32(file);
    // The size counts from just after its own field: with a size of 100 and 8 bytes read, the
    // container ends at 108. The sum is 64 bits wide, so a size near the 32-bit limit does not
    // wrap.
    const int64_t containerEnd = file.Tell() + int64_t{size};
    if (!Tag(file, tag) || !TagIs(tag, "IDXM")) return RES_FILE_FORMAT_ERROR;

    if (int32_t r = ReadInfo(file)) return r;
    if (int32_t r = ReadChunks(display, materials, resource, file, defaultColour, &keptChunks_)) return r;

    // Each optional chunk is tried once, only while bytes remain; a foreign tag is left for
    // the end check.
    if (file.Tell() < containerEnd) ReadSkeleton(file);
    if (file.Tell() < containerEnd) ReadPoints(file);
    if (file.Tell() < containerEnd) {
        // Steps that do not fit the arrays they index fail the read; a wrong version leaves
        // the position short of the end, which the end check refuses.
        if (ReadProgressiveMeshInfo(file) == RES_FILE_FORMAT_ERROR) return RES_FILE_FORMAT_ERROR;
    }

    vertexTotal_ = faceTotal_ = 0;
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        vertexTotal_ += chunks_[i]->GetVertexCount();
        faceTotal_ += chunks_[i]->GetFaceCount();
    }
    fullFaceTotal_ = faceTotal_;
    // Catches bytes left over as well as chunks that ran past the container, before the skeleton
    // and skinning are built from them.
    if (file.Tell() != containerEnd) return RES_FILE_FORMAT_ERROR;

    BuildSkeleton();
    if (int32_t r = PrepareSkinning()) return r;
    path_ = FileNameOf(path);
    ComputeBounds();
    ComputeOrientedBox();
    // The map matters only while steps are read, and a successful read has no more use for the
    // file's bytes.
    keptChunks_.clear();
    fileData_.Close();
    return RES_OK;
}

int32_t KorvalProgressiveMeshDefinition::ReadProgressiveMeshInfo(MemoryFile& file) {
    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "PMIN")) return RES_FILE_FORMAT_ERROR;
    // Read only to move past it; the counts below decide how much is read.
    U32(file);
    if (U32(file) != 101) return RES_FILE_VERSION_ERROR;
    const uint32_t positionCount = U32(file);
    const uint32_t changeCount = U32(file);
    const uint32_t chunkStepCount = U32(file);
    const uint32_t stepCount = U32(file);
    // Checked before the vectors are allocated, so a damaged count cannot ask for more memory than
    // the file could fill. Three positions, one change, one chunk step and one step need 12 + 16 +
    // 8 + 4 = 40 bytes. In 64 bits the sum cannot overflow.
    const uint64_t bytes =
        4 * uint64_t{positionCount} + 16 * uint64_t{changeCount} + 8 * uint64_t{chunkStepCount} + 4 * uint64_t{stepCount};
    if (bytes > BytesLeft(file)) return RES_FILE_FORMAT_ERROR;

    std::vector<uint32_t> positions(positionCount);
    for (uint32_t& p : positions) p = U32(file);
    std::vector<Change> changes(changeCount);
    for (Change& c : changes) {
        c.vertexDelta = U32(file);
        c.faceDelta = U32(file);
        c.indexDelta = U32(file);
        c.positionCount = U32(file);
    }
    std::vector<ChunkStep> chunkSteps(chunkStepCount);
    for (ChunkStep& cs : chunkSteps) {
        cs.chunk = U32(file);
        cs.changeCount = U32(file);
    }
    std::vector<Step> steps(stepCount);
    for (Step& s : steps) s.chunkStepCount = U32(file);

    // Chunk steps count the file's chunks; they are mapped to the chunks that were kept.
    for (ChunkStep& cs : chunkSteps) {
        // With a map of {0, -1, 1}, file chunk 2 becomes chunk 1, while a step naming file chunk 1
        // is refused because that chunk was dropped.
        if (cs.chunk >= keptChunks_.size() || keptChunks_[cs.chunk] < 0) return RES_FILE_FORMAT_ERROR;
        cs.chunk = static_cast<uint32_t>(keptChunks_[cs.chunk]);
    }
    // Stored before they are checked, because LinkRuns and the loop below work on the members. A
    // format error after this point leaves them filled.
    indexPositions_ = std::move(positions);
    changes_ = std::move(changes);
    chunkSteps_ = std::move(chunkSteps);
    steps_ = std::move(steps);
    if (!LinkRuns()) return RES_FILE_FORMAT_ERROR;

    // Every index position lies inside the index array of the chunk its change belongs to.
    for (size_t cs = 0; cs < chunkSteps_.size(); ++cs) {
        GeometryChunk* chunk = GetChunk(chunkSteps_[cs].chunk);
        // A missing chunk or index array counts as size 0, so even position 0 is refused for it.
        const uint64_t indexCount = chunk && chunk->GetIndexArray() ? chunk->GetIndexArray()->size() : 0;
        const uint64_t c0 = chunkStepStart_[cs];
        // LinkRuns has already shown that the runs stay within their arrays, which is why these
        // loops index without further checks and must come after it.
        for (uint64_t c = c0; c < c0 + chunkSteps_[cs].changeCount; ++c) {
            const uint64_t p0 = changeStart_[c];
            for (uint64_t p = p0; p < p0 + changes_[c].positionCount; ++p) {
                if (indexPositions_[p] >= indexCount) return RES_FILE_FORMAT_ERROR;
            }
        }
    }
    return RES_OK;
}

// Gives each record the sum of the counts before it as its start. Steps owning 2, 0 and 3 chunk
// steps start at 0, 2 and 2, and their total of 5 must not exceed the number of chunk steps.
bool KorvalProgressiveMeshDefinition::LinkRuns() {
    stepStart_.clear();
    chunkStepStart_.clear();
    changeStart_.clear();
    // The total is 64 bits wide so that large 32-bit counts cannot wrap round to a small sum that
    // seems to fit.
    uint64_t at = 0;
    for (const Step& s : steps_) {
        stepStart_.push_back(at);
        at += s.chunkStepCount;
    }
    // Fewer owned records than the array holds is accepted; the surplus at the end belongs to no
    // step.
    bool fits = at <= chunkSteps_.size();
    at = 0;
    for (const ChunkStep& cs : chunkSteps_) {
        chunkStepStart_.push_back(at);
        at += cs.changeCount;
    }
    fits = fits && at <= changes_.size();
    at = 0;
    for (const Change& c : changes_) {
        changeStart_.push_back(at);
        at += c.positionCount;
    }
    // The starts are filled in at every level even when an earlier one did not fit, so the three
    // start arrays match their record arrays in length either way.
    return fits && at <= indexPositions_.size();
}

} // namespace Vex
