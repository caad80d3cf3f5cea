// The shared chunk readers of the mesh files: GEOM, MATL, NINF, ATCH, SKEL, BONE and INFL.
#include <algorithm>
#include <cstring>

#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/mesh_file_reads.h"
#include "media/mesh/skin_blend_start.h"
#include "vex/assets/resource.h"
#include "vex/gfx/display.h"
#include "vex/gfx/material.h"

namespace Vex {

namespace {

using namespace MeshReads;

// Parses chunks from the current position of a MemoryFile into the members of a mesh definition.
// For a given index the material has to be set first, because ReadGeometry creates its chunk
// through that material, and ReadFaceNeighbours in turn needs the chunk ReadGeometry stored.
// ReadPoints and ReadSkeleton treat their chunks as optional and step back over a foreign tag so
// that the next reader can take it. Counts from the file are checked against the data left before
// they size an allocation.
constexpr uint32_t kMaxTextureSets = 8;
// Bounds the recursion of ReadBone, since nesting comes from the file; depth 255 is the last one
// accepted.
constexpr uint32_t kMaxBoneDepth = 256;

// The engine primitive of a file primitive code, or -1.
int32_t EnginePrimitive(uint32_t code) {
    // Only these exact codes are valid. A combination such as 3 yields -1, which ReadGeometry
    // turns into a format error.
    switch (code) {
    case 0: return 5;
    case 1: return 3;
    case 2: return 4;
    case 4: return 0;
    case 8: return 1;
    case 16: return 2;
    default: return -1;
    }
}

// Steps back over bytes already read, never before the start of the file.
void StepBack(MemoryFile& file, int64_t bytes) { file.Seek(std::max<int64_t>(0, file.Tell() - bytes), 0); }

} // namespace

// Reads one GEOM chunk, creates the engine chunk for this index and fills its arrays block by
// block in file order. The header decides which fields and blocks exist, so each version test must
// match the layout or all later reads shift.
int32_t KorvalIndexedMeshDefinition::ReadGeometry(Display* display, Resource* resource, MemoryFile& file,
                                                  uint32_t index, uint32_t defaultColour) {
    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "GEOM")) return RES_FILE_FORMAT_ERROR;
    // The size counts from just after this field: with the tag at 100 the position is now 108, and
    // a size of 500 puts the end at 608.
    const uint32_t size = U32(file);
    // A declared end beyond the file is clamped to the file's end.
    const int64_t chunkEnd = std::min<int64_t>(file.Tell() + int64_t{size}, file.Size());
    const uint32_t version = U32(file);
    if (version < 101 || version > 201) return RES_FILE_VERSION_ERROR;

    // The hint must be complete before CreateGeometryChunk receives it below; an option that is
    // not set falls back to 2.
    StandardChunkHint hint(options_.dynamicVertex.set ? options_.dynamicVertex.value : 2,
                           options_.dynamicIndex.set ? options_.dynamicIndex.value : 2);
    if (options_.softwareLighting.IsTrue()) hint.flags |= StandardChunkHint::kSoftwareLighting;
    if (resource) hint.resourceDatabase = resource->GetDatabase();

    const uint32_t flags = U32(file);
    const uint32_t extraStreams = version >= 201 ? U32(file) : 0;
    const float chunkValue = F32(file);
    const uint32_t vertexCount = U32(file);
    const uint32_t faceCount = U32(file);
    const uint32_t indexCount = U32(file);
    const uint32_t faceNormalCount = U32(file);
    // Only versions 103 to 199 store the number of texture sets. Version 101, 102 and anything
    // from 200 on has one set and so 20-byte vertex records.
    const uint32_t sets = version >= 103 && version <= 199 ? U32(file) : 1;
    const uint32_t weights = version >= 102 ? U32(file) : 0;
    std::string boneName;
    if (version >= 200 && !ReadPaddedString(file, boneName)) return RES_FILE_FORMAT_ERROR;

    // The low five bits hold the primitive and higher bits are ignored: 0x24 is masked to 4,
    // engine primitive 0.
    const int32_t primitive = EnginePrimitive(flags & 0x1F);
    if (primitive < 0) return RES_FILE_FORMAT_ERROR;
    // At most 8 sets keeps a vertex record to 12 + 64 = 76 bytes; zero sets is accepted and leaves
    // positions alone.
    if (sets > kMaxTextureSets) return RES_FILE_FORMAT_ERROR;
    const uint32_t recordSize = 12 + 8 * sets;
    // Nothing is allocated for counts whose data cannot be in the file.
    if (!Fits(file, vertexCount, recordSize) || !Fits(file, indexCount, 2) || !Fits(file, faceNormalCount, 12))
        return RES_FILE_FORMAT_ERROR;
    hint.words[2] = sets;
    hint.chunkValue = chunkValue;

    if (version >= 102) {
        const bool software = options_.softwareAnimation.IsTrue();
        // Hardware skinning needs 1 to 4 weights per vertex, a bone count within the limit, a
        // display that supports it and no request for software animation. Those members must be
        // set before the geometry is read. The flag is only switched on here, so it stays on for
        // later chunks.
        if (maxWeightsPerVertex_ >= 1 && maxWeightsPerVertex_ <= 4 && skinBoneCount_ <= boneLimit_ &&
            displaySkinning_ && !software)
            hardwareSkinning_ = true;
        // A chunk without weights gets no skinning flags, even when the mesh as a whole is skinned
        // in hardware.
        if (weights != 0) {
            hint.flags |= StandardChunkHint::kSkinned;
            if (hardwareSkinning_) {
                hint.words[0] = 4;
                hint.words[1] = boneLimit_;
                if (options_.hardwareAnimationFloatPrecision.IsTrue()) hint.flags |= StandardChunkHint::kFloatWeights;
            } else {
                hint.flags |= StandardChunkHint::kSoftwareSkinning;
            }
        }
    }

    // One name is added per call, empty below version 200, so the list matches the chunk indices
    // only if chunks are read in index order.
    chunkBoneNames_.push_back(boneName);

    Material* material = GetMaterial(index);
    GeometryChunk* chunk =
        material ? material->CreateGeometryChunk(vertexCount, faceCount, indexCount, faceNormalCount, primitive, hint) : nullptr;
    if (!chunk) return RES_FILE_FORMAT_ERROR;
    // The chunk is registered before its arrays are filled, so it remains set at this index if a
    // later block fails.
    SetChunk(index, chunk);

    if (vertexCount) {
        GeometryChunk::ItemArray positions = chunk->GetItemArray(1);
        GeometryChunk::ItemArray colours = chunk->GetItemArray(2);
        // Each texture set has its own item array, numbered upwards from 15.
        std::vector<GeometryChunk::ItemArray> texSets(sets);
        for (uint32_t s = 0; s < sets; ++s) texSets[s] = chunk->GetItemArray(15 + s);

        if (hardwareSkinning_ && weights > 0 && !StartSkinBlend(*chunk, hint, vertexCount)) return RES_FAIL_CHUNK_CREATE;
        if (!positions) return RES_FAIL_CHUNK_CREATE;

        // The vertex block goes through a zero-filled buffer, so a block too short to be
        // copied leaves zero vertices.
        std::vector<uint8_t> records(size_t{vertexCount} * recordSize, 0);
        // The result is deliberately not tested: the zeroed buffer is spread either way.
        ReadBlock(file, records.data(), records.size());
        Spread(positions, records.data(), recordSize, 12, vertexCount);
        // Every vertex starts with the default colour; versions 104 to 199 may replace it with
        // stored colours further down.
        if (colours) {
            for (uint32_t v = 0; v < vertexCount; ++v) std::memcpy(colours.data + size_t{v} * colours.stride, &defaultColour, 4);
        }
        for (uint32_t s = 0; s < sets; ++s) {
            // Within a record the position takes bytes 0 to 11 and set s starts at 12 + 8 * s, so
            // set 1 starts at byte 20.
            if (texSets[s]) Spread(texSets[s], records.data() + 12 + 8 * s, recordSize, 8, vertexCount);
        }
    }

    if (indexCount) {
        std::vector<uint16_t>* indices = chunk->GetIndexArray();
        if (!indices || indices->size() < indexCount) return RES_FAIL_CHUNK_CREATE;
        // Indices are checked only if the block was copied. With 100 vertices the highest valid
        // index is 99, and 100 is a format error.
        if (ReadBlock(file, indices->data(), uint64_t{indexCount} * 2)) {
            for (uint32_t i = 0; i < indexCount; ++i) {
                if ((*indices)[i] >= vertexCount) return RES_FILE_FORMAT_ERROR;
            }
        }
    }

    if (vertexCount) {
        std::vector<uint8_t> block(size_t{vertexCount} * 12);
        // The block is read whether or not the chunk has a normal array, so that the data after it
        // is still found at the right place.
        if (ReadBlock(file, block.data(), block.size())) {
            if (GeometryChunk::ItemArray normals = chunk->GetItemArray(4)) Spread(normals, block.data(), 12, 12, vertexCount);
        }
        if (version >= 104 && version <= 199) {
            std::vector<uint32_t> packed(vertexCount);
            if (ReadBlock(file, packed.data(), uint64_t{vertexCount} * 4)) {
                if (GeometryChunk::ItemArray colours = chunk->GetItemArray(2)) {
                    // Conversion happens in place before the colours are spread; without a display
                    // they are stored as the file has them.
                    if (display) display->ConvertColorArray(packed.data(), vertexCount);
                    Spread(colours, reinterpret_cast<const uint8_t*>(packed.data()), 4, 4, vertexCount);
                }
            }
        }
    }

    if (faceNormalCount) {
        std::vector<Vector3>* faceNormals = chunk->GetFaceNormalArray();
        // The array must already hold enough elements, because the block is read straight into its
        // memory.
        if (!faceNormals || faceNormals->size() < faceNormalCount) return RES_FAIL_CHUNK_CREATE;
        ReadBlock(file, faceNormals->data(), uint64_t{faceNormalCount} * 12);
    }

    // Files below version 201 have no such field and leave it 0, so this block is skipped for
    // them.
    if ((extraStreams & 1) && vertexCount) {
        std::vector<uint8_t> block(size_t{vertexCount} * 12);
        if (ReadBlock(file, block.data(), block.size())) {
            if (GeometryChunk::ItemArray extra = chunk->GetItemArray(27)) Spread(extra, block.data(), 12, 12, vertexCount);
        }
    }

    // Moving to the declared end skips data not consumed above, so the next chunk is found even if
    // this one holds more than was read.
    file.Seek(std::max<int64_t>(0, chunkEnd), 0);
    return RES_OK;
}

