// Reading a LODM file into a level-of-detail definition.
#include <algorithm>
#include <cstring>

#include "media/mesh/lod_mesh_definition.h"
#include "media/mesh/mesh_file_reads.h"
#include "media/mesh/skin_blend_start.h"
#include "vex/assets/resource.h"
#include "vex/assets/resource_database.h"
#include "vex/base/ascii.h"
#include "vex/gfx/display.h"
#include "vex/gfx/material.h"
#include "vex/gfx/material_manager.h"
#include "vex/gfx/one_texture_material.h"

namespace Vex {

using namespace MeshReads;

namespace {

// Upper limit for the bone count of a BONT chunk, checked before any per-bone array is sized.
constexpr uint32_t kMaxBones = 1u << 16;

// Translates the low five bits of a GEOM chunk's flags into the engine's primitive number. The
// code is zero or a single bit; a combination such as 3, or the unused bits' values, gives -1,
// which makes the geometry reader refuse the chunk.
int32_t EnginePrimitive(uint32_t code) {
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

// True when the next four bytes are the tag (nothing is consumed).
bool NextIs(MemoryFile& file, const char* tag) {
    // The length is tested first, so the comparison does not look past the data when fewer than
    // four bytes are left.
    return MeshFileSupport::BytesLeft(file) >= 4 && TagIs(reinterpret_cast<const char*>(file.Data() + file.Tell()), tag);
}

// Reads tag, size and version; the chunk's end in `end`. 0, RES_FILE_FORMAT_ERROR for a
// wrong tag, RES_FILE_VERSION_ERROR when the version is not `version`.
int32_t Header(MemoryFile& file, const char* want, uint32_t version, int64_t& end) {
    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, want)) return RES_FILE_FORMAT_ERROR;
    const uint32_t size = U32(file);
    // The size counts from just behind the size field and so includes the version. With the size
    // field ending at offset 20 and a size of 100, the version occupies 20 to 23 and the chunk
    // ends at 120. The sum is 64-bit, so a size near the 32-bit limit does not wrap to a small
    // offset.
    end = file.Tell() + int64_t{size};
    if (U32(file) != version) return RES_FILE_VERSION_ERROR;
    return RES_OK;
}

} // namespace

KorvalIndexedMeshLODDefinition::KorvalIndexedMeshLODDefinition(const MeshLoadOptions& options)
    : KorvalIndexedMeshDefinition(options) {}

KorvalIndexedMeshLODDefinition::~KorvalIndexedMeshLODDefinition() {
    boneWeights_.clear();
    levels_.reset();
    entries_.reset();
}

int32_t KorvalIndexedMeshLODDefinition::ReadIndexedMesh(Display* display, MaterialManager* materials, Resource* resource,
                                                        const std::string& name, uint32_t defaultColour) {
    return ReadLODMesh(display, materials, resource, name, defaultColour);
}

int32_t KorvalIndexedMeshLODDefinition::ReadLODMesh(Display* display, MaterialManager* materials, Resource* resource,
                                                    const std::string& name, uint32_t defaultColour) {
    std::string opened;
    // LoadFileData fills fileData_ and reports in opened the path it used; the parser later takes
    // path_ from that, not from the requested name.
    if (int32_t r = LoadFileData(resource, name, opened)) return r;
    return ReadLODMeshData(display, materials, resource, opened, defaultColour);
}

