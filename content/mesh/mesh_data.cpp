/*
 * Loads a mesh by name from a resource database over the checked asset's folder, creates its
 * instance, and reports problems with its textures. A public load call stores its arguments in
 * members and submits a callback to the main thread, which writes success into a byte on the
 * caller's stack. The load callback first clears the state of the previous load, then finds the
 * resource, creates instance, modifier and animator, and finally inspects the definition.
 * Animations depend on that state: without an animator from a successful mesh load they are
 * refused. The loaded flag gates the definition and the face count, so a failed load exposes
 * neither.
 */
#include "content/mesh/mesh_data.h"

#include <string>

#include "content/data_manager.h"
#include "content/error_handler.h"
#include "core/files/file_helpers.h"
#include "core/threads/worker_call_queue.h"
#include "core/threads/worker_callback.h"
#include "media/mesh/indexed_mesh_definition.h"
#include "media/mesh/indexed_mesh_instance.h"
#include "media/mesh/mesh_resources.h"
#include "media/plugins/engine_plugins.h"
#include "vex/assets/resource_database.h"
#include "vex/base/ascii.h"
#include "vex/base/file.h"
#include "vex/base/path.h"
#include "vex/base/thread.h"
#include "vex/gfx/material.h"
#include "vex/gfx/texture.h"
#include "vex/scene/animator.h"
#include "vex/scene/render_kernel.h"

namespace KexLib {
namespace {

// The folder of the asset being checked: data path, resource-database folder, asset folder.
// An asset folder outside the data path is kept as the absolute path it is.
std::string AssetFolder(const DataManager& manager) {
    // An absolute asset folder is returned before anything is joined. Otherwise an empty database
    // or asset folder is skipped, and an invalid joined path gives an empty string, which makes
    // the mesh lookup return null.
    const Vex::String& asset = manager.GetAssetFolder();
    if (Vex::FilePath::IsAbsolute(asset)) return asset;
    Vex::FilePath folder(GetDataPath());
    const Vex::PString database = manager.GetDataFolder();
    if (!database.IsEmpty()) folder.AddPath(database.View());
    if (!asset.empty()) folder.AddPath(asset);
    return folder.IsValid() ? folder.Text() : std::string();
}

// The kernel the loads run on: the application's, or one of the checks' own without it.
Vex::RenderKernel* LoadKernel(const DataManager& manager) {
    // The fallback kernel is created on first need, then kept for the life of the process and
    // shared by later loads. LoadInstance calls this twice, for the mesh and for the scene graph,
    // and relies on getting the same kernel both times.
    if (Vex::RenderKernel* kernel = manager.GetRenderKernel()) return kernel;
    static Vex::RenderKernel* own = new Vex::RenderKernel(nullptr, 8.0f);
    return own;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Vex::AsciiToLower(c);
    return out;
}

// A mesh path as the messages name it: without its first component.
std::string WithoutFirstComponent(std::string_view path) {
    // Either slash ends the first component: "foo/mesh/body.im" becomes "mesh/body.im", while
    // "body.im" has no slash and stays whole.
    const size_t cut = path.find_first_of("/\\");
    return cut == std::string_view::npos ? std::string(path) : std::string(path.substr(cut + 1));
}

// A name as the asset's resource database takes it, lower-cased: a path that starts with the
// asset folder loses it.
std::string InsideAsset(const DataManager& manager, std::string_view name) {
    Vex::FilePath inside(name);
    const Vex::String& assetFolder = manager.GetAssetFolder();
    // The prefix test ignores case but does not look for a component boundary, so MakeRelativeTo
    // has the final say. If it fails, the name is kept whole and is only lower-cased.
    if (!assetFolder.empty() && Vex::AsciiStartsWithNoCase(name, assetFolder)) {
        Vex::FilePath relative(name);
        if (relative.MakeRelativeTo(assetFolder)) inside = relative;
    }
    return Lower(inside.View());
}

void Error(uint32_t message, std::initializer_list<Vex::FormatArg> args, const Container* owner) {
    ErrorHandler::Instance()->ReportError(Vex::PString(DataManager::Instance()->FormatMessage(message, args)), owner);
}

// The "Primary=" image of a texture description, lower-cased; empty when there is none.
std::string PrimaryImage(const std::string& descriptionPath) {
    Vex::File file;
    if (file.Open(descriptionPath.c_str(), 0) != 0) return {};
    const int64_t size = file.Size();
    // Empty files and files above 1,048,576 bytes count as having no image. A short read below
    // does too, so partly read text is never parsed.
    if (size <= 0 || size > (int64_t(1) << 20)) return {};
    std::string text(static_cast<size_t>(size), '\0');
    if (file.Read(text.data(), static_cast<int32_t>(text.size())) != static_cast<int32_t>(text.size())) return {};
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack a newline; it then runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        // Lines are read 512 bytes at most.
        const std::string_view line = std::string_view(text).substr(start, std::min<size_t>(end - start, 511));
        // The key must start the line in exactly this case, and the first match ends the search
        // even when its value is empty. With Windows line ends, "Primary=Body.PNG" still carries a
        // carriage return, which is cut before the result becomes "body.png".
        if (line.substr(0, 8) == "Primary=") {
            std::string_view value = line.substr(8);
            value = value.substr(0, value.find_first_of("\r\n"));
            return Lower(value);
        }
        start = end + 1;
    }
    return {};
}

} // namespace

