#pragma once
// The materials of a mesh definition: a material record (from a MATL chunk or a text mesh
// description) becomes an engine material through the material manager, its texture
// references are queued and applied when the mesh resource completes loading, and the
// references that fail to apply are kept, as queued, in the failed-texture list.
//
// The record and the mesh resource are given here in the shape these operations need; the
// mesh definition fills them from its own reader.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vex/gfx/material.h"

namespace Vex {

class Display;
class GeometryChunk;
class MaterialManager;
class ResourceDatabase;

// Result codes these operations share with the mesh readers.
enum MeshMaterialResult : int32_t {
    kMeshMaterialOk = 0,               // RES_OK
    kMeshMaterialUnsupported = 6,      // RES_UNSUPPORTED_MATERIAL: the manager answered 3
    kMeshMaterialUnknown = 7,          // RES_UNKNOWN_MATERIAL: any other manager failure
    kMeshMaterialChunkDataError = 9,   // RES_FILE_DATA_ERROR: a chunk refused display preparation
};

struct MaterialTextureEntry {
    uint32_t slot = 0;
    std::string name;
    float value = 0.0f;
    bool operator==(const MaterialTextureEntry&) const = default;
};

struct MaterialRecord {
    std::string name;
    std::vector<std::pair<std::string, std::string>> properties;
    bool flag = false;
    float value = 1.0f;
    DisplayMaterial display;
    std::vector<MaterialTextureEntry> textures;
};

// What the mesh resource contributes: its name (textures are looked up in its folder), its
// database, its load priority, the substitute-material flag (false in this program) and the
// list of material names the manager did not deliver.
struct MeshMaterialResource {
    std::string name;
    ResourceDatabase* database = nullptr;
    float priority = 0.0f;
    bool substituteMaterials = false;
    std::vector<std::string> undeliveredMaterials;
};

class MeshMaterials {
public:
    MeshMaterials() = default;
    ~MeshMaterials();
    MeshMaterials(const MeshMaterials&) = delete;
    MeshMaterials& operator=(const MeshMaterials&) = delete;

    // Makes the material of chunk `index` from the record and queues its textures. With no
    // manager the material is an engine null material named by the name's kind part.
    int32_t CreateChunkMaterial(MaterialManager* manager, MeshMaterialResource& resource, uint32_t index,
                                const MaterialRecord& record);
    // The text-description form: power times 128, and a name without the decorated-type
    // token replaced by "KorvalIndexedMeshDefinition::CreateMaterial> *<file>*<random>*<name>*"
    // and completed by the engine.
    int32_t CreateMaterialFromDescription(MaterialManager* manager, MeshMaterialResource& resource,
                                          std::string_view definitionPath, uint32_t index, MaterialRecord record);
    // Applies every queued texture request in order and empties the queue.
    void ResolveTextures();
    // Asks every chunk to prepare itself for the display; a refusal gives the chunk data
    // error, no display asks nothing.
    static int32_t PrepareChunksForDisplay(const std::vector<GeometryChunk*>& chunks, Display* display,
                                           bool (*prepare)(GeometryChunk*, Display*, bool));

    // Readiness checks over a material array: LoadAll asks every texture of a material that
    // is not ready to load and answers false when one then fails; AllLoaded answers 0 when
    // every material is ready, 1 when the first one that is not has failed, 5 while its
    // textures are still loading.
    static bool MaterialsLoadAll(const std::vector<Material*>& materials);
    static int32_t MaterialsAllLoaded(const std::vector<Material*>& materials);

    const std::vector<Material*>& GetMaterials() const { return materials_; }
    const std::vector<MaterialTextureEntry>& GetFailedTextures() const { return failed_; }
    size_t GetPendingCount() const { return pending_.size(); }

private:
    struct PendingRequest {
        std::vector<MaterialTextureEntry> textures;
        std::string resourceName;
        ResourceDatabase* database;
        Material* material;  // one reference
        std::string name;
        MaterialManager* manager;
    };

    std::vector<Material*> materials_;
    std::vector<PendingRequest> pending_;
    std::vector<MaterialTextureEntry> failed_;
};

} // namespace Vex
