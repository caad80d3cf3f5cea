#include "content/mesh/mesh_data.h"

#include <memory>
#include <string>
#include <vector>

#include "content/data_manager.h"
#include "core/files/file_helpers.h"
#include "media/mesh/indexed_mesh_definition.h"
#include "vex/assets/resource.h"
#include "vex/assets/resource_database.h"
#include "vex/base/path.h"
#include "vex/gfx/material_manager.h"

namespace KexLib {
namespace {

// The folder of the asset being checked: data path, resource-database folder, asset folder.
// An asset folder outside the data path is kept as the absolute path it is.
std::string AssetFolder(const DataManager& manager) {
    const Vex::String& asset = manager.GetAssetFolder();
    if (Vex::FilePath::IsAbsolute(asset)) return asset;
    Vex::FilePath folder(GetDataPath());
    const Vex::PString database = manager.GetDataFolder();
    if (!database.IsEmpty()) folder.AddPath(database.View());
    if (!asset.empty()) folder.AddPath(asset);
    return folder.IsValid() ? folder.Text() : std::string();
}

} // namespace

bool MeshData::Load(const Vex::PString& meshName, Container* owner) {
    meshName_ = meshName;
    owner_ = owner;
    loaded_ = false;
    const Vex::FilePath name(meshName.View());
    if (!name.IsValid() || !name.IsExt("im")) return false;

    const DataManager& manager = *DataManager::Instance();
    const std::string folder = AssetFolder(manager);
    if (folder.empty()) return false;
    // The database resolves names inside the asset folder only.
    Vex::ResourceDatabase database(manager.GetDataFolder().c_str(), folder);
    std::vector<uint8_t> bytes;
    if (!database.ReadFile(meshName.View(), bytes)) return false;

    auto definition = std::make_unique<Vex::KorvalIndexedMeshDefinition>();
    definition->GetFileData().Assign(bytes);
    Vex::MaterialManager materials;
    Vex::Resource* resource = new Vex::Resource(std::string(meshName.View()), &database);
    const int32_t result =
        definition->ReadIndexedMesh(nullptr, &materials, resource, resource->GetName(), 0xFFFFFFFFu);
    if (result != 0) {
        definition.reset();
        resource->Release();
        return false;
    }

    // Attachment points are the named points whose names begin with "a".
    for (const Vex::KorvalIndexedMeshDefinition::PointRecord& point : definition->GetPoints()) {
        if (point.name.empty() || (point.name[0] != 'a' && point.name[0] != 'A')) continue;
        auto child = std::make_unique<Vex::Particle>(point.name);
        child->SetPosition(point.position);
        AddChild(std::move(child));
    }
    // The definition may hold on to its resource until it goes.
    definition.reset();
    resource->Release();
    loaded_ = true;
    return true;
}

bool MeshData::LoadAnimation(const Vex::PString& animationName) {
    animationName_ = animationName;
    return false;
}

} // namespace KexLib
