// Writing a level-of-detail definition as a LODM file, field by field as the reader takes it.
#include <algorithm>
#include <cstring>

#include "media/mesh/lod_mesh_definition.h"
#include "vex/gfx/material.h"
#include "vex/scene/particle.h"

namespace Vex {

namespace {

// Turns a level-of-detail definition into one nested chunk stream in a DynamicBuffer. WriteLODMesh
// sets the order: form header, INFO, material table, bones, attachment points, then one MESH chunk
// per level with its geometry inside. Begin leaves a size placeholder and hands back a mark, and
// End needs that mark once the content is written, so nested chunks each keep their mark in a
// local. The material table has to come before the levels, because the list it returns supplies
// the material indices stored in the level parts.
void U32(DynamicBuffer& out, uint32_t v) {
    // Splitting by shifts fixes the order at low byte first whatever the host uses: 0x12345678 is
    // written as 78 56 34 12.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    out.Write(b, 4);
}
void F32(DynamicBuffer& out, float f) {
    uint32_t bits;
    // Copying the bits keeps the exact float pattern without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&bits, &f, 4);
    U32(out, bits);
}
void Vec3(DynamicBuffer& out, const Vector3& v) {
    F32(out, v.x);
    F32(out, v.y);
    F32(out, v.z);
}
void Mat3(DynamicBuffer& out, const Matrix3& m) {
    for (float f : m.m) F32(out, f);
}
void Str(DynamicBuffer& out, std::string_view text) { MeshFileSupport::WritePaddedString(out, text); }
// Exactly four characters go out, without the terminator, so a tag must have at least four.
void Tag(DynamicBuffer& out, const char* tag) { out.Write(tag, 4); }

// Opens a chunk: tag, a size placeholder and the version; answers the placeholder's mark.
uint32_t Begin(DynamicBuffer& out, const char* tag, uint32_t version) {
    Tag(out, tag);
    // The mark is taken after the tag and before the version, so the placeholder sits between the
    // two.
    const uint32_t mark = MeshFileSupport::MarkSizePos(out);
    U32(out, version);
    return mark;
}
void End(DynamicBuffer& out, uint32_t mark) { MeshFileSupport::WriteSizeAtMark(out, mark); }

// The file primitive code of an engine primitive.
uint32_t FilePrimitive(int32_t type) {
    // The codes mirror the table in EnginePrimitive: engine 3 is written as 1 and read back as 3.
    // An unknown type shares code 4 with engine type 0.
    switch (type) {
    case 5: return 0;
    case 3: return 1;
    case 4: return 2;
    case 0: return 4;
    case 1: return 8;
    case 2: return 16;
    default: return 4;
    }
}

// A decorated material name ("owner*folder*name") without its decoration.
std::string Undecorated(const std::string& name) {
    const size_t first = name.find('*');
    // Both asterisks must be present for anything to be cut. "a*b*c" gives "c", "a*b" stays whole,
    // and further asterisks after the second remain part of the name.
    if (first == std::string::npos) return name;
    const size_t second = name.find('*', first + 1);
    return second == std::string::npos ? name : name.substr(second + 1);
}

// Writes a bone and then its subtree depth first, so a parent's record precedes those of its
// children. The link is stored as the parent's name, and the root gets the empty string passed by
// WriteBoneTreeChunk.
void Bone(DynamicBuffer& out, const Particle& bone, const std::string& parent) {
    Str(out, bone.GetName());
    Str(out, parent);
    Vec3(out, bone.GetPosition());
    const Matrix4 rotation = QuaternionMatrix(bone.GetOrientation());
    Matrix3 m;
    for (int c = 0; c < 3; ++c) {
        // Drops the fourth row and column: the source steps by 4 and the target by 3, so for c =
        // 1, r = 2 element 6 goes to element 5.
        for (int r = 0; r < 3; ++r) m.m[c * 3 + r] = rotation.m[c * 4 + r];
    }
    Mat3(out, m);
    for (const auto& child : bone.GetChildren()) Bone(out, *child, bone.GetName());
}

// Counts the bone itself plus all its descendants. It follows the same child lists as Bone, so the
// count written ahead of the tree equals the number of records that follow.
uint32_t CountNodes(const Particle& bone) {
    uint32_t n = 1;
    for (const auto& child : bone.GetChildren()) n += CountNodes(*child);
    return n;
}

} // namespace

// Writes the whole form into the buffer. The chunk writers below dereference levels_ without
// testing it and rely on the check made here.
int32_t KorvalIndexedMeshLODDefinition::WriteLODMesh(DynamicBuffer& file) const {
    // Returning before the first tag leaves the buffer untouched when there are no levels.
    if (!levels_ || levels_->empty()) return RES_UNKNOWN;
    Tag(file, "QOFR");
    // This size spans the whole form and is filled in last. LODM after it is a bare tag with
    // neither size nor version of its own.
    const uint32_t form = MeshFileSupport::MarkSizePos(file);
    Tag(file, "LODM");
    WriteInfoChunk(file);
    const std::vector<Material*> materials = WriteMaterialTableChunk(file);
    // The influence table takes precedence over the bone tree, so at most one of BONT and RBOT is
    // written. The per-level weights in WriteLevelChunk depend on the same test.
    if (!influences_.empty()) WriteBoneTableChunk(file);
    else if (skeletonRoot_) WriteBoneTreeChunk(file);
    if (!points_.empty()) WriteAttachmentChunk(file);
    for (uint32_t i = 0; i < levels_->size(); ++i) WriteLevelChunk(file, i, materials);
    End(file, form);
    return RES_OK;
}

void KorvalIndexedMeshLODDefinition::WriteInfoChunk(DynamicBuffer& file) const {
    const uint32_t mark = Begin(file, "INFO", 100);
    Vec3(file, position_);
    F32(file, orientation_.x);
    F32(file, orientation_.y);
    F32(file, orientation_.z);
    F32(file, orientation_.w);
    U32(file, static_cast<uint32_t>(levels_->size()));
    U32(file, calcPoint_);
    for (float f : {offset_, multiplier_, animationCutOff_, renderCutOff_, attachmentCutOff_}) F32(file, f);
    // A missing entry list is written as a count of zero, the same as an empty one.
    U32(file, entries_ ? static_cast<uint32_t>(entries_->size()) : 0u);
    if (entries_) {
        for (const LODEntry& entry : *entries_) {
            U32(file, entry.level);
            Str(file, entry.name);
            // The flag takes a single byte, so the data after it need not start on a four-byte
            // boundary.
            const uint8_t animated = entry.animated ? 1 : 0;
            file.Write(&animated, 1);
        }
    }
    End(file, mark);
}

// Returns the table in file order, so a material's position in the list is its index in the file.
// Levels using A, B and then B, C give A, B, C with indices 0, 1, 2. Null materials get no entry.
std::vector<Material*> KorvalIndexedMeshLODDefinition::WriteMaterialTableChunk(DynamicBuffer& file) const {
    // Every distinct material once, by identity, in the order of first appearance.
    std::vector<Material*> list;
    for (const LODLevel& level : *levels_) {
        if (!level.materials) continue;
        for (uint32_t j = 0; j < level.materials->Size(); ++j) {
            Material* material = level.materials->At(j);
            if (material && std::find(list.begin(), list.end(), material) == list.end()) list.push_back(material);
        }
    }
    const uint32_t mark = Begin(file, "MATT", 100);
    U32(file, static_cast<uint32_t>(list.size()));
    for (const Material* material : list) WriteMaterialChunk(file, *material);
    End(file, mark);
    return list;
}

// Prefers the name and textures recorded in materialSources_ for this very object, found by
// address. Without a record it falls back on the material's own name, stripped of its decoration,
// and its own texture definitions.
void KorvalIndexedMeshLODDefinition::WriteMaterialChunk(DynamicBuffer& file, const Material& material) const {
    const auto source = materialSources_.find(&material);
    const uint32_t mark = Begin(file, "MATL", 103);
    Str(file, source != materialSources_.end() ? source->second.name : Undecorated(material.GetName()));
    U32(file, static_cast<uint32_t>(material.GetProperties().size()));
    for (const auto& [key, value] : material.GetProperties()) {
        Str(file, key);
        Str(file, value);
    }
    // Just the lowest flag bit reaches the file; the other bits are masked off.
    U32(file, material.GetFlags() & 1u);
    F32(file, material.GetValue());
    const DisplayMaterial& display = material.GetDisplayMaterial();
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) F32(file, display.colours[c][k]);
    }
    // The reader halves the fourth colour; its alpha is not in the file.
    for (int k = 0; k < 3; ++k) F32(file, display.colours[3][k] * 2.0f);
    F32(file, display.power);
    const std::vector<Material::TextureDefinition>& textures =
        source != materialSources_.end() ? source->second.textures : material.GetTextureDefinitions();
    U32(file, static_cast<uint32_t>(textures.size()));
    for (const Material::TextureDefinition& texture : textures) {
        U32(file, texture.slot);
        Str(file, texture.name);
        F32(file, texture.weight);
    }
    End(file, mark);
}

