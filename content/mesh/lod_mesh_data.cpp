/*
 * Loads a LOD mesh for the content library and gives access to its levels, textures and materials.
 * LoadCallback finds the resource, rejects what is not a mesh and hands the rest to the base
 * class's LoadInstance. The other methods cast the base's instance and definition to their LOD
 * types and cope with null when nothing of that type is there.
 */
#include "content/mesh/lod_mesh_data.h"

#include <algorithm>

#include "content/data_manager.h"
#include "content/error_handler.h"
#include "media/mesh/lod_mesh_definition.h"
#include "media/mesh/lod_mesh_instance.h"
#include "media/mesh/mesh_resources.h"
#include "vex/assets/resource.h"

namespace KexLib {
namespace {

void Error(uint32_t message, const std::string& path, const Container* owner) {
    ErrorHandler::Instance()->ReportError(Vex::PString(DataManager::Instance()->FormatMessage(message, {path})),
                                          owner);
}

bool IsLODInstance(const Vex::Particle* instance) {
    return dynamic_cast<const Vex::KorvalIndexedMeshLODInstance*>(instance) != nullptr;
}

} // namespace

LODMeshData::LODMeshData() = default;

LODMeshData::~LODMeshData() = default;

void LODMeshData::LoadCallback(uintptr_t resultByte) {
    // The argument is the address of the caller's byte, which must outlive the call. It is 0 from
    // the start, so the early returns report failure.
    uint8_t& result = *reinterpret_cast<uint8_t*>(resultByte);
    result = 0;
    Vex::Resource* found = FindMeshResource();
    if (!found) {
        if (GetOwner() && !DataManager::Instance()->GetAlias()) Error(131, ShownName(), GetOwner());
        return;
    }
    auto* mesh = dynamic_cast<Vex::KorvalGeometryBaseResource*>(found);
    if (!mesh) {
        // Not a mesh at all: it cannot load as one.
        found->Release();
        if (GetOwner()) Error(132, ShownName(), GetOwner());
        return;
    }
    // The resource is passed on without a Release here, unlike in the branch above. IsLODInstance
    // is the test that the new instance has to meet.
    result = LoadInstance(mesh, IsLODInstance) ? 1 : 0;
}

std::vector<Vex::MeshTextureEntry> LODMeshData::GetFailedTextures() const {
    std::vector<Vex::MeshTextureEntry> failed = MeshData::GetFailedTextures();
    if (const Vex::KorvalIndexedMeshLODDefinition* definition = GetLODDefinition()) {
        const std::vector<Vex::MeshTextureEntry>& levels = definition->GetLevelFailedTextures();
        failed.insert(failed.end(), levels.begin(), levels.end());
    }
    return failed;
}

std::vector<Vex::Material*> LODMeshData::GetCheckedMaterials() const {
    std::vector<Vex::Material*> materials;
    const Vex::KorvalIndexedMeshLODDefinition* definition = GetLODDefinition();
    if (!definition || !definition->GetLevelTable()) return materials;
    for (const Vex::KorvalIndexedMeshLODDefinition::LODLevel& level : definition->GetLevels()) {
        if (!level.materials) continue;
        for (uint32_t i = 0; i < level.materials->Size(); ++i) {
            Vex::Material* material = level.materials->At(i);
            // Levels may share a material: levels using A, B and then B, C give A, B, C, in order
            // of first use.
            if (material && std::find(materials.begin(), materials.end(), material) == materials.end())
                materials.push_back(material);
        }
    }
    return materials;
}

Vex::KorvalIndexedMeshLODInstance* LODMeshData::GetLODInstance() const {
    return IsLoaded() ? dynamic_cast<Vex::KorvalIndexedMeshLODInstance*>(GetInstance()) : nullptr;
}

Vex::KorvalIndexedMeshLODDefinition* LODMeshData::GetLODDefinition() const {
    // A null definition stays null through the cast; unlike GetLODInstance, this does not ask
    // IsLoaded.
    return dynamic_cast<Vex::KorvalIndexedMeshLODDefinition*>(GetDefinition());
}

uint32_t LODMeshData::GetLevelCount() const {
    const Vex::KorvalIndexedMeshLODInstance* instance = GetLODInstance();
    return instance ? instance->GetLevelObject().GetLevelCount() : 0;
}

void LODMeshData::SelectLevel(uint32_t n) {
    if (Vex::KorvalIndexedMeshLODInstance* instance = GetLODInstance()) instance->SelectLevel(n);
}

} // namespace KexLib
