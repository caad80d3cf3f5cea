// Chunk materials of a definition, made and textured through its mesh materials.
#include "media/material/mesh_materials.h"
#include "media/mesh/indexed_mesh_definition.h"
#include "vex/assets/resource.h"
#include "vex/gfx/material.h"

namespace Vex {

// Makes the material of one chunk through the mesh materials and hands it to the chunk's slot.
// When it fails, the slot is not touched and the caller gets the error code.
int32_t KorvalIndexedMeshDefinition::MakeChunkMaterial(MaterialManager* materials, Resource* resource,
                                                       const MeshMaterialRecord& record, uint32_t index,
                                                       bool fromDescription) {
    // Without a resource, the name and database set by an earlier call stay in force.
    if (resource) {
        materialResource_->name = resource->GetName();
        materialResource_->database = resource->GetDatabase();
    }
    const int32_t result =
        fromDescription
            ? meshMaterials_->CreateMaterialFromDescription(materials, *materialResource_, path_, index, record)
            : meshMaterials_->CreateChunkMaterial(materials, *materialResource_, index, record);
    if (result != RES_OK) return result;
    Material* material = meshMaterials_->GetMaterials()[index];
    // SetMaterial takes over a reference, while the mesh materials keep their own, so one is added
    // first.
    material->AddReference();
    SetMaterial(index, material);
    return RES_OK;
}

std::vector<MeshTextureEntry> KorvalIndexedMeshDefinition::GetPendingTextures() const {
    return meshMaterials_->GetPendingTextures();
}

void KorvalIndexedMeshDefinition::ResolveTextures() { meshMaterials_->ResolveTextures(); }

const std::vector<MeshTextureEntry>& KorvalIndexedMeshDefinition::GetFailedTextures() const {
    return meshMaterials_->GetFailedTextures();
}

// The list lives in the material resource, not in the created materials, so it can still be read
// when creation has failed.
const std::vector<std::string>& KorvalIndexedMeshDefinition::GetUndeliveredMaterials() const {
    return materialResource_->undeliveredMaterials;
}

} // namespace Vex
