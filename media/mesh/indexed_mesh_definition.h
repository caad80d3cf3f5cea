#pragma once
// One loaded indexed mesh: geometry chunks with one material each, bounds, texture stretch,
// named points, skeleton and bone influences. Filled once from an IDXM container held whole
// in memory, read strictly forward; every reader answers a MeshResult code.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/soup/acs_chunk_ref.h"
#include "media/mesh/mesh_load_options.h"
#include "media/mesh/mesh_material_record.h"
#include "media/mesh/mesh_result.h"
#include "vex/base/buffer.h"
#include "vex/base/bounds.h"
#include "vex/base/math.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material.h"
#include "vex/scene/geometry.h"
#include "vex/scene/mesh_file_support.h"
#include "vex/scene/particle.h"

class Overlapped;
class QVAxisBoxTree;

namespace Vex {

class Display;
class MeshCollisionBuild;
struct DisplayMaterial;
class GeometryConfigData;
class Material;
class ParticleStructure;
class MaterialManager;
class MeshMaterials;
struct MeshMaterialResource;
class Resource;

class KorvalIndexedMeshDefinition : public MeshFileSupport {
public:
    struct PointRecord {
        Matrix3 orientation;
        Vector3 position;
        std::string name;
    };

    explicit KorvalIndexedMeshDefinition(const MeshLoadOptions& options = {});
    virtual ~KorvalIndexedMeshDefinition();
    KorvalIndexedMeshDefinition(const KorvalIndexedMeshDefinition&) = delete;
    KorvalIndexedMeshDefinition& operator=(const KorvalIndexedMeshDefinition&) = delete;

    // Reads the IDXM container held in the file data.
    virtual int32_t ReadIndexedMesh(Display* display, MaterialManager* materials, Resource* resource,
                                    const std::string& name, uint32_t defaultColour);

    // Parses the text mesh description file at `name` and fills the definition from it.
    virtual int32_t ReadTextMesh(Display* display, MaterialManager* materials, Resource* resource, const std::string& name,
                                 uint32_t defaultColour);
    // Fills the definition from a parsed text description (its tree root).
    virtual int32_t LoadGeometryConfig(Display* display, MaterialManager* materials, Resource* resource,
                                       const ACSChunkRef& root, const std::string& name, uint32_t defaultColour);
    virtual int32_t CreateMaterial(MaterialManager* materials, Resource* resource, const GeometryConfigData& config,
                                   uint32_t index);
    virtual int32_t BuildChunkFromConfig(Display* display, const GeometryConfigData& config, uint32_t index,
                                         uint32_t defaultColour);
    virtual void ReadBonesFromConfig(const GeometryConfigData& config);
    virtual void ReadPointsFromConfig(const GeometryConfigData& config);

    // Reads the INFO-announced CHNK chunks, dropping those without vertices, faces or
    // indices. `kept`, when given, gets per chunk of the file its place among the kept
    // chunks, or -1 for a dropped one.
    int32_t ReadChunks(Display* display, MaterialManager* materials, Resource* resource, MemoryFile& file,
                       uint32_t defaultColour, std::vector<int64_t>* kept = nullptr);
    // The chunk readers; each takes the file positioned at the chunk's tag.
    virtual int32_t ReadInfo(MemoryFile& file);
    virtual int32_t ReadChunk(Display* display, MaterialManager* materials, Resource* resource, MemoryFile& file,
                              uint32_t index, uint32_t defaultColour);
    virtual int32_t ReadGeometry(Display* display, Resource* resource, MemoryFile& file, uint32_t index,
                                 uint32_t defaultColour);
    virtual int32_t ReadMaterial(MaterialManager* materials, Resource* resource, MemoryFile& file, uint32_t index);
    virtual int32_t ReadFaceNeighbours(MemoryFile& file, uint32_t index);
    virtual int32_t ReadPoints(MemoryFile& file);
    virtual int32_t ReadSkeleton(MemoryFile& file);
    virtual int32_t ReadBone(ParticleBone* parent, MemoryFile& file, uint32_t depth = 0);

    // Skeleton and skinning preparation, run after a successful read.
    void BuildSkeleton();
    virtual int32_t PrepareSkinning();
    const InfluenceDefinition& BoneDefinition(uint32_t bone) const;
    uint32_t GetChunkMaxInfluences(uint32_t chunk) const;