MeshData::MeshData() = default;

MeshData::~MeshData() {
    // The animator was built with pointers to the modifier and the database, so it goes first. The
    // explicit resets are needed because members are otherwise destroyed after this body, which
    // would leave the instance alive past the release of its resource.
    animator_.reset();
    modifier_.reset();
    instance_.reset();
    if (resource_) resource_->Release();
}

bool MeshData::Load(const Vex::PString& meshName, Container* owner) {
    meshName_ = meshName;
    owner_ = owner;
    // The callback receives the address of this local, so the submit call must not return while
    // the callback can still write to it. It stays 0, a failure, unless the callback sets it.
    uint8_t result = 0;
    // The load runs on the main thread; another thread waits for it there. The callback is
    // the object's own (a level-of-detail mesh loads its own way).
    if (!SubmitWorkerCall(new CXCallbackCPPVoidPtr<MeshData>(this, &MeshData::LoadCallback),
                          kWorkerCallMainThreadOnly | kWorkerCallNoEffect, reinterpret_cast<uintptr_t>(&result)))
        return false;
    return result != 0;
}

std::string MeshData::ShownName() const { return WithoutFirstComponent(meshName_.View()); }

Vex::Resource* MeshData::FindMeshResource() {
    loadThread_ = Vex::Thread::GetCurrentThreadId();
    // Cleared before anything can fail, so that an unsuccessful reload does not leave the object
    // looking loaded. The teardown below keeps the destructor's order, and the database is
    // replaced only after the animator that points to it is gone.
    loaded_ = false;
    animator_.reset();
    modifier_.reset();
    instance_.reset();
    if (resource_) resource_->Release();
    resource_ = nullptr;
    attachments_.clear();
    childPoints_.clear();
    animations_.clear();

    DataManager& manager = *DataManager::Instance();
    Vex::CreateEnginePlugins();
    const std::string folder = AssetFolder(manager);
    database_.reset();
    if (folder.empty()) return nullptr;
    database_ = std::make_unique<Vex::ResourceDatabase>(manager.GetDataFolder().c_str(), folder);
    return database_->Get(InsideAsset(manager, meshName_.View()), 2);
}

bool MeshData::LoadInstance(Vex::KorvalGeometryBaseResource* mesh, bool (*accepts)(const Vex::Particle*)) {
    DataManager& manager = *DataManager::Instance();
    // Ownership is taken before any step can fail. A rejected mesh therefore stays referenced here
    // until the next load or the destructor releases it, and the failure path must not release it
    // as well.
    resource_ = mesh;
    mesh->SetRenderKernel(LoadKernel(manager));
    if (mesh->Lock() == 0) instance_ = mesh->CreateMeshInstance();
    // The definition is checked here because InspectDefinition uses it without a null test.
    if (!instance_ || !mesh->GetDefinition() || !accepts(instance_.get())) {
        instance_.reset();
        if (owner_) Error(132, {ShownName()}, owner_);
        return false;
    }
    Vex::SceneGraph* scene = LoadKernel(manager)->GetSceneGraph();
    modifier_ = std::make_unique<Vex::SkeletonModifier>(this, scene, 0.5f);
    animator_ = std::make_unique<Vex::Animator>(scene, database_.get(), modifier_.get());
    // Must be set before InspectDefinition, since GetDefinition returns null while the flag is
    // false.
    loaded_ = true;
    ErrorHandler::Instance()->Trace(manager.GetMessageText(138), owner_);
    InspectDefinition();
    return true;
}

