// Creation of a chunk's material from its record.
#include "media/mesh/indexed_mesh_definition.h"
#include "vex/gfx/material.h"

namespace Vex {

// Stand-in until the mesh materials are built: a one-texture material named by the record,
// carrying its flag, value and display colours; its textures are queued as requests.
int32_t KorvalIndexedMeshDefinition::CreateChunkMaterial(MaterialManager* materials, Resource* resource,
                                                         MeshMaterialRecord& record, uint32_t index) {
    (void)materials;
    (void)resource;
    auto* material = new Material(record.name, "onetex");
    material->SetFlags(record.flag ? 1u : 0u);
    material->SetValue(record.value);
    material->GetDisplayMaterial() = record.display;
    SetMaterial(index, material);
    for (const MeshTextureEntry& entry : record.textures) pendingTextures_.push_back(entry);
    return RES_OK;
}

} // namespace Vex