    // Per-chunk queries for the tools that read a loaded mesh; a chunk number not below the
    // chunk count answers 0 (or copies nothing).
    virtual uint32_t GetChunkVertexCount(uint32_t chunk) const;
    virtual uint32_t GetChunkIndexCount(uint32_t chunk) const;
    virtual uint32_t GetChunkFaceNormalCount(uint32_t chunk) const;
    // How many of the chunk's texture streams (vertex items 15 to 22) exist.
    virtual uint32_t GetChunkTexCoordSetCount(uint32_t chunk) const;
    // Three f32 per vertex, `stride` bytes apart in the destination (0: packed, 12).
    virtual void CopyChunkPositions(uint32_t chunk, void* destination, uint32_t stride = 0) const;
    // The set-th existing texture stream, two f32 per vertex; nothing when there are fewer sets.
    virtual void CopyChunkTexCoords(uint32_t chunk, uint32_t set, float* destination) const;
    virtual void CopyChunkIndices(uint32_t chunk, uint16_t* destination) const;
    virtual void CopyChunkNormals(uint32_t chunk, float* destination) const;
    // One u32 per vertex from the first (item 2) or second (item 3) colour; the default for
    // every vertex when the chunk lacks that item.
    virtual void CopyChunkColours(uint32_t chunk, uint32_t* destination, uint32_t defaultColour, bool first) const;
    // Face count x three f32 from the face-normal array; faces beyond the array are zero.
    virtual void CopyChunkFaceNormals(uint32_t chunk, float* destination) const;

    // The chunk material's name, double-sided flag (bit 0), float value and display part;
    // empty, false, 0 and false when the chunk has no material.
    virtual std::string GetMaterialName(uint32_t chunk) const;
    virtual bool GetMaterialFlag(uint32_t chunk) const;
    virtual float GetMaterialValue(uint32_t chunk) const;
    virtual bool GetDisplayMaterial(uint32_t chunk, DisplayMaterial& out) const;
    // The chunk material's texture list (slot, name, weight) as its textures were set; empty
    // when the chunk has no material.
    virtual std::vector<Material::TextureDefinition> GetMaterialTextures(uint32_t chunk) const;
    // The chunk material's (key, value) property count, and a copy of one property's key
    // (`key` true) or value; no text when the chunk or the property does not exist.
    virtual uint32_t GetMaterialPropertyCount(uint32_t chunk) const;
    virtual std::optional<std::string> GetMaterialProperty(uint32_t chunk, uint32_t property, bool key) const;

    // Influence definition (bone) queries; an unknown bone or group answers empty or 0.
    uint32_t GetBoneCount() const { return static_cast<uint32_t>(influences_.size()); }
    virtual std::string GetBoneName(uint32_t bone) const;
    virtual std::string GetBoneParentName(uint32_t bone) const;
    virtual Vector3 GetBonePosition(uint32_t bone) const;
    virtual Quaternion GetBoneOrientation(uint32_t bone) const;
    virtual uint32_t GetBoneGroupCount(uint32_t bone) const;
    virtual uint32_t GetBoneGroupChunk(uint32_t bone, uint32_t group) const;
    virtual uint32_t GetBoneGroupRecordCount(uint32_t bone, uint32_t group) const;
    // The group's records, 20 bytes each.
    virtual void CopyBoneGroupRecords(uint32_t bone, uint32_t group, void* destination) const;

    // Named point queries; an unknown point answers empty or the identity.
    uint32_t GetPointCount() const { return static_cast<uint32_t>(points_.size()); }
    virtual std::string GetPointName(uint32_t point) const;
    virtual Quaternion GetPointOrientation(uint32_t point) const;
    virtual Vector3 GetPointPosition(uint32_t point) const;

    // The three corner positions (nine f32) of the triangle whose indices start at `first`
    // in the chunk's index array; false, and nothing written, when the chunk, the index
    // position or one of its indices is out of range.
    bool GetTriangle(uint32_t chunk, uint32_t first, float* out) const;

    // The byte estimate a resource reports as its data size: this object, one particle per
    // bone, one record per point and every chunk's vertex and index bytes.
    virtual uint64_t EstimateSize() const;

    // Adds the points whose names begin with "a" or "A" to the structure as attachment points.
    void AttachPoints(ParticleStructure& structure) const;

    // Bounds over every vertex of the definition's chunks.
    void ComputeBounds() { ComputeBounds(chunks_.data(), chunkCount_); }
    // The box fitted to the eight corners of each chunk's own fitted box.
    void ComputeOrientedBox() { ComputeOrientedBox(chunks_.data(), chunkCount_); }
    // The same over a list of chunks (null entries are passed over), such as one level's.
    void ComputeBounds(GeometryChunk* const* chunks, uint32_t count);
    void ComputeOrientedBox(GeometryChunk* const* chunks, uint32_t count);
    const OrientedBox& GetOrientedBox() const { return orientedBox_; }
    // The collision tree, or null while it is not built. The first call with a background
    // loading system running starts the build there; without one no tree is ever built.
    const QVAxisBoxTree* GetCollisionTree();
    void ComputeTextureStretch();

    MemoryFile& GetFileData() { return fileData_; }
    const MeshLoadOptions& GetLoadOptions() const { return options_; }