void MeshData::LoadCallback(uintptr_t resultByte) {
    uint8_t& result = *reinterpret_cast<uint8_t*>(resultByte);
    result = 0;
    Vex::Resource* found = FindMeshResource();
    // A progressive mesh is accepted without loading (its reference reports it).
    if (dynamic_cast<Vex::KorvalProgressiveMeshResource*>(found)) {
        found->Release();
        result = 1;
        return;
    }
    // The cast gives null both for a missing resource and for one of another type. The second
    // still holds a reference, which is released here. A wrong type is reported in every case, a
    // missing resource only when there is an owner and no alias is set.
    auto* mesh = dynamic_cast<Vex::KorvalGeometryBaseResource*>(found);
    if (!mesh) {
        if (found) found->Release();
        if (found || (owner_ && !DataManager::Instance()->GetAlias())) Error(131, {ShownName()}, owner_);
        return;
    }
    // Accepts just the instance type that GetFaceCount casts to. It captures nothing, which lets
    // it convert to the plain function pointer LoadInstance takes.
    const auto indexed = [](const Vex::Particle* instance) {
        return dynamic_cast<const Vex::KorvalIndexedMeshInstance*>(instance) != nullptr;
    };
    result = LoadInstance(mesh, indexed) ? 1 : 0;
}

void MeshData::InspectDefinition() {
    Vex::KorvalIndexedMeshDefinition* definition = GetDefinition();
    // Attachment points are the named points whose names begin with "a".
    for (const Vex::KorvalIndexedMeshDefinition::PointRecord& point : definition->GetPoints()) {
        if (point.name.empty() || (point.name[0] != 'a' && point.name[0] != 'A')) continue;
        AttachmentPoint record{};
        // A point "a/door/left" is recorded as "left", the form HasAttachmentPoint compares with,
        // while the child particle below keeps the full name "a/door/left".
        const size_t slash = point.name.find_last_of('/');
        record.name = slash == std::string::npos ? point.name : point.name.substr(slash + 1);
        attachments_.push_back(record);
        auto child = std::make_unique<Vex::Particle>(point.name);
        child->SetPosition(point.position);
        AddChild(std::move(child));
    }
    CheckMaterialTextures();
}

std::vector<Vex::MeshTextureEntry> MeshData::GetFailedTextures() const {
    const Vex::KorvalIndexedMeshDefinition* definition = GetDefinition();
    return definition ? definition->GetFailedTextures() : std::vector<Vex::MeshTextureEntry>{};
}

std::vector<Vex::Material*> MeshData::GetCheckedMaterials() const {
    const Vex::KorvalIndexedMeshDefinition* definition = GetDefinition();
    return definition ? definition->GetMaterials() : std::vector<Vex::Material*>{};
}