// Records go out in the order of influences_. Bones refer to their parents by name, so no index
// has to be resolved here.
void KorvalIndexedMeshLODDefinition::WriteBoneTableChunk(DynamicBuffer& file) const {
    const uint32_t mark = Begin(file, "BONT", 100);
    U32(file, static_cast<uint32_t>(influences_.size()));
    for (const InfluenceDefinition& bone : influences_) {
        Str(file, bone.name);
        Str(file, bone.parentName);
        Vec3(file, bone.position);
        Mat3(file, bone.orientation);
    }
    End(file, mark);
}

void KorvalIndexedMeshLODDefinition::WriteBoneTreeChunk(DynamicBuffer& file) const {
    const uint32_t mark = Begin(file, "RBOT", 100);
    // The node count precedes the records because the tree is flattened and the file holds no
    // child counts.
    U32(file, CountNodes(*skeletonRoot_));
    Bone(file, *skeletonRoot_, std::string());
    End(file, mark);
}

void KorvalIndexedMeshLODDefinition::WriteAttachmentChunk(DynamicBuffer& file) const {
    const uint32_t mark = Begin(file, "ATCH", 100);
    U32(file, static_cast<uint32_t>(points_.size()));
    for (const PointRecord& point : points_) {
        const bool culled = std::find(culledNames_.begin(), culledNames_.end(), point.name) != culledNames_.end();
        // The cull state has no field of its own and travels as a suffix: a culled "a_hand" is
        // stored as "a_hand:Cull".
        Str(file, culled ? point.name + ":Cull" : point.name);
        Mat3(file, point.orientation);
        Vec3(file, point.position);
    }
    End(file, mark);
}