// Parses the form strictly in order: INFO, MATT, the optional BONT, RBOT and ATCH, then one MESH
// per level. Later chunks need the earlier ones: INFO gives the level count and the entries, MATT
// the materials that the parts refer to by index, and BONT the number of bones in each weight
// block. Skeleton, skinning, bounds and the current chunk set are derived only once the whole form
// has been read.
int32_t KorvalIndexedMeshLODDefinition::ReadLODMeshData(Display* display, MaterialManager* materials,
                                                        Resource* resource, const std::string& path,
                                                        uint32_t defaultColour) {
    // Set before the levels are read, because each one uses it to choose between hardware and
    // software skinning. Without a display the answer is no.
    displaySkinning_ = display && display->GetCapability(26);
    MemoryFile& file = fileData_;
    file.Seek(0, 0);

    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "QOFR")) return RES_FILE_FORMAT_ERROR;
    const uint32_t size = U32(file);
    // The form's size includes the LODM tag that follows. The end is compared with the read
    // position after the last level, so leftover bytes fail the load.
    const int64_t formEnd = file.Tell() + int64_t{size};
    if (!Tag(file, tag) || !TagIs(tag, "LODM")) return RES_FILE_FORMAT_ERROR;

    if (int32_t r = ReadInfo(file)) return r;
    if (int32_t r = ReadMaterialTableChunk(materials, resource, file)) return r;
    if (NextIs(file, "BONT")) {
        if (int32_t r = ReadBoneTableChunk(file)) return r;
    }
    if (NextIs(file, "RBOT")) {
        if (int32_t r = ReadBoneTreeChunk(file)) return r;
    }
    if (NextIs(file, "ATCH")) {
        if (int32_t r = ReadPoints(file)) return r;
    }

    // A MESH takes far more than 16 bytes, so no level count beyond that is believed.
    if (!Fits(file, levelCount_, 16)) return RES_FILE_FORMAT_ERROR;
    levels_ = std::make_shared<std::vector<LODLevel>>();
    levels_->reserve(levelCount_);
    for (uint32_t i = 0; i < levelCount_; ++i) {
        // The record must exist before its chunk is read, since the level readers fill it in place
        // by index.
        levels_->emplace_back();
        if (int32_t r = ReadLevelChunk(display, file, i, defaultColour)) return r;
    }
    // A file with named levels only is refused: bounds, oriented box and current set are all taken
    // from a distance level.
    if (distances_.empty()) return RES_FILE_FORMAT_ERROR;
    for (LODLevel& level : *levels_) {
        // The totals are summed after reading, when empty chunks have already been dropped, so
        // they cover just the chunks that remain.
        level.vertexTotal = level.faceTotal = 0;
        for (uint32_t c = 0; c < level.chunkCount; ++c) {
            level.vertexTotal += level.chunks->At(c)->GetVertexCount();
            level.faceTotal += level.chunks->At(c)->GetFaceCount();
        }
    }
    if (file.Tell() != formEnd) return RES_FILE_FORMAT_ERROR;

    path_ = FileNameOf(path);
    BuildSkeleton();
    if (int32_t r = PrepareSkinning()) return r;
    ComputeLevelBounds();
    ComputeLevelOrientedBox();
    ApplyAttachmentCulling();
    // Comes after all levels are read because it replaces the file's material table, which the
    // level parts index, with the materials of one level.
    MakeLastDistanceLevelCurrent();
    fileData_.Close();
    return RES_OK;
}

int32_t KorvalIndexedMeshLODDefinition::ReadInfo(MemoryFile& file) {
    int64_t end = 0;
    if (int32_t r = Header(file, "INFO", 100, end)) return r;
    position_ = Vec3(file);
    orientation_ = Quat(file);
    levelCount_ = U32(file);
    calcPoint_ = U32(file);
    offset_ = F32(file);
    multiplier_ = F32(file);
    animationCutOff_ = F32(file);
    renderCutOff_ = F32(file);
    attachmentCutOff_ = F32(file);
    const uint32_t count = U32(file);
    // An entry is a level, a padded string and a flag byte: at least eight bytes.
    if (!Fits(file, count, 8)) return RES_FILE_FORMAT_ERROR;
    entries_ = std::make_shared<std::vector<LODEntry>>();
    entries_->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        LODEntry entry;
        entry.level = U32(file);
        if (!ReadPaddedString(file, entry.name)) return RES_FILE_FORMAT_ERROR;
        uint8_t animated = 0;
        ReadBlock(file, &animated, 1);
        entry.animated = animated != 0;
        entries_->push_back(std::move(entry));
    }
    // Comparing the position with the chunk's end catches a count that disagrees with the size: an
    // entry count one too low stops short of the end and fails here. The other chunk readers that
    // return this comparison rely on it in the same way.
    return file.Tell() == end ? RES_OK : RES_FILE_FORMAT_ERROR;
}

int32_t KorvalIndexedMeshLODDefinition::ReadMaterialTableChunk(MaterialManager* materials, Resource* resource,
                                                               MemoryFile& file) {
    int64_t end = 0;
    if (int32_t r = Header(file, "MATT", 100, end)) return r;
    const uint32_t count = U32(file);
    // A MATL takes more than 16 bytes.
    if (!Fits(file, count, 16)) return RES_FILE_FORMAT_ERROR;
    // The table has to start empty, because a part's material number is used directly as an index
    // into materials_.
    ClearArrays();
    levelFailedTextures_.clear();
    materials_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (int32_t r = ReadMaterialChunk(materials, resource, file)) return r;
    }
    return file.Tell() == end ? RES_OK : RES_FILE_FORMAT_ERROR;
}

