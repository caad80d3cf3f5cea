/*
 * Reads indexed, progressive and level-of-detail meshes into a definition that the resource owns,
 * and makes scene instances from it. A load parses into a local definition and moves it into the
 * resource only on success, so one that fails while parsing leaves none. Completing an indexed or
 * level-of-detail load then resolves the textures or level materials, and the loaded-state queries
 * ask the base resource first and the definition's materials after it. The kernel supplies the
 * display and the material manager, so without it a load returns 1 and no instance is made.
 */
#include "media/mesh/mesh_resources.h"

#include "media/material/mesh_materials.h"
#include "media/mesh/dynamic_indexed_mesh_instance.h"
#include "media/mesh/dynamic_lod_mesh_instance.h"
#include "media/mesh/dynamic_progressive_mesh_instance.h"
#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/indexed_mesh_instance.h"
#include "media/mesh/lod_mesh_definition.h"
#include "media/mesh/lod_mesh_instance.h"
#include "media/mesh/mesh_result.h"
#include "media/mesh/progressive_mesh_definition.h"
#include "media/mesh/progressive_mesh_instance.h"
#include "vex/assets/resource_database.h"
#include "vex/scene/render_kernel.h"

namespace Vex {

namespace {

// The plain instance of a still mesh, the animated one of a mesh with a skeleton, none for an
// animated mesh without one; bound to the resource and its definition.
template <class Plain, class Animated>
std::unique_ptr<Particle> MakeMeshInstance(RenderKernel* kernel, Resource* resource,
                                           KorvalIndexedMeshDefinition* definition, bool animated) {
    if (!animated) {
        auto instance = std::make_unique<Plain>(kernel);
        instance->InitFromResource(resource, definition);
        return instance;
    }
    if (!definition->GetSkeletonRoot()) return nullptr;
    auto instance = std::make_unique<Animated>(kernel);
    instance->InitFromResource(resource, definition);
    return instance;
}

} // namespace

KorvalGeometryBaseResource::KorvalGeometryBaseResource(const std::string& name, ResourceDatabase* database)
    : Resource(name, database) {}

KorvalGeometryBaseResource::~KorvalGeometryBaseResource() = default;

KorvalIndexedMeshResource::KorvalIndexedMeshResource(const std::string& name, ResourceDatabase* database)
    : KorvalGeometryBaseResource(name, database) {}

KorvalIndexedMeshResource::~KorvalIndexedMeshResource() {
    definition_.reset();
    undelivered_.clear();
}

int KorvalIndexedMeshResource::Load(const std::vector<uint8_t>& bytes) {
    undelivered_.clear();
    // Leaves before the reset below, so a call without a kernel keeps the definition held before.
    if (!kernel_) return 1;
    // A reload drops the definition held before.
    definition_.reset();
    auto definition = std::make_unique<KorvalIndexedMeshDefinition>(options_);
    // Without a database there is no file name to look up and no path is set.
    if (ResourceDatabase* database = GetDatabase()) definition->SetPath(database->GetFileName(GetSourceFile()));
    definition->GetFileData().Assign(bytes);
    Display* display = kernel_->GetDisplay();
    const uint32_t colour = 0xFFFFFFFFu;  // the null display's default vertex colour
    if (definition->ReadIndexedMesh(display, &kernel_->GetMaterialManager(), this, GetName(), colour) != 0) return 1;
    // Copied before the move, which leaves the local pointer null.
    undelivered_ = definition->GetUndeliveredMaterials();
    definition_ = std::move(definition);
    return 0;
}

int KorvalIndexedMeshResource::LoadComplete() {
    // The read only queued the textures; they are applied here, before the base class completes
    // the load.
    if (definition_) definition_->ResolveTextures();
    return Resource::LoadComplete();
}

bool KorvalIndexedMeshResource::LoadAll() {
    if (!Resource::LoadAll()) return false;
    // A resource without a definition has no materials to wait for and counts as loaded.
    return !definition_ || MeshMaterials::MaterialsLoadAll(definition_->GetMaterials());
}

int KorvalIndexedMeshResource::IsAllLoaded() {
    // Zero means loaded here. A non-zero base answer is passed on unchanged, and the materials are
    // asked only after a zero.
    if (const int base = Resource::IsAllLoaded(); base != 0) return base;
    return definition_ ? MeshMaterials::MaterialsAllLoaded(definition_->GetMaterials()) : 0;
}

uint64_t KorvalIndexedMeshResource::CalculateDataSize() const { return definition_ ? definition_->EstimateSize() : 0; }

std::unique_ptr<Particle> KorvalIndexedMeshResource::CreateMeshInstance() {
    if (!kernel_ || !definition_) return nullptr;
    // Animated needs both influences and at least one skin bone. With two influences but a skin
    // bone count of 0 the plain instance is made; with both present but no skeleton root the
    // result is null.
    return MakeMeshInstance<KorvalIndexedMeshInstance, KorvalDynamicIndexedMeshInstance>(kernel_, this, definition_.get(), !(definition_->GetInfluences().empty() || definition_->GetSkinBoneCount() == 0));
}

int KorvalProgressiveMeshResource::Load(const std::vector<uint8_t>& bytes) {
    undelivered_.clear();
    if (!kernel_) return 1;
    definition_.reset();
    MeshLoadOptions options = options_;
    // Turns the dynamic index option on unless the resource has set it, so an explicit off (value
    // 0, set 1) is kept. Both fields must be 1 for IsTrue. The change is made on a copy and the
    // resource's own options stay as they were.
    if (!options.dynamicIndex.set) options.dynamicIndex = MeshLoadOption{1, 1};
    auto definition = std::make_unique<KorvalProgressiveMeshDefinition>(options);
    const std::string path = GetDatabase() ? GetDatabase()->GetFileName(GetSourceFile()) : std::string();
    if (path.empty()) return 1;  // a progressive mesh is only read through its database
    definition->GetFileData().Assign(bytes);
    // The path goes in as an argument here, where the plain indexed load passes the resource name
    // and sets the path on the definition beforehand.
    if (definition->ReadProgressiveMeshData(kernel_->GetDisplay(), &kernel_->GetMaterialManager(), this, path,
                                            0xFFFFFFFFu) != 0)
        return 1;
    undelivered_ = definition->GetUndeliveredMaterials();
    definition_ = std::move(definition);
    return 0;
}

std::unique_ptr<Particle> KorvalProgressiveMeshResource::CreateMeshInstance() {
    if (!kernel_ || !definition_) return nullptr;
    // Chooses as the indexed mesh does: influences and skin bones together select the animated
    // instance, which then needs a skeleton root.
    return MakeMeshInstance<KorvalProgressiveMeshInstance, KorvalDynamicProgressiveMeshInstance>(kernel_, this, definition_.get(), !(definition_->GetInfluences().empty() || definition_->GetSkinBoneCount() == 0));
}

KorvalIndexedMeshLODResource::KorvalIndexedMeshLODResource(const std::string& name, ResourceDatabase* database)
    : KorvalGeometryBaseResource(name, database) {}

KorvalIndexedMeshLODResource::~KorvalIndexedMeshLODResource() {
    definition_.reset();
    undelivered_.clear();
}

int KorvalIndexedMeshLODResource::Load(const std::vector<uint8_t>& bytes) {
    undelivered_.clear();
    // A reload drops the definition held before, and a failed one leaves none.
    definition_.reset();
    if (!kernel_) return 1;
    auto definition = std::make_unique<KorvalIndexedMeshLODDefinition>(options_);
    definition->GetFileData().Assign(bytes);
    // Without a database the source file name itself serves as the path, whereas the progressive
    // load gives up in that case.
    const std::string path = GetDatabase() ? GetDatabase()->GetFileName(GetSourceFile()) : GetSourceFile();
    if (definition->ReadLODMeshData(kernel_->GetDisplay(), &kernel_->GetMaterialManager(), this, path, 0xFFFFFFFFu) !=
        RES_OK)
        return 1;
    undelivered_ = definition->GetUndeliveredMaterials();
    definition_ = std::move(definition);
    return 0;
}

// The text passed in is ignored: the definition is given the source file name and reads the
// description itself. The old definition goes first, so every failure below leaves none.
int KorvalIndexedMeshLODResource::LoadTxt(std::string_view) {
    definition_.reset();
    if (!kernel_) return 1;
    // The description and its level meshes are read only inside the resource's database.
    if (!GetDatabase() || GetSourceFile().empty()) return 1;
    auto definition = std::make_unique<KorvalIndexedMeshLODDefinition>(options_);
    if (definition->LoadLODMeshText(kernel_->GetDisplay(), &kernel_->GetMaterialManager(), this, GetSourceFile(),
                                    0xFFFFFFFFu) != RES_OK)
        return 1;
    definition_ = std::move(definition);
    return 0;
}

int KorvalIndexedMeshLODResource::LoadComplete() {
    // Still called without a kernel, with a null display in place of the kernel's.
    if (definition_) definition_->ResolveLevelMaterials(kernel_ ? kernel_->GetDisplay() : nullptr);
    return Resource::LoadComplete();
}

namespace {

// Copies the pointers without adding references, so the result may be used only while the level
// keeps its material block. A level without a block gives an empty list.
std::vector<Material*> LevelMaterials(const KorvalIndexedMeshLODDefinition::LODLevel& level) {
    if (!level.materials) return {};
    return std::vector<Material*>(level.materials->Data(), level.materials->Data() + level.materials->Size());
}

const std::vector<KorvalIndexedMeshLODDefinition::LODLevel>& Levels(const KorvalIndexedMeshLODDefinition& definition) {
    // Static, because the function returns a reference that has to outlive the call when there is
    // no level table.
    static const std::vector<KorvalIndexedMeshLODDefinition::LODLevel> none;
    return definition.GetLevelTable() ? *definition.GetLevelTable() : none;
}

} // namespace

bool KorvalIndexedMeshLODResource::LoadAll() {
    if (!Resource::LoadAll()) return false;
    if (!definition_) return true;
    // Stops at the first level whose materials fail, so the levels after it are not asked to load.
    for (const KorvalIndexedMeshLODDefinition::LODLevel& level : Levels(*definition_))
        if (!MeshMaterials::MaterialsLoadAll(LevelMaterials(level))) return false;
    return true;
}

int KorvalIndexedMeshLODResource::IsAllLoaded() {
    if (const int base = Resource::IsAllLoaded(); base != 0) return base;
    if (!definition_) return 0;
    // The first non-zero answer in level order is returned; zero needs every level's materials to
    // be loaded.
    for (const KorvalIndexedMeshLODDefinition::LODLevel& level : Levels(*definition_))
        if (const int answer = MeshMaterials::MaterialsAllLoaded(LevelMaterials(level)); answer != 0) return answer;
    return 0;
}

uint64_t KorvalIndexedMeshLODResource::CalculateDataSize() const {
    return definition_ ? definition_->EstimateSize() : 0;
}

// The resource keeps ownership, and a later load destroys the object behind this pointer.
KorvalIndexedMeshDefinition* KorvalIndexedMeshLODResource::GetDefinition() const { return definition_.get(); }

std::unique_ptr<Particle> KorvalIndexedMeshLODResource::CreateMeshInstance() {
    if (!kernel_ || !definition_) return nullptr;
    // One bone is enough for the animated instance here; unlike the other two mesh kinds, the skin
    // bone count is not asked. Bones without a skeleton root give null.
    return MakeMeshInstance<KorvalIndexedMeshLODInstance, KorvalDynamicIndexedMeshLODInstance>(kernel_, this, definition_.get(), !(definition_->GetBoneCount() == 0));
}

} // namespace Vex
