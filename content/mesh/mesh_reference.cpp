#include "content/mesh/mesh_reference.h"

#include <memory>
#include <string>

#include "content/container.h"
#include "content/error_handler.h"
#include "content/kex_names.h"
#include "content/mesh/lod_mesh_data.h"
#include "content/mesh/mesh_data.h"
#include "core/files/file_helpers.h"
#include "vex/base/ascii.h"
#include "vex/base/path.h"

namespace KexLib {
namespace {

void Report(DataManager& manager, bool error, uint32_t message, std::initializer_list<Vex::FormatArg> args,
            const Container* owner) {
    const Vex::PString text(manager.FormatMessage(message, args));
    if (error) ErrorHandler::Instance()->ReportError(text, owner);
    else ErrorHandler::Instance()->ReportWarning(text, owner);
}

MeshData* MakePreview(DataManager& manager, std::unique_ptr<MeshData> mesh, const Container* owner) {
    MeshData* raw = mesh.get();
    manager.AddPreviewObject(owner, std::move(mesh));
    return raw;
}

// Whether a LOD mesh of the owner gets the level checks: only under a parent node whose
// config is of none of the kinds "traincar", "bogey", "interior", "pantograph" and
// "drivercharacter".
bool ChecksLevels(const Container* owner) {
    const Container* parent = owner ? owner->GetParent() : nullptr;
    if (!parent) return false;
    const Vex::PString kind(Vex::AsciiLowered(parent->GetConfig().GetString(Names::kKind)));
    for (const Vex::PString* exempt :
         {&Names::kTraincar, &Names::kBogey, &Names::kInterior, &Names::kPantograph, &Names::kDrivercharacter})
        if (kind == *exempt) return false;
    return true;
}

// The level warnings of a loaded LOD mesh, named by its path inside the asset folder (a path
// outside it is named as it is).
void CheckLevels(DataManager& manager, LODMeshData& mesh, const Vex::FilePath& file, const Container* owner) {
    Vex::FilePath relative = file;
    relative.MakeRelativeTo(manager.GetAssetFolder());  // unchanged when outside the folder
    const std::string shown(relative.View());
    if (mesh.GetAttachmentPoints().empty() && mesh.GetAnimationCount() == 0)
        Report(manager, false, 202, {shown}, owner);
    const uint32_t levels = mesh.GetLevelCount();
    if (levels == 1) Report(manager, false, 200, {shown}, owner);
    if (levels > 0) mesh.SelectLevel(levels - 1);
    if (mesh.GetFaceCount() < 300) Report(manager, false, 201, {shown}, owner);
}

} // namespace

PreviewObject* CheckMeshReference(DataManager& manager, const Vex::PString& path, Container* owner) {
    if (path.IsEmpty()) return nullptr;
    Vex::FilePath file(path.View());
    file.ReplaceForwardSlashes();
    // An absolute path is taken relative to the resource database's folder.
    if (Vex::FilePath::IsAbsolute(file.View())) {
        Vex::FilePath base(GetDataPath());
        if (!manager.GetDataFolder().IsEmpty()) base.AddPath(manager.GetDataFolder().View());
        Vex::FilePath relative = file;
        if (relative.MakeRelativeTo(base.View())) file = relative;
    }
    const Vex::PString name(file.View());

    if (file.IsExt("im")) {
        auto mesh = std::make_unique<MeshData>();
        if (!mesh->Load(name, owner)) {
            manager.SetMeshProblem(true);
            return nullptr;
        }
        return MakePreview(manager, std::move(mesh), owner);
    }
    if (file.IsExt("pm")) {
        manager.SetMeshProblem(true);
        const bool error = static_cast<int32_t>(manager.GetCurrentBuild() * 100.0f + 0.1f) >= 290;
        Report(manager, error, 122, {}, owner);
        MeshData temporary;
        temporary.Load(name, owner);
        return nullptr;
    }
    if (file.IsExt("lm") || file.IsExt("txt")) {
        // A text file is checked only when it describes a LOD mesh (".lm.txt"), and then
        // without the level checks.
        const bool text = file.IsExt("txt");
        if (text) {
            Vex::FilePath stem = file;
            stem.RemoveExtension();
            if (!stem.IsExt("lm")) return nullptr;
        }
        auto mesh = std::make_unique<LODMeshData>();
        if (!mesh->Load(name, owner)) {
            manager.SetMeshProblem(true);
            return nullptr;
        }
        LODMeshData* loaded = mesh.get();
        MakePreview(manager, std::move(mesh), owner);
        if (!text && ChecksLevels(owner)) CheckLevels(manager, *loaded, file, owner);
        return loaded;
    }
    if (file.IsExt("kin")) {
        auto* current = dynamic_cast<MeshData*>(manager.GetPreviewObject(owner));
        if (current && current->IsLoaded()) {
            current->LoadAnimation(name);
        } else if (!manager.GetMeshProblem() && !manager.GetAlias()) {
            manager.SetMeshProblem(true);
            Report(manager, true, 88, {std::string(name.View())}, owner);
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace KexLib
