/*
 * Loads a mesh from a tagged binary container and derives its totals, bounds, texture stretch and
 * oriented box. The bytes must already be in fileData_; ReadIndexedMesh then walks them forward
 * through info, chunks, skeleton and points. The info gives chunkCount_, which ReadChunks lowers
 * for each empty chunk it drops, so everything that loops over chunks runs afterwards. Chunks and
 * materials sit in parallel arrays under the same index and hold one reference per entry.
 */
#include "media/mesh/indexed_mesh_definition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/loading/overlapped_resource.h"
#include "media/material/mesh_materials.h"
#include "media/mesh/mesh_collision_build.h"
#include "media/mesh/mesh_file_reads.h"
#include "vex/assets/resource.h"
#include "vex/assets/resource_database.h"
#include "vex/gfx/display.h"
#include "vex/gfx/material.h"
#include "vex/gfx/material_manager.h"

namespace Vex {

using namespace MeshReads;

KorvalIndexedMeshDefinition::KorvalIndexedMeshDefinition(const MeshLoadOptions& options)
    : meshMaterials_(std::make_unique<MeshMaterials>()),
      materialResource_(std::make_unique<MeshMaterialResource>()),
      options_(options) {}

KorvalIndexedMeshDefinition::~KorvalIndexedMeshDefinition() {
    collisionJob_.reset();  // finishes a pending build before what it reads goes
    skeletonRoot_.reset();
    // The tree reads its geometry back from collisionSource_, so it has to go first.
    collisionTree_.reset();
    collisionSource_.reset();
    fileData_.Close();
    ClearArrays();
}

// Entries can be null because setting a high index fills the gap before it. chunkCount_ stays
// untouched, which ReadChunks relies on: it clears the arrays after the count has been read.
void KorvalIndexedMeshDefinition::ClearArrays() {
    for (Material* m : materials_) {
        if (m) m->Release();
    }
    for (GeometryChunk* c : chunks_) {
        if (c) c->Release();
    }
    materials_.clear();
    chunks_.clear();
}

// Takes over the caller's reference without adding one, and releases the chunk that held the place
// before. Index 3 on an empty array leaves places 0 to 2 null.
void KorvalIndexedMeshDefinition::SetChunk(uint32_t index, GeometryChunk* chunk) {
    if (index >= chunks_.size()) chunks_.resize(size_t{index} + 1, nullptr);
    if (chunks_[index]) chunks_[index]->Release();
    chunks_[index] = chunk;
}

void KorvalIndexedMeshDefinition::SetMaterial(uint32_t index, Material* material) {
    if (index >= materials_.size()) materials_.resize(size_t{index} + 1, nullptr);
    if (materials_[index]) materials_[index]->Release();
    materials_[index] = material;
}

// Shortens the parallel arrays together so that indices keep matching. The count is unsigned and
// must be above zero here, which the loop condition in ReadChunks ensures.
void KorvalIndexedMeshDefinition::DropLastChunk() {
    if (!chunks_.empty()) {
        if (chunks_.back()) chunks_.back()->Release();
        chunks_.pop_back();
    }
    if (!materials_.empty()) {
        if (materials_.back()) materials_.back()->Release();
        materials_.pop_back();
    }
    if (!chunkBoneNames_.empty()) chunkBoneNames_.pop_back();
    --chunkCount_;
}

// Without a resource or a database the name is opened as a plain path. A database that yields no
// file name for it gives the same open error as a failed read.
int32_t KorvalIndexedMeshDefinition::LoadFileData(Resource* resource, const std::string& name, std::string& opened) {
    opened = name;
    if (ResourceDatabase* database = resource ? resource->GetDatabase() : nullptr) {
        std::vector<uint8_t> bytes;
        opened = database->GetFileName(name);
        if (opened.empty() || !database->ReadFile(name, bytes)) return RES_FILE_OPEN_ERROR;
        fileData_.Assign(std::move(bytes));
        return RES_OK;
    }
    return fileData_.Open(name.c_str()) ? RES_OK : RES_FILE_OPEN_ERROR;
}

int32_t KorvalIndexedMeshDefinition::ReadIndexedMesh(Display* display, MaterialManager* materials, Resource* resource,
                                                     const std::string& name, uint32_t defaultColour) {
    (void)name;
    if (!materials) return RES_NO_MATERIAL_MANAGER;
    displaySkinning_ = display && display->GetCapability(26);
    // Lowers the limit from its initial 25.
    if (displaySkinning_) boneLimit_ = 24;
    MemoryFile& file = fileData_;
    if (file.Size() == 0) return RES_FILE_OPEN_ERROR;
    file.Seek(0, 0);

    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "QOFR")) return RES_FILE_FORMAT_ERROR;
    const uint32_t size = U32(file);
    // The size counts from just behind its own field, so it includes the IDXM tag: with two 4-byte
    // fields read, a size of 100 puts the end at 108.
    const int64_t containerEnd = file.Tell() + int64_t{size};
    if (!Tag(file, tag) || !TagIs(tag, "IDXM")) return RES_FILE_FORMAT_ERROR;

    if (int32_t r = ReadInfo(file)) return r;
    if (int32_t r = ReadChunks(display, materials, resource, file, defaultColour)) return r;

    // Skeleton and points are optional and are read only while bytes remain. Their result codes
    // are not used here; the comparison with containerEnd below decides whether the container was
    // consumed exactly.
    if (file.Tell() < containerEnd) ReadSkeleton(file);
    if (file.Tell() < containerEnd) ReadPoints(file);

    vertexTotal_ = faceTotal_ = 0;
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        // Kept chunks have passed the null check in ReadChunks, so no entry below chunkCount_ is
        // null.
        vertexTotal_ += chunks_[i]->GetVertexCount();
        faceTotal_ += chunks_[i]->GetFaceCount();
    }
    if (file.Tell() != containerEnd) return RES_FILE_FORMAT_ERROR;

    BuildSkeleton();
    if (int32_t r = PrepareSkinning()) return r;
    ComputeBounds();
    ComputeTextureStretch();
    ComputeOrientedBox();
    // The bytes are let go only on success; the earlier returns leave them in place.
    fileData_.Close();
    return RES_OK;
}

