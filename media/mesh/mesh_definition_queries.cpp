// The read-only queries of a loaded indexed mesh definition: chunk streams, chunk materials,
// bones, named points, triangles and the size estimate.
#include <algorithm>
#include <cstring>

#include "media/mesh/indexed_mesh_definition.h"
#include "vex/gfx/material.h"

namespace Vex {

namespace {

// Copies `count` elements of `size` bytes from a strided vertex item into packed storage.
void CopyItem(const GeometryChunk::ItemArray& from, uint32_t count, uint32_t size, void* to, uint32_t toStride) {
    auto* out = static_cast<uint8_t*>(to);
    // Offsets are widened to size_t before multiplying, so large chunks do not wrap at 32 bits.
    // Bytes between elements in the destination are left alone, and its capacity is the caller's
    // responsibility.
    for (uint32_t v = 0; v < count; ++v) std::memcpy(out + size_t{v} * toStride, from.data + size_t{v} * from.stride, size);
}

// Eight consecutive vertex items, one per texture coordinate set. A set number counts only the
// items present, in ascending order.
constexpr uint32_t kFirstTexCoordItem = 15;
constexpr uint32_t kLastTexCoordItem = 22;

} // namespace

// As in the other chunk queries here, a missing chunk counts as empty rather than as an error.
uint32_t KorvalIndexedMeshDefinition::GetChunkVertexCount(uint32_t chunk) const {
    GeometryChunk* c = GetChunk(chunk);
    return c ? c->GetVertexCount() : 0;
}

uint32_t KorvalIndexedMeshDefinition::GetChunkIndexCount(uint32_t chunk) const {
    GeometryChunk* c = GetChunk(chunk);
    // The smaller of the chunk's stated count and the array's real length: 6 stated with 4 stored
    // gives 4. The index copy, GetTriangle and the collision build rely on this to stay inside the
    // array.
    return c ? static_cast<uint32_t>(std::min<size_t>(c->GetIndexCount(), c->GetIndexArray()->size())) : 0;
}

// This can differ from the face count, and CopyChunkFaceNormals writes one normal per face. Size
// that destination by faces, not by this number.
uint32_t KorvalIndexedMeshDefinition::GetChunkFaceNormalCount(uint32_t chunk) const {
    GeometryChunk* c = GetChunk(chunk);
    return c ? c->GetFaceNormalCount() : 0;
}

uint32_t KorvalIndexedMeshDefinition::GetChunkTexCoordSetCount(uint32_t chunk) const {
    GeometryChunk* c = GetChunk(chunk);
    if (!c) return 0;
    uint32_t sets = 0;
    for (uint32_t item = kFirstTexCoordItem; item <= kLastTexCoordItem; ++item) sets += c->HasItem(item) ? 1 : 0;
    return sets;
}

void KorvalIndexedMeshDefinition::CopyChunkPositions(uint32_t chunk, void* destination, uint32_t stride) const {
    GeometryChunk* c = GetChunk(chunk);
    if (!c || !destination) return;
    GeometryChunk::ItemArray a = c->GetItemArray(1);
    // A stride of 0 means tightly packed. A larger one writes into the caller's own vertex layout.
    // Without a position item nothing is written.
    if (a) CopyItem(a, c->GetVertexCount(), 12, destination, stride ? stride : 12);
}

void KorvalIndexedMeshDefinition::CopyChunkTexCoords(uint32_t chunk, uint32_t set, float* destination) const {
    GeometryChunk* c = GetChunk(chunk);
    if (!c || !destination) return;
    uint32_t seen = 0;
    for (uint32_t item = kFirstTexCoordItem; item <= kLastTexCoordItem; ++item) {
        GeometryChunk::ItemArray a = c->GetItemArray(item);
        if (!a) continue;
        // With items 15 and 17 present, set 1 is item 17. A set beyond the last one present leaves
        // the destination untouched.
        if (seen++ == set) {
            CopyItem(a, c->GetVertexCount(), 8, destination, 8);
            return;
        }
    }
}

void KorvalIndexedMeshDefinition::CopyChunkIndices(uint32_t chunk, uint16_t* destination) const {
    GeometryChunk* c = GetChunk(chunk);
    if (!c || !destination) return;
    const std::vector<uint16_t>& indices = *c->GetIndexArray();
    // The destination needs room for GetChunkIndexCount entries.
    std::copy_n(indices.begin(), GetChunkIndexCount(chunk), destination);
}

void KorvalIndexedMeshDefinition::CopyChunkNormals(uint32_t chunk, float* destination) const {
    GeometryChunk* c = GetChunk(chunk);
    if (!c || !destination) return;
    GeometryChunk::ItemArray a = c->GetItemArray(4);
    // A chunk without normals leaves the destination as it was, unlike the colour copy, which
    // fills in a default.
    if (a) CopyItem(a, c->GetVertexCount(), 12, destination, 12);
}

void KorvalIndexedMeshDefinition::CopyChunkColours(uint32_t chunk, uint32_t* destination, uint32_t defaultColour,
                                                   bool first) const {
    GeometryChunk* c = GetChunk(chunk);
    if (!c || !destination) return;
    GeometryChunk::ItemArray a = c->GetItemArray(first ? 2 : 3);
    if (a) CopyItem(a, c->GetVertexCount(), 4, destination, 4);
    else std::fill_n(destination, c->GetVertexCount(), defaultColour);
}

void KorvalIndexedMeshDefinition::CopyChunkFaceNormals(uint32_t chunk, float* destination) const {
    GeometryChunk* c = GetChunk(chunk);
    if (!c || !destination) return;
    const std::vector<Vector3>& normals = *c->GetFaceNormalArray();
    const uint32_t faces = c->GetFaceCount();
    for (uint32_t f = 0; f < faces; ++f) {
        // Faces beyond the stored normals get a default vector. Two faces with one stored normal
        // still write six floats.
        const Vector3 n = f < normals.size() ? normals[f] : Vector3{};
        destination[3 * size_t{f}] = n.x;
        destination[3 * size_t{f} + 1] = n.y;
        destination[3 * size_t{f} + 2] = n.z;
    }
}

std::string KorvalIndexedMeshDefinition::GetMaterialName(uint32_t chunk) const {
    Material* m = GetMaterial(chunk);
    return m ? m->GetName() : std::string();
}

bool KorvalIndexedMeshDefinition::GetMaterialFlag(uint32_t chunk) const {
    Material* m = GetMaterial(chunk);
    // Only the lowest flag bit is reported.
    return m && (m->GetFlags() & 1u);
}

float KorvalIndexedMeshDefinition::GetMaterialValue(uint32_t chunk) const {
    Material* m = GetMaterial(chunk);
    return m ? m->GetValue() : 0.0f;
}

bool KorvalIndexedMeshDefinition::GetDisplayMaterial(uint32_t chunk, DisplayMaterial& out) const {
    Material* m = GetMaterial(chunk);
    // On failure the caller's material is not modified.
    if (!m) return false;
    out = m->GetDisplayMaterial();
    return true;
}

std::vector<Material::TextureDefinition> KorvalIndexedMeshDefinition::GetMaterialTextures(uint32_t chunk) const {
    Material* m = GetMaterial(chunk);
    return m ? m->GetTextureDefinitions() : std::vector<Material::TextureDefinition>();
}

uint32_t KorvalIndexedMeshDefinition::GetMaterialPropertyCount(uint32_t chunk) const {
    Material* m = GetMaterial(chunk);
    return m ? static_cast<uint32_t>(m->GetProperties().size()) : 0u;
}

std::optional<std::string> KorvalIndexedMeshDefinition::GetMaterialProperty(uint32_t chunk, uint32_t property,
                                                                            bool key) const {
    Material* m = GetMaterial(chunk);
    // An empty optional means there is no such property, which keeps it apart from a property
    // whose text is empty.
    if (!m || property >= m->GetProperties().size()) return std::nullopt;
    const auto& [k, v] = m->GetProperties()[property];
    return key ? k : v;
}

std::string KorvalIndexedMeshDefinition::GetBoneName(uint32_t bone) const {
    // Bones here are the influence entries, numbered in their list order, not the nodes of the
    // skeleton tree.
    return bone < influences_.size() ? influences_[bone].name : std::string();
}

std::string KorvalIndexedMeshDefinition::GetBoneParentName(uint32_t bone) const {
    // Empty for a bad index, but also for a bone stored without a parent, so a caller that cares
    // must check the index itself.
    return bone < influences_.size() ? influences_[bone].parentName : std::string();
}

Vector3 KorvalIndexedMeshDefinition::GetBonePosition(uint32_t bone) const {
    return bone < influences_.size() ? influences_[bone].position : Vector3{};
}

Quaternion KorvalIndexedMeshDefinition::GetBoneOrientation(uint32_t bone) const {
    Quaternion q;
    // An unknown bone yields the default-constructed quaternion.
    if (bone < influences_.size()) q.Set(influences_[bone].orientation);
    return q;
}

uint32_t KorvalIndexedMeshDefinition::GetBoneGroupCount(uint32_t bone) const {
    // Zero for an unknown bone, so the group queries below check both indices with one comparison
    // against this count.
    return bone < influences_.size() ? static_cast<uint32_t>(influences_[bone].groups.size()) : 0;
}

uint32_t KorvalIndexedMeshDefinition::GetBoneGroupChunk(uint32_t bone, uint32_t group) const {
    // The 0 returned for a bad group is also a valid chunk number; compare with GetBoneGroupCount
    // first when the difference matters.
    return group < GetBoneGroupCount(bone) ? influences_[bone].groups[group].chunk : 0;
}

uint32_t KorvalIndexedMeshDefinition::GetBoneGroupRecordCount(uint32_t bone, uint32_t group) const {
    return group < GetBoneGroupCount(bone) ? static_cast<uint32_t>(influences_[bone].groups[group].records.size()) : 0;
}

void KorvalIndexedMeshDefinition::CopyBoneGroupRecords(uint32_t bone, uint32_t group, void* destination) const {
    if (!destination || group >= GetBoneGroupCount(bone)) return;
    const std::vector<InfluenceRecord>& records = influences_[bone].groups[group].records;
    // Records are copied as raw bytes, so the layout of InfluenceRecord is what callers receive,
    // and changing it changes their data. The empty case is skipped because an empty vector's data
    // pointer may be null.
    if (!records.empty()) std::memcpy(destination, records.data(), records.size() * sizeof(InfluenceRecord));
}

std::string KorvalIndexedMeshDefinition::GetPointName(uint32_t point) const {
    return point < points_.size() ? points_[point].name : std::string();
}

Quaternion KorvalIndexedMeshDefinition::GetPointOrientation(uint32_t point) const {
    Quaternion q;
    if (point < points_.size()) q.Set(points_[point].orientation);
    return q;
}

Vector3 KorvalIndexedMeshDefinition::GetPointPosition(uint32_t point) const {
    return point < points_.size() ? points_[point].position : Vector3{};
}

// The argument first is a position in the index array, not a triangle number: the second triangle
// of a list starts at 3. That is also what the low 16 bits of a collision triangle id hold. The
// output takes nine floats.
bool KorvalIndexedMeshDefinition::GetTriangle(uint32_t chunk, uint32_t first, float* out) const {
    GeometryChunk* c = GetChunk(chunk);
    if (!c || !out) return false;
    const uint64_t count = GetChunkIndexCount(chunk);
    // Added in 64 bits, because 0xFFFFFFFF + 3 would wrap to 2 in 32 bits and pass the test.
    if (uint64_t{first} + 3 > count) return false;
    GeometryChunk::ItemArray a = c->GetItemArray(1);
    if (!a) return false;
    const std::vector<uint16_t>& indices = *c->GetIndexArray();
    // All three indices are checked before anything is copied, so a false result leaves the output
    // unchanged.
    for (uint32_t k = 0; k < 3; ++k)
        if (indices[first + k] >= c->GetVertexCount()) return false;
    for (uint32_t k = 0; k < 3; ++k) std::memcpy(out + 3 * k, a.data + size_t{indices[first + k]} * a.stride, 12);
    return true;
}

uint64_t KorvalIndexedMeshDefinition::EstimateSize() const {
    // An estimate only: names, influence records, materials and face normals are not added.
    uint64_t size = sizeof(*this) + uint64_t{influences_.size()} * sizeof(Particle) +
                    uint64_t{points_.size()} * sizeof(PointRecord);
    for (uint32_t i = 0; i < chunkCount_; ++i) {
        GeometryChunk* c = GetChunk(i);
        if (!c) continue;
        // Indices take two bytes each. Three vertices of 32 bytes with three indices add 96 + 6 =
        // 102.
        size += uint64_t{c->GetVertexBytes()} * c->GetVertexCount() + 2 * uint64_t{c->GetIndexCount()};
    }
    return size;
}

} // namespace Vex
