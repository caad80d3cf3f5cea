// Text mesh descriptions: parsed from the text form of a chunk tree, then built into chunks
// like the GEOM reader builds them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/soup/text_soup.h"
#include "media/mesh/geometry_config_data.h"
#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/skin_blend_start.h"
#include "vex/assets/resource.h"
#include "vex/assets/resource_database.h"
#include "vex/gfx/display.h"
#include "vex/gfx/material.h"

namespace Vex {

// Fetches the whole description into memory, parses it and checks its version before
// LoadGeometryConfig touches any mesh data. A failure up to that point changes nothing but path_.
int32_t KorvalIndexedMeshDefinition::ReadTextMesh(Display* display, MaterialManager* materials, Resource* resource,
                                                  const std::string& name, uint32_t defaultColour) {
    path_ = name;
    // The description is read only through the resource's database, so that its name stays
    // inside the asset's folder.
    ResourceDatabase* database = resource ? resource->GetDatabase() : nullptr;
    std::vector<uint8_t> bytes;
    // A null resource, a resource without a database and a name the database does not deliver all
    // end in the same open error.
    if (!database || !database->ReadFile(name, bytes)) return RES_FILE_OPEN_ERROR;
    ACSChunkRef root;
    const size_t used = ReadTextSoupBytes(root, bytes.data(), bytes.size(), false);
    if (used < bytes.size()) return RES_FILE_FORMAT_ERROR;  // a stray "}" or worse
    if (root.IsEmpty() || root.GetChildCount() == 0) return RES_FILE_FORMAT_ERROR;
    // A description without a version reads as -1 and so fails as a version error, not as a format
    // error.
    const int32_t version = root.GetInt("version", -1);
    if (version < 1 || version > GeometryConfigData::kVersion) return RES_FILE_VERSION_ERROR;
    return LoadGeometryConfig(display, materials, resource, root, name, defaultColour);
}

// Builds the definition in a fixed order: mesh-wide values first, then each material with its
// chunk, then bones and points, and last the skeleton, skinning and bounds derived from them. An
// error inside the chunk loop returns with the chunks built so far still in place.
int32_t KorvalIndexedMeshDefinition::LoadGeometryConfig(Display* display, MaterialManager* materials, Resource* resource,
                                                        const ACSChunkRef& root, const std::string& name,
                                                        uint32_t defaultColour) {
    (void)name;
    if (!materials) return RES_NO_MATERIAL_MANAGER;
    // A description whose lists do not add up (or whose indices name missing vertices) is
    // refused, with vertices or without.
    GeometryConfigData config;
    if (!config.LoadConfigData(root)) return RES_FILE_FORMAT_ERROR;

    // Has to be known before the chunk loop, as do the weight maximum and bone count below,
    // because BuildChunkFromConfig picks hardware or software skinning from them. A null display
    // counts as no support.
    displaySkinning_ = display && display->GetCapability(26);
    position_ = config.position;
    orientation_ = config.orientation;
    chunkCount_ = static_cast<uint32_t>(config.chunks.size());
    maxWeightsPerVertex_ = config.maxWeights;
    skinBoneCount_ = config.skinBones;
    // chunkCount_ is already set here and drives the reserves and the loop that follow, so
    // ClearArrays must leave it alone.
    ClearArrays();
    chunkBoneNames_.clear();
    chunks_.reserve(chunkCount_);
    materials_.reserve(chunkCount_);
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        // The material comes first because the chunk is created through it.
        if (int32_t r = CreateMaterial(materials, resource, config, i)) return r;
        if (int32_t r = BuildChunkFromConfig(display, config, i, defaultColour)) return r;
    }
    // BuildSkeleton and PrepareSkinning below work on influences_, so the bones have to be copied
    // before either runs.
    ReadBonesFromConfig(config);
    ReadPointsFromConfig(config);
    vertexTotal_ = faceTotal_ = 0;
    for (GeometryChunk* c : chunks_) {
        vertexTotal_ += c->GetVertexCount();
        faceTotal_ += c->GetFaceCount();
    }
    BuildSkeleton();
    if (int32_t r = PrepareSkinning()) return r;
    ComputeBounds();
    ComputeTextureStretch();
    return RES_OK;
}

int32_t KorvalIndexedMeshDefinition::CreateMaterial(MaterialManager* materials, Resource* resource,
                                                    const GeometryConfigData& config, uint32_t index) {
    return MakeChunkMaterial(materials, resource, config.chunks[index].material, index, true);
}