// Reads the complete record first, then obtains the material and applies the settings to it. A
// malformed string or count is thus found before any material has been loaded.
int32_t KorvalIndexedMeshLODDefinition::ReadMaterialChunk(MaterialManager* materials, Resource* resource,
                                                          MemoryFile& file) {
    int64_t end = 0;
    if (int32_t r = Header(file, "MATL", 103, end)) return r;
    MaterialSource source;
    if (!ReadPaddedString(file, source.name)) return RES_FILE_FORMAT_ERROR;
    char separator = '\\';
    const std::string resourceName = resource ? resource->GetName() : std::string();
    const std::string folder = FolderOf(resourceName, separator);
    // The manager is asked for owner, folder and name joined by asterisks: owner "pack", folder
    // "trains" and name "steel" give "pack*trains*steel".
    const std::string decorated = (resource ? resource->GetOwnerName() : std::string()) + "*" + folder + "*" + source.name;

    const uint32_t propertyCount = U32(file);
    // A property is two padded strings, which together take at least eight bytes.
    if (!Fits(file, propertyCount, 8)) return RES_FILE_FORMAT_ERROR;
    std::vector<std::pair<std::string, std::string>> properties;
    properties.reserve(propertyCount);
    for (uint32_t i = 0; i < propertyCount; ++i) {
        std::string key, value;
        if (!ReadPaddedString(file, key) || !ReadPaddedString(file, value)) return RES_FILE_FORMAT_ERROR;
        properties.emplace_back(std::move(key), std::move(value));
    }
    const bool flag = U32(file) != 0;
    const float value = F32(file);
    DisplayMaterial display;
    for (auto& colour : display.colours) {
        colour[0] = F32(file);
        colour[1] = F32(file);
        colour[2] = F32(file);
    }
    display.power = F32(file);
    // Every member of the fourth colour is halved on loading: 0.8 in the file becomes 0.4 in the
    // material.
    for (float& member : display.colours[3]) member *= 0.5f;
    const uint32_t textureCount = U32(file);
    // Slot, padded name and weight take at least four bytes each.
    if (!Fits(file, textureCount, 12)) return RES_FILE_FORMAT_ERROR;
    source.textures.reserve(textureCount);
    for (uint32_t i = 0; i < textureCount; ++i) {
        Material::TextureDefinition texture;
        texture.slot = U32(file);
        if (!ReadPaddedString(file, texture.name)) return RES_FILE_FORMAT_ERROR;
        texture.weight = F32(file);
        source.textures.push_back(std::move(texture));
    }

    Material* material = nullptr;
    if (materials) {
        const int32_t answer = materials->Load(decorated, material);
        // An answer of success without a material is treated as a failure too, and reported as an
        // unknown material; only kLoadFailed is reported as unsupported.
        if (answer != MaterialManager::kLoadOk || !material)
            return answer == MaterialManager::kLoadFailed ? RES_UNSUPPORTED_MATERIAL : RES_UNKNOWN_MATERIAL;
    } else {
        // Without a manager each record still yields a material, so the table keeps one slot per
        // record and the indices in the parts stay right. If the decorated name cannot be split,
        // it is used whole.
        std::string base, kind;
        if (!MaterialManager::SplitDecoratedMaterialName(decorated, base, kind)) base = decorated;
        material = new NullMaterial(base);
        material->SetCreationType(base);
    }
    materials_.push_back(material);  // the reference the load gave
    material->SetDisplayMaterialProperties(display);
    // Replaces bit 0 and keeps the other flags: 0xA with the flag set becomes 0xB.
    material->SetFlags((material->GetFlags() & ~1u) | (flag ? 1u : 0u));
    material->SetValue(value);
    // Texture names are taken relative to the resource: the file-name part in its folder.
    ResourceDatabase* database = resource ? resource->GetDatabase() : nullptr;
    for (const Material::TextureDefinition& texture : source.textures) {
        // The folder stored in the file is discarded. With the resource in "trains" and a
        // backslash as separator, "art\steel.tga" is looked for as "trains\steel.tga".
        const std::string fileName = FileNameOf(texture.name);
        const std::string name = folder.empty() ? fileName : folder + separator + fileName;
        // A texture that cannot be set does not fail the load; it is kept for the mesh checks.
        // A material that takes missing textures as optional (flag bit 3) accepts the answer 2.
        const int32_t answer = material->SetTexture(texture.slot, database, name, texture.weight);
        if (answer != 0 && !(answer == 2 && (material->GetFlags() & 8u)))
            levelFailedTextures_.push_back({texture.slot, name, texture.weight});
    }
    for (const auto& [key, text] : properties) material->AddProperty(key, text);
    // Moved only now because the texture loop above still reads source.textures. The record keeps
    // the texture names as the file had them.
    materialSources_[material] = std::move(source);
    return file.Tell() == end ? RES_OK : RES_FILE_FORMAT_ERROR;
}

int32_t KorvalIndexedMeshLODDefinition::ReadBoneTableChunk(MemoryFile& file) {
    int64_t end = 0;
    if (int32_t r = Header(file, "BONT", 100, end)) return r;
    // A bone is two padded strings and twelve floats: at least 56 bytes.
    const uint32_t count = U32(file);
    if (count > kMaxBones || !Fits(file, count, 56)) return RES_FILE_FORMAT_ERROR;
    // Both arrays get one slot per bone in file order, so index b means the same bone in each. The
    // weight reader and PrepareSkinning depend on that.
    influences_.assign(count, InfluenceDefinition{});
    boneWeights_.assign(count, {});
    for (InfluenceDefinition& bone : influences_) {
        if (!ReadPaddedString(file, bone.name) || !ReadPaddedString(file, bone.parentName)) return RES_FILE_FORMAT_ERROR;
        bone.position = Vec3(file);
        bone.orientation = Mat3(file);
    }
    return file.Tell() == end ? RES_OK : RES_FILE_FORMAT_ERROR;
}

