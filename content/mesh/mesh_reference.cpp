#include "content/mesh/mesh_reference.h"

#include <memory>
#include <string>

#include "content/error_handler.h"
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
        // Level-of-detail meshes. Their resource does not load yet, so the load reports the
        // mesh (132); the level checks come with the level-of-detail loads.
        if (file.IsExt("txt")) {
            Vex::FilePath stem = file;
            stem.RemoveExtension();
            if (!stem.IsExt("lm")) return nullptr;
        }
        auto mesh = std::make_unique<MeshData>();
        if (!mesh->Load(name, owner)) {
            manager.SetMeshProblem(true);
            return nullptr;
        }
        return MakePreview(manager, std::move(mesh), owner);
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