void MeshData::CheckMaterialTextures() {
    const DataManager& manager = *DataManager::Instance();
    const std::string mesh(meshName_.View());
    const std::string folder = database_ ? database_->GetFolder() : std::string();
    // Used twice: first for message 144 with the path inside the asset, and at the end for message
    // 205 with the name unchanged.
    const std::vector<Vex::MeshTextureEntry> failedTextures = GetFailedTextures();

    for (const Vex::MeshTextureEntry& failed : failedTextures) {
        // The texture as a path inside the asset; a name outside it is shown unchanged.
        Vex::FilePath path(folder);
        path.AddPath(failed.name);
        std::string shown = failed.name;
        if (path.IsValid() && path.MakeRelativeTo(folder)) shown = path.Text();
        Error(144, {shown, mesh}, owner_);
    }

    for (Vex::Material* material : GetCheckedMaterials()) {
        if (!material) continue;
        for (const Vex::Material::TextureDefinition& texture : material->GetTextureDefinitions()) {
            const Vex::FilePath name(texture.name);
            std::string description;
            // "body.txt" is its own description, while "body.texture" is described by
            // "body.texture.txt". Other extensions leave this empty and skip the image check.
            if (name.IsExt("txt")) description = texture.name;
            else if (name.IsExt("texture")) description = texture.name + ".txt";
            if (!description.empty() && database_) {
                const std::string path = database_->GetFileName(description);
                if (!path.empty() && Vex::File::Exists(path.c_str())) {
                    const std::string image = PrimaryImage(path);
                    if (!image.empty()) {
                        Vex::FilePath imagePath(path);
                        // The image is looked for beside its description: "tex/body.texture.txt"
                        // with the image "body.png" leads to "tex/body.png".
                        imagePath.RemoveLastName();
                        imagePath.AddPath(image);
                        if (!imagePath.IsValid() || !Vex::File::Exists(imagePath.Text().c_str()))
                            Error(205, {image, texture.name, mesh}, owner_);
                    }
                }
            }
            Vex::Texture* had = material->GetTexture(texture.slot);
            // A texture missing from its slot is reported in every case. One that is present but
            // not loaded counts as a problem only when the application supplies a render kernel.
            if (!had || (manager.GetRenderKernel() && !had->IsLoaded())) Error(205, {texture.name, texture.name, mesh}, owner_);
        }
    }
    // A material keeps only the textures it was given; the names it could not have are
    // the failed ones.
    for (const Vex::MeshTextureEntry& failed : failedTextures) Error(205, {failed.name, failed.name, mesh}, owner_);
}

bool MeshData::LoadAnimation(const Vex::PString& animationName) {
    // Kept in a member because the callback's single argument is taken by the address of the
    // result byte.
    animationName_ = animationName;
    uint8_t result = 0;
    if (!SubmitWorkerCall(new CXCallbackCPPVoidPtr<MeshData>(this, &MeshData::LoadAnimationCallback),
                          kWorkerCallMainThreadOnly | kWorkerCallNoEffect, reinterpret_cast<uintptr_t>(&result)))
        return false;
    return result != 0;
}

void MeshData::LoadAnimationCallback(uintptr_t resultByte) {
    uint8_t& result = *reinterpret_cast<uint8_t*>(resultByte);
    result = 0;
    DataManager& manager = *DataManager::Instance();
    const std::string name(animationName_.View());
    const auto report = [&](uint32_t message) {
        const Vex::PString text(manager.FormatMessage(message, {name}));
        if (owner_) ErrorHandler::Instance()->ReportError(text, owner_);
        else ErrorHandler::Instance()->ReportPlainError(text);
    };
    // An animator exists only after LoadInstance has succeeded, so this also refuses animations
    // after a failed load or an accepted progressive mesh.
    if (!animator_) {
        report(143);
        return;
    }
    const std::string inside = InsideAsset(manager, name);
    // Each failure returns before the record is added, so GetAnimationCount counts only animations
    // the animator took. The lookup uses the lower-cased name inside the asset; the record keeps
    // the name as it was given.
    switch (animator_->Add(inside)) {
    case Vex::Animator::kNotFound: report(142); return;
    case Vex::Animator::kUnreadable: report(141); return;
    case Vex::Animator::kDoesNotFit: report(140); return;
    default: break;
    }
    // No resource type reads the animation files' contents, so the record carries no value
    // taken from them.
    animations_.push_back({animationName_, 0.0f});
    const Vex::PString loaded = manager.GetMessageText(139);
    if (owner_) ErrorHandler::Instance()->Trace(loaded, owner_);
    else ErrorHandler::Instance()->IsTextNew(loaded);
    result = 1;
}

bool MeshData::HasAttachmentPoint(const Vex::PString& name) const {
    // Case is ignored, and only the part after the last slash was stored, so a full point path
    // does not match.
    for (const AttachmentPoint& point : attachments_)
        if (Vex::AsciiEqualsNoCase(point.name, name.View())) return true;
    return false;
}

uint32_t MeshData::GetFaceCount() const {
    const auto* instance = dynamic_cast<const Vex::KorvalIndexedMeshInstance*>(instance_.get());
    return loaded_ && instance ? instance->GetFaceCount() : 0;
}

Vex::KorvalIndexedMeshDefinition* MeshData::GetDefinition() const {
    // The flag matters besides the pointer: after a failed load the resource may still be held,
    // but its definition is not handed out.
    return loaded_ && resource_ ? resource_->GetDefinition() : nullptr;
}

} // namespace KexLib