// Collects one MATL chunk into a record and hands it to MakeChunkMaterial only once the whole
// chunk has parsed, so a format error creates no material.
int32_t KorvalIndexedMeshDefinition::ReadMaterial(MaterialManager* materials, Resource* resource, MemoryFile& file,
                                                  uint32_t index) {
    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "MATL")) return RES_FILE_FORMAT_ERROR;
    U32(file);
    const uint32_t version = U32(file);
    if (version != 102 && version != 103) return RES_FILE_VERSION_ERROR;

    MeshMaterialRecord record;
    std::string stored;
    if (!ReadPaddedString(file, stored)) return RES_FILE_FORMAT_ERROR;
    char separator = '\\';
    const std::string resourceName = resource ? resource->GetName() : std::string();
    const std::string folder = FolderOf(resourceName, separator);
    // The owner, the resource's folder and the stored name are joined with asterisks, as in
    // "owner*folder*wood". Undecorated in the writer takes the part after the second asterisk.
    record.name = (resource ? resource->GetOwnerName() : std::string()) + "*" + folder + "*" + stored;

    // A property is two padded strings of at least four bytes each.
    const uint32_t propertyCount = U32(file);
    if (!Fits(file, propertyCount, 8)) return RES_FILE_FORMAT_ERROR;
    record.properties.reserve(propertyCount);
    for (uint32_t i = 0; i < propertyCount; ++i) {
        std::string key, value;
        if (!ReadPaddedString(file, key) || !ReadPaddedString(file, value)) return RES_FILE_FORMAT_ERROR;
        record.properties.emplace_back(std::move(key), std::move(value));
    }
    record.flag = U32(file) != 0;
    record.value = F32(file);
    for (auto& colour : record.display.colours) {
        colour[0] = F32(file);
        colour[1] = F32(file);
        colour[2] = F32(file);
    }
    record.display.power = F32(file);
    // Undoes the doubling done by WriteMaterialChunk: 0.4 is stored as 0.8 and halved back to 0.4.
    for (float& member : record.display.colours[3]) member *= 0.5f;
    // Version 102 ignores the third colour and the power it has just read, setting them to 0 and
    // 10. Version 103 keeps both but raises a power below 10 to 10, so 4 becomes 10 and 25 stays.
    if (version == 102) {
        for (float& member : record.display.colours[2]) member = 0.0f;
        record.display.power = 10.0f;
    } else if (record.display.power < 10.0f) {
        record.display.power = 10.0f;
    }

    // A texture entry is a slot, a padded string and a value: at least twelve bytes.
    const uint32_t textureCount = U32(file);
    if (!Fits(file, textureCount, 12)) return RES_FILE_FORMAT_ERROR;
    record.textures.reserve(textureCount);
    for (uint32_t i = 0; i < textureCount; ++i) {
        MeshTextureEntry entry;
        entry.slot = U32(file);
        std::string name;
        if (!ReadPaddedString(file, name)) return RES_FILE_FORMAT_ERROR;
        entry.value = F32(file);
        const std::string fileName = FileNameOf(name);
        // The folder comes from the mesh resource, not from the stored texture name; with no
        // folder the file name stands alone.
        entry.name = folder.empty() ? fileName : folder + separator + fileName;
        record.textures.push_back(std::move(entry));
    }
    return MakeChunkMaterial(materials, resource, record, index);
}

