#pragma once
// A mesh loaded for the content library: a scene node whose children are the mesh's
// attachment points, so they are found by name with FindByName.
// Stand-in until the mesh checks' loaded objects are built: only indexed meshes (".im") are
// loaded, read whole from the folder of the asset being checked on the calling thread;
// animations are not loaded and material textures are not checked.
#include "vex/base/pstring.h"
#include "vex/scene/particle.h"

namespace KexLib {

class Container;

class MeshData : public Vex::Particle {
public:
    MeshData() = default;
    ~MeshData() override = default;

    // Loads the mesh of that name (a path inside the asset folder) for the owner node; false
    // when it cannot be read or is not a mesh this object can load. Names that are absolute
    // or hold ".." are refused, so a config never reaches outside its asset.
    virtual bool Load(const Vex::PString& meshName, Container* owner);
    // Loads an animation into the loaded mesh; false while animations are not loaded.
    virtual bool LoadAnimation(const Vex::PString& animationName);

    bool IsLoaded() const { return loaded_; }
    const Vex::PString& GetMeshName() const { return meshName_; }
    Container* GetOwner() const { return owner_; }

private:
    Vex::PString meshName_;
    Vex::PString animationName_;
    Container* owner_ = nullptr;
    bool loaded_ = false;
};

} // namespace KexLib
