#pragma once
// A level-of-detail mesh: several versions (levels) of one model, each a set of geometry
// chunks with one material per chunk, sharing one skeleton, one set of attachment points and
// the cut-off values its instances apply. Levels with a switch distance come first and are
// chosen by view distance; later levels are reached only through named entries.
//
// Read from a binary LODM file (".lm") or built from a ".lm.txt" text description, and written
// back to a LODM file. After a read the base's current chunk set is the last distance level.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/mesh_ref_array.h"
#include "vex/base/buffer.h"

namespace Vex {

class KorvalIndexedMeshLODDefinition : public KorvalIndexedMeshDefinition {
public:
    using ChunkArray = MeshRefArray<GeometryChunk>;
    using MaterialArray = MeshRefArray<Material>;

    struct LODLevel {
        uint32_t chunkCount = 0;
        uint32_t vertexTotal = 0;
        uint32_t faceTotal = 0;
        bool hardwareSkinned = false;
        RefPtr<ChunkArray> chunks;
        RefPtr<MaterialArray> materials;
        std::vector<std::string> chunkBoneNames;  // per chunk; empty for none
        std::vector<Particle*> chunkBones;        // filled by instances only
    };
    struct LODEntry {
        std::string name;
        uint32_t level = 0;
        bool animated = false;
    };
    // One bone's weights at one level: chunk weights (chunk index into the level's chunks and
    // the vertex weights).
    using LODBoneWeights = std::vector<InfluenceGroup>;

    explicit KorvalIndexedMeshLODDefinition(const MeshLoadOptions& options = {});
    ~KorvalIndexedMeshLODDefinition() override;

    // The LODM read: `ReadIndexedMesh` of this class reads a LODM file.
    int32_t ReadIndexedMesh(Display* display, MaterialManager* materials, Resource* resource, const std::string& name,
                            uint32_t defaultColour) override;
    // Opens `name` (through the resource's database when there is one) and reads it.
    int32_t ReadLODMesh(Display* display, MaterialManager* materials, Resource* resource, const std::string& name,
                        uint32_t defaultColour);
    // Reads the LODM file already held in the file data; `path` names it.
    int32_t ReadLODMeshData(Display* display, MaterialManager* materials, Resource* resource, const std::string& path,
                            uint32_t defaultColour);
    // Builds the definition from a ".lm.txt" description naming one indexed mesh per level.
    int32_t LoadLODMeshText(Display* display, MaterialManager* materials, Resource* resource,
                            const std::string& fileName, uint32_t defaultColour);
    // Loads one indexed mesh (a name inside the resource's folder) and appends it as a level.
    int32_t LoadLevelMesh(Resource* resource, Display* display, MaterialManager* materials,
                          const std::string& meshName, uint32_t defaultColour, bool isFirst);
    // True when every character is a digit or "." (an empty text counts).
    static bool IsNumericText(const std::string& name);
    bool HasEntryName(const std::string& name) const;
    // Writes a LODM file: 0 written, RES_UNKNOWN with nothing written when there is no level.
    int32_t WriteLODMesh(DynamicBuffer& file) const;

    int32_t ReadInfo(MemoryFile& file) override;
    // The byte estimate over the bones, points, distances, entries, levels, every level's
    // chunks and the first bone's weight blocks.
    uint64_t EstimateSize() const override;
    int32_t PrepareSkinning() override;

    // Completes a load: the text form's level meshes apply their textures, then equal
    // materials are shared between levels (a later level takes the first earlier material of
    // the same kind that is equivalent to its own); the current chunk set follows.
    int32_t ResolveLevelMaterials(Display* display);
    // Texture references of the levels' materials that could not be set, each as it was
    // applied: the material table's in file order (chunked form), or the level meshes' in
    // level order once the load has completed (text form). The base's failed-texture list
    // stays empty for a LOD mesh.
    const std::vector<MeshTextureEntry>& GetLevelFailedTextures() const { return levelFailedTextures_; }