// Turns the flat lists of one configuration chunk into a GeometryChunk: it describes the wanted
// streams in a hint, lets the material create the chunk, then fills the streams vertex by vertex.
// The chunk is registered before it is filled, so a failure while filling leaves it in the
// definition.
int32_t KorvalIndexedMeshDefinition::BuildChunkFromConfig(Display* display, const GeometryConfigData& config,
                                                          uint32_t index, uint32_t defaultColour) {
    (void)display;
    const GeometryConfigData::Chunk& c = config.chunks[index];
    const uint32_t vertices = c.VertexCount();
    const uint32_t indexCount = static_cast<uint32_t>(c.indices.size());
    const uint32_t faceNormals = static_cast<uint32_t>(c.faceNormals.size() / 3);

    // A usage option that was not set falls back to 2.
    StandardChunkHint hint(options_.dynamicVertex.set ? options_.dynamicVertex.value : 2,
                           options_.dynamicIndex.set ? options_.dynamicIndex.value : 2);
    if (options_.softwareLighting.IsTrue()) hint.flags |= StandardChunkHint::kSoftwareLighting;
    hint.words[2] = c.texSets;
    // Hardware skinning needs all of these at once: one to four weights per vertex, a bone count
    // within the limit, display support and no request for software animation. The inputs belong
    // to the whole mesh, so each chunk of a load reaches the same answer.
    if (maxWeightsPerVertex_ >= 1 && maxWeightsPerVertex_ <= 4 && skinBoneCount_ <= boneLimit_ && displaySkinning_ &&
        !options_.softwareAnimation.IsTrue())
        hardwareSkinning_ = true;
    // The weight count here is the chunk's own, so an unweighted chunk stays unskinned even in a
    // mesh that skins in hardware.
    if (c.weights) {
        hint.flags |= StandardChunkHint::kSkinned;
        if (hardwareSkinning_) {
            hint.words[0] = c.weights;
            hint.words[1] = skinBoneCount_;
            if (options_.hardwareAnimationFloatPrecision.IsTrue()) hint.flags |= StandardChunkHint::kFloatWeights;
        } else {
            hint.flags |= StandardChunkHint::kSoftwareSkinning;
        }
    }
    // Added once per chunk in ascending order, which keeps the names parallel to the chunk
    // numbers.
    chunkBoneNames_.push_back(c.boneName);
    Material* material = GetMaterial(index);
    // The face count rounds down while the index count does not: seven indices make two faces, and
    // the seventh is still stored.
    GeometryChunk* chunk = material ? material->CreateGeometryChunk(vertices, indexCount / 3, indexCount, faceNormals, 0, hint) : nullptr;
    if (!chunk) return RES_FILE_FORMAT_ERROR;
    SetChunk(index, chunk);

    if (vertices) {
        if (hardwareSkinning_ && c.weights && !StartSkinBlend(*chunk, hint, vertices)) return RES_FAIL_CHUNK_CREATE;
        GeometryChunk::ItemArray p = chunk->GetItemArray(1);
        if (!p) return RES_FAIL_CHUNK_CREATE;
        // The source is tightly packed at three floats per vertex, but the target may interleave
        // other streams, so each vertex is placed by stride.
        for (uint32_t v = 0; v < vertices; ++v) std::memcpy(p.data + size_t{v} * p.stride, &c.positions[3 * v], 12);
        for (uint32_t s = 0; s < c.texSets; ++s) {
            GeometryChunk::ItemArray t = chunk->GetItemArray(15 + s);
            for (uint32_t v = 0; t && v < vertices; ++v) {
                // Coordinates are grouped by vertex, then by set. With two sets, set 1 of vertex 3
                // starts at (3 * 2 + 1) * 2 = 14. A list that ends early gives 0 for the missing
                // values.
                const size_t at = (size_t{v} * c.texSets + s) * 2;
                const float uv[2] = {at < c.uvs.size() ? c.uvs[at] : 0.0f, at + 1 < c.uvs.size() ? c.uvs[at + 1] : 0.0f};
                std::memcpy(t.data + size_t{v} * t.stride, uv, 8);
            }
        }
        // Normals are copied only when there is exactly one per vertex; a list of another length
        // is passed over without an error.
        if (GeometryChunk::ItemArray n = chunk->GetItemArray(4); n && c.normals.size() == size_t{vertices} * 3) {
            for (uint32_t v = 0; v < vertices; ++v) std::memcpy(n.data + size_t{v} * n.stride, &c.normals[3 * v], 12);
        }
        // Both colour streams get the caller's default. A chunk that lacks one of them yields an
        // empty array, and the loop ends at once.
        for (uint32_t item : {2u, 3u}) {
            GeometryChunk::ItemArray col = chunk->GetItemArray(item);
            for (uint32_t v = 0; col && v < vertices; ++v) std::memcpy(col.data + size_t{v} * col.stride, &defaultColour, 4);
        }
    }
    if (indexCount) {
        std::vector<uint16_t>* indices = chunk->GetIndexArray();
        // A larger array is accepted and its tail left as created; a smaller one would be overrun
        // by the copy.
        if (!indices || indices->size() < indexCount) return RES_FAIL_CHUNK_CREATE;
        std::copy(c.indices.begin(), c.indices.end(), indices->begin());
    }
    if (faceNormals) {
        std::vector<Vector3>* fn = chunk->GetFaceNormalArray();
        if (!fn || fn->size() < faceNormals) return RES_FAIL_CHUNK_CREATE;
        // Regroups the flat list in threes, so face 1 takes floats 3 to 5.
        for (uint32_t f = 0; f < faceNormals; ++f) (*fn)[f] = {c.faceNormals[3 * f], c.faceNormals[3 * f + 1], c.faceNormals[3 * f + 2]};
    }
    return RES_OK;
}

void KorvalIndexedMeshDefinition::ReadBonesFromConfig(const GeometryConfigData& config) {
    influences_ = config.bones;
}

void KorvalIndexedMeshDefinition::ReadPointsFromConfig(const GeometryConfigData& config) {
    // Emptied first so that loading twice into one definition does not append to the earlier
    // points.
    points_.clear();
    for (const GeometryConfigData::Point& p : config.points) points_.push_back({p.orientation, p.position, p.name});
}

} // namespace Vex