int32_t KorvalIndexedMeshDefinition::ReadFaceNeighbours(MemoryFile& file, uint32_t index) {
    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "NINF")) return RES_FILE_FORMAT_ERROR;
    U32(file);
    if (U32(file) != 100) return RES_FILE_VERSION_ERROR;
    GeometryChunk* chunk = GetChunk(index);
    if (!chunk) return RES_FILE_FORMAT_ERROR;
    // The number of records is not in NINF and comes from the chunk, so the geometry for this
    // index must have been read before.
    const uint32_t faces = chunk->GetFaceCount();
    // If the file is too short for all faces, the chunk is left without new neighbours and the
    // call still succeeds.
    if (faces && Fits(file, faces, 12)) {
        std::vector<GeometryChunk::FaceNeighbors> neighbours(faces);
        ReadBlock(file, neighbours.data(), uint64_t{faces} * 12);
        chunk->SetFaceNeighborArray(std::move(neighbours));
    }
    return RES_OK;
}

// Attachment points are optional: the end of the file or another tag counts as success and leaves
// points_ as it was.
int32_t KorvalIndexedMeshDefinition::ReadPoints(MemoryFile& file) {
    char tag[4];
    if (!Tag(file, tag)) return RES_OK;
    if (!TagIs(tag, "ATCH")) {
        StepBack(file, 4);
        return RES_OK;
    }
    U32(file);
    if (U32(file) != 100) return RES_FILE_VERSION_ERROR;
    // A point is a padded string, a matrix and a vector: at least 52 bytes.
    const uint32_t count = U32(file);
    if (!Fits(file, count, 52)) return RES_FILE_FORMAT_ERROR;
    // Points are gathered in a local list and moved over at the end, so a bad record halfway
    // through leaves the old points in place.
    std::vector<PointRecord> points(count);
    for (PointRecord& point : points) {
        if (!ReadPaddedString(file, point.name)) return RES_FILE_FORMAT_ERROR;
        point.orientation = Mat3(file);
        point.position = Vec3(file);
    }
    points_ = std::move(points);
    return RES_OK;
}