    const std::vector<float>& GetSwitchDistances() const { return distances_; }
    uint32_t GetCalcPoint() const { return calcPoint_; }
    float GetOffset() const { return offset_; }
    float GetMultiplier() const { return multiplier_; }
    float GetAnimationCutOff() const { return animationCutOff_; }
    float GetRenderCutOff() const { return renderCutOff_; }
    float GetAttachmentCutOff() const { return attachmentCutOff_; }
    const std::vector<std::string>& GetCulledAttachmentNames() const { return culledNames_; }
    // Every level record; also the bound of level selection, so named levels count.
    uint32_t GetLevelCount() const { return levelCount_; }
    const std::vector<LODLevel>& GetLevels() const { return *levels_; }
    const std::shared_ptr<std::vector<LODLevel>>& GetLevelTable() const { return levels_; }
    const std::vector<LODEntry>& GetEntries() const { return *entries_; }
    const std::shared_ptr<std::vector<LODEntry>>& GetEntryBlock() const { return entries_; }
    // Per bone of the bone table (the base's bone records), its weights per level.
    const std::vector<std::vector<LODBoneWeights>>& GetBoneWeights() const { return boneWeights_; }

protected:
    // The LODM chunk readers and writers; each reader takes the file at the chunk's tag.
    int32_t ReadMaterialTableChunk(MaterialManager* materials, Resource* resource, MemoryFile& file);
    int32_t ReadMaterialChunk(MaterialManager* materials, Resource* resource, MemoryFile& file);
    int32_t ReadBoneTableChunk(MemoryFile& file);
    int32_t ReadBoneTreeChunk(MemoryFile& file);
    int32_t ReadLevelChunk(Display* display, MemoryFile& file, uint32_t level, uint32_t defaultColour);
    int32_t ReadLevelWeightsChunk(MemoryFile& file, uint32_t level);
    int32_t ReadLevelPartChunk(Display* display, MemoryFile& file, uint32_t level, uint32_t position,
                               uint32_t defaultColour);
    int32_t ReadLevelGeometryChunk(Display* display, MemoryFile& file, uint32_t level, uint32_t position,
                                   uint32_t defaultColour);
    int32_t ReadNeighbourChunk(MemoryFile& file, GeometryChunk* chunk);

    void WriteInfoChunk(DynamicBuffer& file) const;
    std::vector<Material*> WriteMaterialTableChunk(DynamicBuffer& file) const;
    void WriteMaterialChunk(DynamicBuffer& file, const Material& material) const;
    void WriteBoneTableChunk(DynamicBuffer& file) const;
    void WriteBoneTreeChunk(DynamicBuffer& file) const;
    void WriteAttachmentChunk(DynamicBuffer& file) const;
    void WriteLevelChunk(DynamicBuffer& file, uint32_t level, const std::vector<Material*>& materials) const;
    void WriteLevelWeightsChunk(DynamicBuffer& file, uint32_t level) const;
    void WriteLevelPartChunk(DynamicBuffer& file, uint32_t level, uint32_t position, uint32_t materialIndex,
                             uint32_t weights) const;
    void WriteLevelGeometryChunk(DynamicBuffer& file, uint32_t level, uint32_t position, uint32_t weights) const;
    void WriteNeighbourChunk(DynamicBuffer& file, const GeometryChunk& chunk) const;

    // The largest number of weights on one vertex of a level's chunk, and the number of
    // bones weighting it, from the bone weights.
    uint32_t ChunkWeightsPerVertex(uint32_t level, uint32_t chunk) const;
    uint32_t ChunkBoneCount(uint32_t level, uint32_t chunk) const;

    void ComputeLevelBounds();
    void ComputeLevelOrientedBox();
    // The level of the last switch distance, or null when the levels do not reach it.
    const LODLevel* LastDistanceLevel() const;
    void ApplyAttachmentCulling();
    // The base's current chunk set becomes the last distance level's.
    void MakeLastDistanceLevelCurrent();
    bool HasEntryFor(uint32_t level) const;

    std::vector<float> distances_;
    uint32_t calcPoint_ = 0;
    float offset_ = 0.0f;
    float multiplier_ = 1.0f;
    float animationCutOff_ = 0.0f;
    float renderCutOff_ = 0.0f;
    float attachmentCutOff_ = 0.0f;
    std::vector<std::string> culledNames_;
    std::shared_ptr<std::vector<LODEntry>> entries_;
    uint32_t levelCount_ = 0;
    std::shared_ptr<std::vector<LODLevel>> levels_;
    std::vector<std::vector<LODBoneWeights>> boneWeights_;
    // What a material was read from: its name before decoration and its texture references
    // as the file gave them; the writer emits these for the materials it knows.
    struct MaterialSource {
        std::string name;
        std::vector<Material::TextureDefinition> textures;
    };
    std::map<const Material*, MaterialSource> materialSources_;
    // The text form's level meshes, kept until the load completes, and its bone names.
    std::vector<std::unique_ptr<KorvalIndexedMeshDefinition>> levelDefinitions_;
    std::vector<std::string> boneNames_;
    std::vector<MeshTextureEntry> levelFailedTextures_;
};

} // namespace Vex