// Builds a bone tree in one pass. The first bone without a parent becomes the root and later ones
// without a parent become its children. A bone that names a parent goes under it if it has been
// read already, otherwise directly under the root: after "hips" as root, a bone with the parent
// "nowhere" becomes a child of "hips".
int32_t KorvalIndexedMeshLODDefinition::ReadBoneTreeChunk(MemoryFile& file) {
    int64_t end = 0;
    if (int32_t r = Header(file, "RBOT", 100, end)) return r;
    const uint32_t count = U32(file);
    if (!Fits(file, count, 56)) return RES_FILE_FORMAT_ERROR;
    std::unique_ptr<ParticleBone> root;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name, parent;
        if (!ReadPaddedString(file, name) || !ReadPaddedString(file, parent)) return RES_FILE_FORMAT_ERROR;
        const Vector3 position = Vec3(file);
        const Matrix3 rotation = Mat3(file);
        Quaternion q;
        q.Set(rotation);
        auto bone = std::make_unique<ParticleBone>(name);
        bone->SetPosition(position);
        bone->SetOrientation(q);
        bone->SetFrame(position, q);
        // Gives the bone a small box of its own, 0.02 along each side and centred on it.
        bone->SetLocalVolume(AxisAlignedBox{{-0.01f, -0.01f, -0.01f}, {0.01f, 0.01f, 0.01f}});
        if (parent.empty()) {
            if (!root) root = std::move(bone);
            else root->AddChild(std::move(bone));
            continue;
        }
        // A bone that names a parent cannot come first, since there is no root yet to attach it
        // to.
        if (!root) return RES_FILE_FORMAT_ERROR;
        Particle* under = root->FindByName(parent);
        (under ? under : root.get())->AddChild(std::move(bone));
    }
    if (file.Tell() != end) return RES_FILE_FORMAT_ERROR;
    // The member is replaced only after the chunk's end has been verified; a tree without bones
    // leaves it as it was.
    if (root) skeletonRoot_ = std::move(root);
    return RES_OK;
}

// A level without a distance can be reached only by its number, so ReadLevelChunk demands at least
// one entry that refers to it.
bool KorvalIndexedMeshLODDefinition::HasEntryFor(uint32_t level) const {
    if (!entries_) return false;
    for (const LODEntry& entry : *entries_) {
        if (entry.level == level) return true;
    }
    return false;
}

int32_t KorvalIndexedMeshLODDefinition::ReadLevelChunk(Display* display, MemoryFile& file, uint32_t index,
                                                       uint32_t defaultColour) {
    int64_t end = 0;
    if (int32_t r = Header(file, "MESH", 100, end)) return r;
    LODLevel& level = (*levels_)[index];
    level.chunkCount = U32(file);
    // These two members are overwritten by each MESH. What has to last per level is the decision
    // below, stored in the level's record.
    maxWeightsPerVertex_ = U32(file);
    skinBoneCount_ = U32(file);
    // With a weight limit of 4 and a bone limit of 25, for example, a level with 4 weights and 20
    // bones qualifies, and one with 30 bones does not. A level with 0 weights never counts as
    // hardware skinned.
    level.hardwareSkinned = maxWeightsPerVertex_ != 0 && maxWeightsPerVertex_ <= weightLimit_ &&
                            skinBoneCount_ <= boneLimit_ && displaySkinning_ && !options_.softwareAnimation.IsTrue();
    const float distance = F32(file);
    if (distance != -1.0f) {
        // Distances may repeat but must not fall, so the levels stay ordered from near to far.
        if (!distances_.empty() && distance < distances_.back()) return RES_FILE_FORMAT_ERROR;
        distances_.push_back(distance);
        // Distance levels must come before all named ones. For the distances 0, -1, 50 the third
        // level makes the list 2 long where 3 is required, and the file is refused. Because of
        // this rule, the number of distances minus one is the index of the last distance level.
        if (distances_.size() != size_t{index} + 1) return RES_FILE_FORMAT_ERROR;
    } else if (!HasEntryFor(index)) {
        return RES_FILE_FORMAT_ERROR;
    }

    // An LCHK takes more than 16 bytes.
    if (!Fits(file, level.chunkCount, 16)) return RES_FILE_FORMAT_ERROR;
    level.chunks = RefPtr<ChunkArray>::Adopting(new ChunkArray());
    level.materials = RefPtr<MaterialArray>::Adopting(new MaterialArray());
    if (NextIs(file, "LODB")) {
        if (int32_t r = ReadLevelWeightsChunk(file, index)) return r;
    }
    // The index advances only past a chunk that is kept. With three parts of which the second is
    // empty, the count drops to 2 and the third part is read into position 1.
    for (uint32_t j = 0; j < level.chunkCount;) {
        if (int32_t r = ReadLevelPartChunk(display, file, index, j, defaultColour)) return r;
        GeometryChunk* chunk = level.chunks->At(j);
        if (!chunk || chunk->GetVertexCount() == 0 || chunk->GetFaceCount() == 0 || chunk->GetIndexCount() == 0) {
            // Chunks, materials and bone names run in parallel, so the last element of each has to
            // go; otherwise later chunks would be paired with the wrong material or bone.
            level.chunks->RemoveLast();
            level.materials->RemoveLast();
            if (!level.chunkBoneNames.empty()) level.chunkBoneNames.pop_back();
            --level.chunkCount;
        } else {
            ++j;
        }
    }
    return file.Tell() == end ? RES_OK : RES_FILE_FORMAT_ERROR;
}