// Accepts either of two skeleton forms: INFL, a flat list of bones with their weights, or SKEL, a
// tree of nested BONE chunks. Any other tag is put back and counts as no skeleton.
int32_t KorvalIndexedMeshDefinition::ReadSkeleton(MemoryFile& file) {
    char tag[4];
    if (!Tag(file, tag)) return RES_OK;
    if (TagIs(tag, "INFL")) {
        const uint32_t size = U32(file);
        const int64_t chunkEnd = file.Tell() + int64_t{size};
        if (U32(file) != 100) {
            StepBack(file, 4);
            return RES_OK;
        }
        // A definition is at least two padded strings, a vector, a matrix and a group count.
        const uint32_t boneCount = U32(file);
        // The minimum is 4 + 4 for the strings, 12 for the vector, 36 for the matrix and 4 for the
        // count, 60 bytes in all.
        if (!Fits(file, boneCount, 60)) return RES_FILE_FORMAT_ERROR;
        // Definitions are appended to those already held. If a later bone fails, the ones read
        // before it stay in the list.
        influences_.reserve(influences_.size() + boneCount);
        for (uint32_t b = 0; b < boneCount; ++b) {
            InfluenceDefinition def;
            if (!ReadPaddedString(file, def.name) || !ReadPaddedString(file, def.parentName)) return RES_FILE_FORMAT_ERROR;
            def.position = Vec3(file);
            def.orientation = Mat3(file);
            const uint32_t groupCount = U32(file);
            if (!Fits(file, groupCount, 8)) return RES_FILE_FORMAT_ERROR;
            for (uint32_t g = 0; g < groupCount; ++g) {
                InfluenceGroup group;
                group.chunk = U32(file);
                const uint32_t records = U32(file);
                if (!Fits(file, records, sizeof(InfluenceRecord))) return RES_FILE_FORMAT_ERROR;
                if (records == 0) continue;  // an empty group is dropped
                group.records.resize(records);
                ReadBlock(file, group.records.data(), uint64_t{records} * sizeof(InfluenceRecord));
                def.groups.push_back(std::move(group));
            }
            influences_.push_back(std::move(def));
        }
        // The records must end exactly where the declared size says, so both missing and surplus
        // bytes are rejected.
        return file.Tell() == chunkEnd ? RES_OK : RES_FILE_FORMAT_ERROR;
    }
    if (TagIs(tag, "SKEL")) {
        U32(file);
        if (U32(file) != 100) {
            StepBack(file, 4);
            return RES_OK;
        }
        // A null parent makes the first BONE the skeleton root.
        return ReadBone(nullptr, file);
    }
    StepBack(file, 4);
    return RES_OK;
}