int32_t KorvalIndexedMeshDefinition::ReadChunks(Display* display, MaterialManager* materials, Resource* resource,
                                                MemoryFile& file, uint32_t defaultColour, std::vector<int64_t>* kept) {
    // Each CHNK takes far more than 16 bytes, so no count beyond that is believed.
    if (!Fits(file, chunkCount_, 16)) return RES_FILE_FORMAT_ERROR;
    ClearArrays();
    chunkBoneNames_.clear();
    chunks_.reserve(chunkCount_);
    materials_.reserve(chunkCount_);
    if (kept) kept->clear();

    // Only a kept chunk advances i, while a dropped one lowers the bound, so the next chunk reuses
    // its place. If the second of three is empty, `kept` becomes 0, -1, 1 and the count ends at 2.
    for (uint32_t i = 0; i < chunkCount_;) {
        if (int32_t r = ReadChunk(display, materials, resource, file, i, defaultColour)) return r;
        GeometryChunk* chunk = GetChunk(i);
        if (!chunk || chunk->GetVertexCount() == 0 || chunk->GetFaceCount() == 0 || chunk->GetIndexCount() == 0) {
            DropLastChunk();
            if (kept) kept->push_back(-1);
        } else {
            if (kept) kept->push_back(i);
            ++i;
        }
    }
    return RES_OK;
}

int32_t KorvalIndexedMeshDefinition::ReadInfo(MemoryFile& file) {
    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "INFO")) return RES_FILE_FORMAT_ERROR;
    // The chunk size is not needed, but reading it moves the position on to the version.
    U32(file);
    const uint32_t version = U32(file);
    if (version < 100 || version > 104) return RES_FILE_VERSION_ERROR;
    position_ = Vec3(file);
    orientation_ = Quat(file);
    chunkCount_ = U32(file);
    // Versions 100 and 101 lack these two counts, so the members keep their previous values.
    if (version >= 102) {
        maxWeightsPerVertex_ = U32(file);
        skinBoneCount_ = U32(file);
    }
    if (version == 104) {
        // These six floats are read only to step past them; otherwise the next tag would be looked
        // for 24 bytes too early.
        for (int i = 0; i < 6; ++i) F32(file);
    }
    return RES_OK;
}

int32_t KorvalIndexedMeshDefinition::ReadChunk(Display* display, MaterialManager* materials, Resource* resource,
                                               MemoryFile& file, uint32_t index, uint32_t defaultColour) {
    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "CHNK")) return RES_FILE_FORMAT_ERROR;
    const uint32_t size = U32(file);
    const int64_t chunkEnd = file.Tell() + int64_t{size};
    if (U32(file) != 100) return RES_FILE_VERSION_ERROR;
    U32(file);
    if (int32_t r = ReadMaterial(materials, resource, file, index)) return r;
    if (int32_t r = ReadGeometry(display, resource, file, index, defaultColour)) return r;
    // Looks at the next tag without moving, because ReadFaceNeighbours expects the position at its
    // tag. The test for 4 remaining bytes keeps the look inside the data. A chunk without this
    // part is complete as it stands.
    if (file.Tell() < chunkEnd && BytesLeft(file) >= 4 && TagIs(reinterpret_cast<const char*>(file.Data() + file.Tell()), "NINF"))
        return ReadFaceNeighbours(file, index);
    return RES_OK;
}