// Appends one block to every bone's list, so that boneWeights_[bone][n] comes from the n-th LODB
// chunk read.
int32_t KorvalIndexedMeshLODDefinition::ReadLevelWeightsChunk(MemoryFile& file, uint32_t level) {
    (void)level;  // blocks are matched to levels by the order they are read in
    int64_t end = 0;
    if (int32_t r = Header(file, "LODB", 100, end)) return r;
    for (std::vector<LODBoneWeights>& perLevel : boneWeights_) {
        LODBoneWeights weights;
        const uint32_t count = U32(file);
        if (!Fits(file, count, 8)) return RES_FILE_FORMAT_ERROR;
        weights.reserve(count);
        for (uint32_t k = 0; k < count; ++k) {
            InfluenceGroup group;
            group.chunk = U32(file);
            const uint32_t vertices = U32(file);
            // The vertex count is checked against the remaining data before the records are sized
            // by it.
            if (!Fits(file, vertices, sizeof(InfluenceRecord))) return RES_FILE_FORMAT_ERROR;
            group.records.resize(vertices);
            // The records are copied as raw bytes, so the memory layout of InfluenceRecord has to
            // stay the same as the file's.
            ReadBlock(file, group.records.data(), uint64_t{vertices} * sizeof(InfluenceRecord));
            if (vertices) weights.push_back(std::move(group));  // empty chunk weights are dropped
        }
        // Appended even when all its groups were empty, because the position in the list is what
        // ties a block to its level.
        perLevel.push_back(std::move(weights));
    }
    return file.Tell() == end ? RES_OK : RES_FILE_FORMAT_ERROR;
}

int32_t KorvalIndexedMeshLODDefinition::ReadLevelPartChunk(Display* display, MemoryFile& file, uint32_t index,
                                                           uint32_t position, uint32_t defaultColour) {
    int64_t end = 0;
    if (int32_t r = Header(file, "LCHK", 100, end)) return r;
    LODLevel& level = (*levels_)[index];
    U32(file);  // the writer's chunk index; the order of the chunks is what counts
    const uint32_t material = U32(file);
    if (material >= materials_.size()) return RES_FILE_FORMAT_ERROR;
    // Must precede the geometry, whose reader takes the material at this position to create the
    // chunk.
    level.materials->Append(materials_[material]);
    if (int32_t r = ReadLevelGeometryChunk(display, file, index, position, defaultColour)) return r;
    // Bytes left before the part's end have to be a neighbour chunk, the only optional piece here;
    // anything else fails on its tag.
    if (file.Tell() < end) {
        if (int32_t r = ReadNeighbourChunk(file, level.chunks->At(position))) return r;
    }
    return file.Tell() == end ? RES_OK : RES_FILE_FORMAT_ERROR;
}