// Reads one bone and then its children by recursion, each nested BONE following directly after the
// parent's child count.
int32_t KorvalIndexedMeshDefinition::ReadBone(ParticleBone* parent, MemoryFile& file, uint32_t depth) {
    if (depth >= kMaxBoneDepth) return RES_FILE_FORMAT_ERROR;
    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "BONE")) return RES_FILE_FORMAT_ERROR;
    U32(file);
    const uint32_t version = U32(file);
    if (version != 1 && version != 20 && version != 50 && version != 100 && version != 102) return RES_FILE_VERSION_ERROR;
    std::string name;
    if (!ReadPaddedString(file, name)) return RES_FILE_FORMAT_ERROR;
    const Vector3 position = Vec3(file);
    const Quaternion orientation = Quat(file);
    // A child BONE is at least a header, a name, a vector, a quaternion and a count.
    const uint32_t children = U32(file);
    // The 48 bytes are 12 of header, 4 of name, 12 of vector, 16 of quaternion and 4 of count.
    if (!Fits(file, children, 48)) return RES_FILE_FORMAT_ERROR;

    auto bone = std::make_unique<ParticleBone>(name);
    bone->SetPosition(position);
    bone->SetOrientation(orientation);
    bone->SetVisibleBoundingBox(true);
    bone->SetLocalVolume(AxisAlignedBox{{-0.01f, -0.01f, -0.01f}, {0.01f, 0.01f, 0.01f}});
    // The raw pointer is taken before ownership moves to the parent or the root, as the unique_ptr
    // is empty afterwards and the children still need their parent.
    ParticleBone* self = bone.get();
    if (parent) parent->AddChild(std::move(bone));
    else skeletonRoot_ = std::move(bone);
    for (uint32_t c = 0; c < children; ++c) {
        // Any nonzero result stops the walk at once, and the bones attached so far remain in the
        // tree.
        if (int32_t r = ReadBone(self, file, depth + 1)) return r;
    }
    return RES_OK;
}

} // namespace Vex