    uint32_t GetChunkCount() const { return chunkCount_; }
    GeometryChunk* GetChunk(uint32_t i) const { return i < chunks_.size() ? chunks_[i] : nullptr; }
    Material* GetMaterial(uint32_t i) const { return i < materials_.size() ? materials_[i] : nullptr; }
    const std::vector<Material*>& GetMaterials() const { return materials_; }
    // The i-th chunk bone name, empty when i is not below the chunk count.
    std::string GetChunkBoneName(uint32_t i) const { return i < chunkBoneNames_.size() ? chunkBoneNames_[i] : std::string(); }
    const std::vector<std::string>& GetChunkBoneNames() const { return chunkBoneNames_; }

    const Vector3& GetPosition() const { return position_; }
    const Quaternion& GetOrientation() const { return orientation_; }
    const Vector3& GetBoundsMin() const { return boundsMin_; }
    const Vector3& GetBoundsMax() const { return boundsMax_; }
    float GetTextureStretch() const { return textureStretch_; }
    uint32_t GetVertexTotal() const { return vertexTotal_; }
    uint32_t GetFaceTotal() const { return faceTotal_; }
    uint32_t GetMaxWeightsPerVertex() const { return maxWeightsPerVertex_; }
    uint32_t GetSkinBoneCount() const { return skinBoneCount_; }
    uint32_t GetBoneLimit() const { return boneLimit_; }
    bool GetHardwareSkinning() const { return hardwareSkinning_; }

    const std::vector<PointRecord>& GetPoints() const { return points_; }
    const std::vector<InfluenceDefinition>& GetInfluences() const { return influences_; }
    std::vector<InfluenceDefinition>& GetInfluences() { return influences_; }
    ParticleBone* GetSkeletonRoot() const { return skeletonRoot_.get(); }
    const std::string& GetPath() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }
    // Texture requests queued by material creation, in order; applied by ResolveTextures
    // when the mesh resource completes loading.
    std::vector<MeshTextureEntry> GetPendingTextures() const;
    void ResolveTextures();
    // Texture references that failed to apply, as queued; filled by ResolveTextures.
    const std::vector<MeshTextureEntry>& GetFailedTextures() const;
    // Material names the material manager did not deliver.
    const std::vector<std::string>& GetUndeliveredMaterials() const;
    // The bone table a level-of-detail owner shares with this level, or null.
    void SetSharedBoneTable(const std::vector<std::string>* table) { sharedBones_ = table; }

protected:
    // Reads the named file whole into the definition's bytes: through the resource's database
    // when it has one (the name then stays inside the database's folder), else from the plain
    // path. `opened` gets the path read. RES_OK, or RES_FILE_OPEN_ERROR.
    int32_t LoadFileData(Resource* resource, const std::string& name, std::string& opened);
    void SetChunk(uint32_t index, GeometryChunk* chunk);
    void SetMaterial(uint32_t index, Material* material);
    void DropLastChunk();
    void ClearArrays();

    Vector3 position_;
    Quaternion orientation_;
    Vector3 boundsMax_;
    Vector3 boundsMin_;
    std::string path_;
    uint32_t chunkCount_ = 0;
    uint32_t vertexTotal_ = 0;
    uint32_t faceTotal_ = 0;
    uint32_t maxWeightsPerVertex_ = 0;
    uint32_t skinBoneCount_ = 0;
    uint32_t weightLimit_ = 4;
    uint32_t boneLimit_ = 25;
    bool hardwareSkinning_ = false;
    bool displaySkinning_ = false;
    std::vector<GeometryChunk*> chunks_;  // one reference each
    std::vector<Material*> materials_;    // one reference each
    std::vector<PointRecord> points_;
    MemoryFile fileData_;
    // Makes chunk `index`'s material from the record (a text description's when
    // `fromDescription`) through the mesh materials and keeps a reference to it in the
    // material array.
    int32_t MakeChunkMaterial(MaterialManager* materials, Resource* resource, const MeshMaterialRecord& record,
                              uint32_t index, bool fromDescription = false);
    std::unique_ptr<MeshMaterials> meshMaterials_;
    std::unique_ptr<MeshMaterialResource> materialResource_;
    std::vector<InfluenceDefinition> influences_;
    std::vector<std::string> chunkBoneNames_;
    std::unique_ptr<ParticleBone> skeletonRoot_;
    MeshLoadOptions options_;
    const std::vector<std::string>* sharedBones_ = nullptr;
    float textureStretch_ = 0.0f;
    OrientedBox orientedBox_;

private:
    friend class MeshCollisionBuild;
    void StartCollisionBuild();

    std::unique_ptr<QVAxisBoxTree> collisionTree_;
    std::unique_ptr<MeshCollisionBuild> collisionSource_;  // the geometry the tree reads back
    std::unique_ptr<Overlapped> collisionJob_;             // the pending background build
};

} // namespace Vex