// Reads the counts, creates a chunk through the material, then fills its arrays in file order:
// vertex records, indices, normals, face normals and an optional third block. Which vertex items
// exist is up to the created chunk; positions are required, while the others are filled if
// present.
int32_t KorvalIndexedMeshLODDefinition::ReadLevelGeometryChunk(Display* display, MemoryFile& file, uint32_t index,
                                                               uint32_t position, uint32_t defaultColour) {
    (void)display;
    char tag[4];
    if (!Tag(file, tag) || !TagIs(tag, "GEOM")) return RES_FILE_FORMAT_ERROR;
    const uint32_t size = U32(file);
    const int64_t end = file.Tell() + int64_t{size};
    // Read by hand because a range of versions is accepted here, where Header takes exactly one.
    // The fields depend on it: weights from 102, the bone name from 103 and the extra word from
    // 201. An older chunk gets 0 or an empty name instead.
    const uint32_t version = U32(file);
    if (version < 101 || version > 201) return RES_FILE_VERSION_ERROR;
    LODLevel& level = (*levels_)[index];

    StandardChunkHint hint(options_.dynamicVertex.set ? options_.dynamicVertex.value : 2,
                           options_.dynamicIndex.set ? options_.dynamicIndex.value : 2);
    if (options_.softwareLighting.IsTrue()) hint.flags |= StandardChunkHint::kSoftwareLighting;
    // The LODM vertex record carries one texture set.
    hint.words[2] = 1;

    const uint32_t flags = U32(file);
    const uint32_t extra = version >= 201 ? U32(file) : 0;
    hint.chunkValue = F32(file);
    const uint32_t vertexCount = U32(file);
    const uint32_t faceCount = U32(file);
    const uint32_t indexCount = U32(file);
    const uint32_t faceNormalCount = U32(file);
    const uint32_t weights = version >= 102 ? U32(file) : 0;
    std::string boneName;
    if (version >= 103 && !ReadPaddedString(file, boneName)) return RES_FILE_FORMAT_ERROR;
    // Pushed for each part, with or without a name, so that the list stays parallel to the chunks.
    level.chunkBoneNames.push_back(boneName);

    const int32_t primitive = EnginePrimitive(flags & 0x1F);
    if (primitive < 0) return RES_FILE_FORMAT_ERROR;
    // Nothing is allocated for counts whose data cannot be in the file.
    const uint64_t need = uint64_t{vertexCount} * (20 + 12 + ((extra & 1) ? 12 : 0)) + uint64_t{indexCount} * 2 +
                          uint64_t{faceNormalCount} * 12;
    // With 100 vertices, 300 indices and 100 face normals and no extra block, 100 * 32 + 300 * 2 +
    // 100 * 12 = 5000 bytes must remain. The arithmetic is 64-bit, so huge counts cannot wrap to a
    // small need.
    if (need > BytesLeft(file)) return RES_FILE_FORMAT_ERROR;

    // A non-zero weight field makes the chunk skinned; whether the display or the CPU does the
    // skinning was settled for the whole level in ReadLevelChunk.
    if (weights != 0) {
        hint.flags |= StandardChunkHint::kSkinned;
        if (level.hardwareSkinned) {
            hint.words[0] = 4;
            hint.words[1] = boneLimit_;
            if (options_.hardwareAnimationFloatPrecision.IsTrue()) hint.flags |= StandardChunkHint::kFloatWeights;
        } else {
            hint.flags |= StandardChunkHint::kSoftwareSkinning;
        }
    }

    Material* material = level.materials->At(position);
    GeometryChunk* chunk =
        material ? material->CreateGeometryChunk(vertexCount, faceCount, indexCount, faceNormalCount, primitive, hint) : nullptr;
    if (!chunk) return RES_FILE_FORMAT_ERROR;
    // The level's array takes over the new chunk's reference, so the error returns below leave the
    // chunk with its level and need no release.
    if (position < level.chunks->Size()) level.chunks->Replace(position, chunk);
    else level.chunks->Adopt(chunk);

    if (level.hardwareSkinned && weights != 0 && !StartSkinBlend(*chunk, hint, vertexCount)) return RES_FAIL_CHUNK_CREATE;
    if (vertexCount) {
        GeometryChunk::ItemArray positions = chunk->GetItemArray(1);
        if (!positions) return RES_FAIL_CHUNK_CREATE;
        // A vertex record is 20 bytes: 12 of position followed by 8 of texture coordinates. Record
        // 3 has its position at byte 60 and its coordinates at byte 72; Spread distributes them
        // over the chunk's own strides.
        std::vector<uint8_t> records(size_t{vertexCount} * 20);
        ReadBlock(file, records.data(), records.size());
        Spread(positions, records.data(), 20, 12, vertexCount);
        if (GeometryChunk::ItemArray uv = chunk->GetItemArray(15)) Spread(uv, records.data() + 12, 20, 8, vertexCount);
        if (GeometryChunk::ItemArray colours = chunk->GetItemArray(2)) {
            // The file has no vertex colours, so every vertex gets the default colour.
            for (uint32_t v = 0; v < vertexCount; ++v) std::memcpy(colours.data + size_t{v} * colours.stride, &defaultColour, 4);
        }
    }
    if (indexCount) {
        std::vector<uint16_t>* indices = chunk->GetIndexArray();
        if (!indices || indices->size() < indexCount) return RES_FAIL_CHUNK_CREATE;
        ReadBlock(file, indices->data(), uint64_t{indexCount} * 2);
        for (uint32_t i = 0; i < indexCount; ++i) {
            // With 100 vertices the highest index allowed is 99. A chunk with indices but no
            // vertices therefore fails here and is not dropped as empty.
            if ((*indices)[i] >= vertexCount) return RES_FILE_FORMAT_ERROR;
        }
    }
    if (vertexCount) {
        std::vector<uint8_t> block(size_t{vertexCount} * 12);
        // The block is read even when the chunk has no item for it; skipping it would leave the
        // next read at the wrong offset.
        ReadBlock(file, block.data(), block.size());
        if (GeometryChunk::ItemArray normals = chunk->GetItemArray(4)) Spread(normals, block.data(), 12, 12, vertexCount);
    }
    if (faceNormalCount) {
        std::vector<Vector3>* faceNormals = chunk->GetFaceNormalArray();
        if (!faceNormals || faceNormals->size() < faceNormalCount) return RES_FAIL_CHUNK_CREATE;
        ReadBlock(file, faceNormals->data(), uint64_t{faceNormalCount} * 12);
    }
    // This is the condition under which the size check above counted 12 more bytes per vertex, and
    // the two have to agree.
    if ((extra & 1) && vertexCount) {
        std::vector<uint8_t> block(size_t{vertexCount} * 12);
        ReadBlock(file, block.data(), block.size());
        if (GeometryChunk::ItemArray item = chunk->GetItemArray(27)) Spread(item, block.data(), 12, 12, vertexCount);
    }
    return file.Tell() == end ? RES_OK : RES_FILE_FORMAT_ERROR;
}

