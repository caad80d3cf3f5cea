#pragma once
// The materials of a mesh definition: a material record (from a MATL chunk or a text mesh
// description) becomes an engine material through the material manager, its texture
// references are queued and applied when the mesh resource completes loading, and the
// references that fail to apply are kept, as queued, in the failed-texture list.
//
// The records are the mesh readers' own; results are the mesh readers' codes (RES_OK,
// RES_UNSUPPORTED_MATERIAL when the manager answers 3, RES_UNKNOWN_MATERIAL on any other
// manager failure, RES_FILE_DATA_ERROR when a chunk refuses display preparation).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/mesh/mesh_material_record.h"
#include "media/mesh/mesh_result.h"
#include "vex/gfx/material.h"

namespace Vex {

class Display;
class GeometryChunk;
class MaterialManager;
class ResourceDatabase;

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
                                const MeshMaterialRecord& record);
    // The text-description form: power times 128, and a name without the decorated-type
    // token replaced by "KorvalIndexedMeshDefinition::CreateMaterial> *<file>*<number>*<name>*"
    // and completed by the engine.
    int32_t CreateMaterialFromDescription(MaterialManager* manager, MeshMaterialResource& resource,
                                          std::string_view definitionPath, uint32_t index, MeshMaterialRecord record);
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
    const std::vector<MeshTextureEntry>& GetFailedTextures() const { return failed_; }
    size_t GetPendingCount() const { return pending_.size(); }
    // Every queued texture entry, request by request in queue order.
    std::vector<MeshTextureEntry> GetPendingTextures() const;

private:
    struct PendingRequest {
        std::vector<MeshTextureEntry> textures;
        std::string resourceName;
        ResourceDatabase* database;
        Material* material;  // one reference
        std::string name;
        MaterialManager* manager;
    };

    std::vector<Material*> materials_;
    std::vector<PendingRequest> pending_;
    std::vector<MeshTextureEntry> failed_;
};

} // namespace Vex