// Finds the largest number of weight records that fall on one vertex of the chunk, over all bones.
// If one bone weights vertices 0 and 1 and another weights vertex 1, the counts are 1 and 2 and
// the answer is 2. A null chunk gives 0.
uint32_t KorvalIndexedMeshLODDefinition::ChunkWeightsPerVertex(uint32_t level, uint32_t chunk) const {
    const LODLevel& record = (*levels_)[level];
    GeometryChunk* geometry = record.chunks ? record.chunks->At(chunk) : nullptr;
    // Weights on vertices the chunk does not have are not counted.
    std::vector<uint32_t> counts(geometry ? geometry->GetVertexCount() : 0, 0);
    uint32_t best = 0;
    for (const std::vector<LODBoneWeights>& perLevel : boneWeights_) {
        if (level >= perLevel.size()) continue;
        for (const InfluenceGroup& group : perLevel[level]) {
            if (group.chunk != chunk) continue;
            for (const InfluenceRecord& weight : group.records) {
                if (weight.vertex < counts.size()) best = std::max(best, ++counts[weight.vertex]);
            }
        }
    }
    return best;
}

// Adds one for each influence group aimed at this chunk, so it equals the number of bones as long
// as a bone has at most one group per chunk.
uint32_t KorvalIndexedMeshLODDefinition::ChunkBoneCount(uint32_t level, uint32_t chunk) const {
    uint32_t bones = 0;
    for (const std::vector<LODBoneWeights>& perLevel : boneWeights_) {
        if (level >= perLevel.size()) continue;
        for (const InfluenceGroup& group : perLevel[level]) bones += group.chunk == chunk ? 1 : 0;
    }
    return bones;
}