void KorvalIndexedMeshDefinition::ComputeBounds(GeometryChunk* const* chunks, uint32_t count) {
    constexpr float kBig = 3.4028235e38f;
    // The box starts inside out, so the first vertex replaces both ends. Vertices (1, 2, 3) and
    // (-1, 5, 0) give a minimum of (-1, 2, 0) and a maximum of (1, 5, 3).
    boundsMin_ = {kBig, kBig, kBig};
    boundsMax_ = {-kBig, -kBig, -kBig};
    for (uint32_t c = 0; c < count; ++c) {
        GeometryChunk* chunk = chunks[c];
        GeometryChunk::ItemArray p = chunk ? chunk->GetItemArray(1) : GeometryChunk::ItemArray{};
        if (!p) continue;
        for (uint32_t v = 0; v < chunk->GetVertexCount(); ++v) {
            Vector3 q;
            // Copying the 12 bytes works for any stride and needs no alignment of the vertex data.
            std::memcpy(&q, p.data + size_t{v} * p.stride, 12);
            boundsMin_ = {std::min(boundsMin_.x, q.x), std::min(boundsMin_.y, q.y), std::min(boundsMin_.z, q.z)};
            boundsMax_ = {std::max(boundsMax_.x, q.x), std::max(boundsMax_.y, q.y), std::max(boundsMax_.z, q.z)};
        }
    }
    // A minimum still at its start value means that no vertex was seen, so both ends become zero.
    if (boundsMin_.x == kBig) boundsMin_ = boundsMax_ = {0, 0, 0};
}

// Works in two steps: a box is fitted to each chunk, then one to all their corners. The last fit
// handles 8 points per chunk instead of every vertex, though the result can be looser than a
// direct fit. Without any corners the default box remains.
void KorvalIndexedMeshDefinition::ComputeOrientedBox(GeometryChunk* const* chunks, uint32_t count) {
    orientedBox_ = OrientedBox{};
    std::vector<Vector3> corners;
    corners.reserve(size_t{count} * 8);
    for (uint32_t c = 0; c < count; ++c) {
        GeometryChunk* chunk = chunks[c];
        GeometryChunk::ItemArray p = chunk ? chunk->GetItemArray(1) : GeometryChunk::ItemArray{};
        if (!p) continue;
        std::vector<Vector3> positions(chunk->GetVertexCount());
        for (size_t v = 0; v < positions.size(); ++v) std::memcpy(&positions[v].x, p.data + v * p.stride, 12);
        OrientedBox box;
        box.Fit(positions.data(), positions.size());
        Vector3 eight[8];
        box.CalcCorners(eight);
        corners.insert(corners.end(), eight, eight + 8);
    }
    if (!corners.empty()) orientedBox_.Fit(corners.data(), corners.size());
}

// Measures how much length in space one unit of texture length covers, averaged with half the
// product of the edge lengths as weight. Edges 2 and 4 with texture lengths of 0.5 give ratios 4
// and 8 at weight 4: the sum is 48, the total 8, the average 6 and the maximum 8.
void KorvalIndexedMeshDefinition::ComputeTextureStretch() {
    double sum = 0.0, total = 0.0;
    float maximum = 0.0f;
    for (uint32_t c = 0; c < chunkCount_; ++c) {
        GeometryChunk* chunk = chunks_[c];
        GeometryChunk::ItemArray p = chunk->GetItemArray(1);
        GeometryChunk::ItemArray t = chunk->GetItemArray(15);
        const std::vector<uint16_t>* indices = chunk->GetIndexArray();
        if (!p || !t || !indices) continue;
        const uint32_t vertices = chunk->GetVertexCount();
        auto pos = [&](uint16_t i) {
            Vector3 v;
            std::memcpy(&v, p.data + size_t{i} * p.stride, 12);
            return v;
        };
        auto tex = [&](uint16_t i) {
            Vector2 v;
            std::memcpy(&v, t.data + size_t{i} * t.stride, 8);
            return v;
        };
        // Whole triangles only: floor(count / 3).
        const size_t triangles = std::min<size_t>(indices->size(), chunk->GetIndexCount()) / 3;
        for (size_t k = 0; k < triangles; ++k) {
            const uint16_t i0 = (*indices)[3 * k], i1 = (*indices)[3 * k + 1], i2 = (*indices)[3 * k + 2];
            // Out-of-range indices skip the triangle, as the copies above would read beyond the
            // vertex data.
            if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
            const float e1 = (pos(i1) - pos(i0)).Length(), e2 = (pos(i2) - pos(i0)).Length();
            const float l1 = (tex(i1) - tex(i0)).Length(), l2 = (tex(i2) - tex(i0)).Length();
            // Leaves out triangles whose texture edges are almost zero, which would blow up the
            // divisions below. The negated form rejects NaN as well.
            if (!(std::fabs(l1 * l2) > 0.00001f)) continue;
            const float r1 = e1 / l1, r2 = e2 / l2;
            const float w = e1 * e2 * 0.5f;
            sum += w * r1 + w * r2;
            total += 2.0 * w;
            maximum = std::max({maximum, r1, r2});
        }
    }
    const float average = total > 0.0 ? static_cast<float>(sum / total) : 0.0f;
    // Caps the maximum at eight times the average, so one extreme triangle cannot set the result
    // alone: a maximum of 100 with an average of 5 gives 40. With no measured triangle both are 0.
    textureStretch_ = std::min(maximum, 8.0f * average);
}

} // namespace Vex