// Takes the face count from the chunk, so it can run only after the geometry has been read. With
// no faces nothing beyond the header is consumed. The end is not compared here; the enclosing
// part's own end check covers these bytes.
int32_t KorvalIndexedMeshLODDefinition::ReadNeighbourChunk(MemoryFile& file, GeometryChunk* chunk) {
    int64_t end = 0;
    if (int32_t r = Header(file, "NINF", 100, end)) return r;
    const uint32_t faces = chunk ? chunk->GetFaceCount() : 0;
    if (faces) {
        if (!Fits(file, faces, 12)) return RES_FILE_FORMAT_ERROR;
        std::vector<GeometryChunk::FaceNeighbors> neighbours(faces);
        ReadBlock(file, neighbours.data(), uint64_t{faces} * 12);
        chunk->SetFaceNeighborArray(std::move(neighbours));
    }
    (void)end;
    return RES_OK;
}

int32_t KorvalIndexedMeshLODDefinition::PrepareSkinning() {
    if (influences_.empty() || !levels_) return RES_OK;
    // Each chunk belongs to one level, so the levels are prepared one after the other with
    // the base's preparation over that level's chunks and weights.
    std::vector<GeometryChunk*> keptChunks;
    // The swaps set the base's chunks and groups aside without touching a reference count, and
    // leave empty arrays for the levels to use in turn.
    keptChunks.swap(chunks_);
    const uint32_t keptCount = chunkCount_;
    std::vector<std::vector<InfluenceGroup>> keptGroups(influences_.size());
    for (size_t b = 0; b < influences_.size(); ++b) keptGroups[b].swap(influences_[b].groups);
    int32_t result = RES_OK;
    // A failing level ends the loop but not the function: the base's arrays are put back below
    // before the error is returned.
    for (uint32_t q = 0; q < levels_->size() && result == RES_OK; ++q) {
        const LODLevel& level = (*levels_)[q];
        if (!level.chunks) continue;
        chunks_.assign(level.chunks->Data(), level.chunks->Data() + level.chunks->Size());
        chunkCount_ = std::min(level.chunkCount, level.chunks->Size());
        // A level beyond the bone's last weight block gets an empty list, so no weights of the
        // previous level remain.
        for (size_t b = 0; b < influences_.size(); ++b)
            influences_[b].groups = q < boneWeights_[b].size() ? boneWeights_[b][q] : LODBoneWeights{};
        // The qualified name reaches the base's version; an unqualified call would enter this
        // function again.
        result = KorvalIndexedMeshDefinition::PrepareSkinning();
    }
    chunks_.swap(keptChunks);  // the borrowed pointers were never counted
    chunkCount_ = keptCount;
    for (size_t b = 0; b < influences_.size(); ++b) influences_[b].groups.swap(keptGroups[b]);
    return result;
}

// The bounds and the fitted box are those of the last level, the one drawn farthest away.
void KorvalIndexedMeshLODDefinition::ComputeLevelBounds() {
    // A null level leads to bounds computed over no chunks.
    const LODLevel* level = LastDistanceLevel();
    if (level && level->chunks) {
        ComputeBounds(level->chunks->Data(), std::min(level->chunkCount, level->chunks->Size()));
    } else {
        ComputeBounds(nullptr, 0);
    }
}

void KorvalIndexedMeshLODDefinition::ComputeLevelOrientedBox() {
    const LODLevel* level = LastDistanceLevel();
    if (level && level->chunks) {
        ComputeOrientedBox(level->chunks->Data(), std::min(level->chunkCount, level->chunks->Size()));
    } else {
        orientedBox_ = OrientedBox{};
    }
}