void KorvalIndexedMeshLODDefinition::WriteLevelChunk(DynamicBuffer& file, uint32_t index,
                                                     const std::vector<Material*>& materials) const {
    const LODLevel& level = (*levels_)[index];
    // The smaller of the recorded count and the list's real size is used, so a stale count cannot
    // index past the list.
    const uint32_t chunks = level.chunks ? std::min(level.chunkCount, level.chunks->Size()) : 0;
    uint32_t mostWeights = 0, mostBones = 0;
    // The maxima stand in the chunk header ahead of the parts, so they need a pass of their own
    // before anything is written.
    for (uint32_t c = 0; c < chunks; ++c) {
        mostWeights = std::max(mostWeights, ChunkWeightsPerVertex(index, c));
        mostBones = std::max(mostBones, ChunkBoneCount(index, c));
    }
    const uint32_t mark = Begin(file, "MESH", 100);
    U32(file, chunks);
    U32(file, mostWeights);
    U32(file, mostBones);
    // A level without a stored distance gets -1.
    F32(file, index < distances_.size() ? distances_[index] : -1.0f);
    if (!influences_.empty()) WriteLevelWeightsChunk(file, index);
    for (uint32_t c = 0; c < chunks; ++c) {
        const Material* material = level.materials ? level.materials->At(c) : nullptr;
        // The position found is the index in MATT, which holds only because materials is the list
        // that WriteMaterialTableChunk returned.
        const auto at = std::find(materials.begin(), materials.end(), material);
        WriteLevelPartChunk(file, index, c, static_cast<uint32_t>(at - materials.begin()), ChunkWeightsPerVertex(index, c));
    }
    End(file, mark);
}

// Writes this level's weights bone by bone. Neither a bone count nor names are stored, so an entry
// is tied to its bone by position alone.
void KorvalIndexedMeshLODDefinition::WriteLevelWeightsChunk(DynamicBuffer& file, uint32_t level) const {
    const uint32_t mark = Begin(file, "LODB", 100);
    for (const std::vector<LODBoneWeights>& perLevel : boneWeights_) {
        if (level >= perLevel.size()) {
            // A bone with no data for this level still writes a zero count; skipping it would
            // shift the later bones onto the wrong entries.
            U32(file, 0);
            continue;
        }
        U32(file, static_cast<uint32_t>(perLevel[level].size()));
        for (const InfluenceGroup& group : perLevel[level]) {
            U32(file, group.chunk);
            U32(file, static_cast<uint32_t>(group.records.size()));
            for (const InfluenceRecord& record : group.records) {
                U32(file, record.vertex);
                F32(file, record.weight);
                for (float f : record.extra) F32(file, f);
            }
        }
    }
    End(file, mark);
}

void KorvalIndexedMeshLODDefinition::WriteLevelPartChunk(DynamicBuffer& file, uint32_t level, uint32_t position,
                                                         uint32_t materialIndex, uint32_t weights) const {
    const uint32_t mark = Begin(file, "LCHK", 100);
    U32(file, position);
    U32(file, materialIndex);
    WriteLevelGeometryChunk(file, level, position, weights);
    GeometryChunk* chunk = (*levels_)[level].chunks->At(position);
    // Neighbours are optional and follow the geometry inside the same LCHK, since NINF carries no
    // face count and depends on the one in GEOM.
    if (chunk && chunk->GetFaceCount() != 0 && !chunk->GetFaceNeighborArray().empty()) WriteNeighbourChunk(file, *chunk);
    End(file, mark);
}

// Writes the layout of GEOM version 201: header, interleaved positions and texture coordinates,
// indices, normals, face normals, then the optional extra stream. Missing source arrays are
// replaced by zeros so that each block keeps the length its count announces.
void KorvalIndexedMeshLODDefinition::WriteLevelGeometryChunk(DynamicBuffer& file, uint32_t index, uint32_t position,
                                                             uint32_t weights) const {
    const LODLevel& level = (*levels_)[index];
    GeometryChunk* chunk = level.chunks->At(position);
    const uint32_t flags = FilePrimitive(chunk->GetType());
    const uint32_t vertices = chunk->GetVertexCount();
    // File codes 1 and 2 have one of the two low bits set and get no face normals; codes 0, 4, 8
    // and 16 keep the chunk's count.
    const uint32_t faceNormals = (flags & 3u) ? 0u : chunk->GetFaceNormalCount();
    GeometryChunk::ItemArray positions = chunk->GetItemArray(1);
    GeometryChunk::ItemArray uv = chunk->GetItemArray(15);
    GeometryChunk::ItemArray normals = chunk->GetItemArray(4);
    GeometryChunk::ItemArray extra = chunk->GetItemArray(27);

    const uint32_t mark = Begin(file, "GEOM", 201);
    U32(file, flags);
    U32(file, extra ? 1u : 0u);
    F32(file, chunk->GetHint().chunkValue);
    U32(file, vertices);
    U32(file, chunk->GetFaceCount());
    U32(file, chunk->GetIndexCount());
    U32(file, faceNormals);
    U32(file, weights);
    Str(file, position < level.chunkBoneNames.size() ? level.chunkBoneNames[position] : std::string());
    const uint8_t zeros[12] = {};
    for (uint32_t v = 0; v < vertices; ++v) {
        // Each vertex takes 20 bytes, 12 of position and 8 of texture coordinates. Widening v to
        // size_t first keeps the offset from wrapping at 32 bits.
        file.Write(positions ? positions.data + size_t{v} * positions.stride : zeros, 12);
        file.Write(uv ? uv.data + size_t{v} * uv.stride : zeros, 8);
    }
    const std::vector<uint16_t>& indices = *chunk->GetIndexArray();
    for (uint32_t i = 0; i < chunk->GetIndexCount(); ++i) {
        // Indices missing from the array are written as 0, so the block matches the index count in
        // the header.
        const uint16_t value = i < indices.size() ? indices[i] : 0;
        const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        file.Write(b, 2);
    }
    // A chunk without normals gets zero normals.
    for (uint32_t v = 0; v < vertices; ++v) file.Write(normals ? normals.data + size_t{v} * normals.stride : zeros, 12);
    const std::vector<Vector3>& faceNormalArray = *chunk->GetFaceNormalArray();
    for (uint32_t f = 0; f < faceNormals; ++f) {
        if (f < faceNormalArray.size()) Vec3(file, faceNormalArray[f]);
        else file.Write(zeros, 12);
    }
    // This block exists only when the header field after the flags was written as 1, as both test
    // the same array.
    if (extra) {
        for (uint32_t v = 0; v < vertices; ++v) file.Write(extra.data + size_t{v} * extra.stride, 12);
    }
    End(file, mark);
}

void KorvalIndexedMeshLODDefinition::WriteNeighbourChunk(DynamicBuffer& file, const GeometryChunk& chunk) const {
    const uint32_t mark = Begin(file, "NINF", 100);
    const std::vector<GeometryChunk::FaceNeighbors>& neighbours = chunk.GetFaceNeighborArray();
    const uint8_t zeros[12] = {};
    // Writes one 12-byte record per face, not per stored neighbour. With 10 faces and 8 records,
    // the last two are zeros.
    for (uint32_t f = 0; f < chunk.GetFaceCount(); ++f)
        file.Write(f < neighbours.size() ? reinterpret_cast<const uint8_t*>(&neighbours[f]) : zeros, 12);
    End(file, mark);
}

// Adds up the storage held by the definition from counts and vector capacities. It is an estimate
// and not the length of the file that WriteLODMesh produces.
uint64_t KorvalIndexedMeshLODDefinition::EstimateSize() const {
    // With 2 bones, 3 points and room for 4 distances this gives 4 * (248 + 39 + 4) = 1164 bytes.
    uint64_t size = 4 * (124 * uint64_t{GetBoneCount()} + 13 * uint64_t{GetPointCount()} + distances_.capacity());
    size += 12 * uint64_t{entries_ ? entries_->size() : 0} + 40 * uint64_t{levelCount_};
    if (levels_) {
        for (const LODLevel& level : *levels_) {
            for (uint32_t c = 0; level.chunks && c < level.chunks->Size(); ++c) {
                GeometryChunk* chunk = level.chunks->At(c);
                // Widening to 64 bits before multiplying prevents wrapping; 100 vertices of 32
                // bytes and 300 indices add 3200 + 600 = 3800.
                if (chunk) size += uint64_t{chunk->GetVertexBytes()} * chunk->GetVertexCount() + 2 * uint64_t{chunk->GetIndexCount()};
            }
        }
    }
    if (!influences_.empty() && !boneWeights_.empty()) {
        const std::vector<LODBoneWeights>& first = boneWeights_[0];
        size += 68 + 4 * uint64_t{first.capacity()};
        for (const LODBoneWeights& weights : first) {
            size += 8 + 12 * uint64_t{weights.size()};
            for (const InfluenceGroup& group : weights) size += 20 * uint64_t{group.records.size()};
        }
    }
    return size;
}

} // namespace Vex