// Relies on the distance levels standing at the front of the table, as ReadLevelChunk enforces:
// with the distances 0, 50, 200 and four levels, the result is level 2. It is null when there are
// no distances or more of them than levels.
const KorvalIndexedMeshLODDefinition::LODLevel* KorvalIndexedMeshLODDefinition::LastDistanceLevel() const {
    if (distances_.empty() || !levels_ || distances_.size() > levels_->size()) return nullptr;
    return &(*levels_)[distances_.size() - 1];
}

// Removes the marker ":cull" from point names and collects the shortened names. The search runs on
// a lowered copy of equal length, so the offset found also fits the original: "a.lamp:Cull"
// becomes "a.lamp" and is listed.
void KorvalIndexedMeshLODDefinition::ApplyAttachmentCulling() {
    culledNames_.clear();
    for (PointRecord& point : points_) {
        const std::string folded = AsciiLowered(point.name);
        const size_t at = folded.find(":cull");
        if (at == std::string::npos) continue;
        point.name.erase(at, 5);
        culledNames_.push_back(point.name);
    }
}

// Copies the last distance level into the base's arrays and totals, so that code written for a
// plain mesh works on that level. It clears the arrays first and may therefore be called again
// after the level table has changed.
void KorvalIndexedMeshLODDefinition::MakeLastDistanceLevelCurrent() {
    ClearArrays();
    if (distances_.empty() || !levels_ || distances_.size() > levels_->size()) {
        chunkCount_ = vertexTotal_ = faceTotal_ = 0;
        return;
    }
    const LODLevel& level = (*levels_)[distances_.size() - 1];
    chunkCount_ = level.chunkCount;
    vertexTotal_ = level.vertexTotal;
    faceTotal_ = level.faceTotal;
    hardwareSkinning_ = level.hardwareSkinned;
    for (uint32_t c = 0; c < level.chunks->Size(); ++c) {
        GeometryChunk* chunk = level.chunks->At(c);
        // The level's array keeps its own reference, so the base's array needs one more for the
        // same chunk; the materials below are handled alike.
        if (chunk) chunk->AddReference();
        chunks_.push_back(chunk);
    }
    for (uint32_t c = 0; c < level.materials->Size(); ++c) {
        Material* material = level.materials->At(c);
        if (material) material->AddReference();
        materials_.push_back(material);
    }
    chunkBoneNames_ = level.chunkBoneNames;
}

int32_t KorvalIndexedMeshLODDefinition::ResolveLevelMaterials(Display* display) {
    // The text form's level meshes apply their own texture requests; what failed is kept here,
    // in level order, and their chunks and materials live on in the level table.
    for (const std::unique_ptr<KorvalIndexedMeshDefinition>& level : levelDefinitions_) {
        level->ResolveTextures();
        const std::vector<MeshTextureEntry>& failed = level->GetFailedTextures();
        levelFailedTextures_.insert(levelFailedTextures_.end(), failed.begin(), failed.end());
    }
    // The failures were copied out above, so the level meshes can be dropped now.
    levelDefinitions_.clear();
    if (!levels_) return RES_OK;
    // Lets a level use an equivalent material of an earlier level in place of its own: if levels 0
    // and 2 have equal materials, level 2's slot ends up with level 0's object. Level 0 has
    // nothing before it, and duplicates within one level are not merged.
    for (size_t i = 1; i < levels_->size(); ++i) {
        MaterialArray* mine = (*levels_)[i].materials.Get();
        if (!mine) continue;
        for (uint32_t j = 0; j < mine->Size(); ++j) {
            Material* own = mine->At(j);
            if (!own) continue;
            Material* found = nullptr;
            for (size_t k = 0; k < i && !found; ++k) {
                const MaterialArray* earlier = (*levels_)[k].materials.Get();
                for (uint32_t m = 0; earlier && m < earlier->Size() && !found; ++m) {
                    Material* candidate = earlier->At(m);
                    // A material that is already the same object needs no replacing. Type names
                    // are compared first, so IsEquivalent is asked only of materials of one type.
                    if (candidate && candidate != own && candidate->GetTypeName() == own->GetTypeName() &&
                        candidate->IsEquivalent(*own))
                        found = candidate;
                }
            }
            if (found) {
                // The slot takes over a reference, so one is added for it before the replacement.
                found->AddReference();
                mine->Replace(j, found);
            }
        }
    }
    // The platform's chunks keep their vertex data on the CPU side and need no preparation
    // for the display.
    (void)display;
    // The base's arrays may still hold materials that were just replaced, so the current set is
    // rebuilt from the table.
    MakeLastDistanceLevelCurrent();
    return RES_OK;
}

} // namespace Vex
