#pragma once
// A mesh loaded for the content library the way the simulation loads it: through the mesh
// resource types, from a resource database over the folder of the asset being checked (so
// a config never reaches outside its asset). The load runs on the main thread; a caller on
// another thread waits for it. After a load the object holds the mesh instance, the
// attachment points (also as named child particles, found with FindByName) and the child
// points of the definition, and has reported the mesh's texture problems for its owner.
// A loaded mesh also has a skeleton modifier and an animator, which take the animations
// named for it (LoadAnimation, on the main thread like the load).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/data_manager.h"
#include "vex/base/pstring.h"
#include "vex/scene/particle.h"

namespace Vex {
class Animator;
class KorvalGeometryBaseResource;
class KorvalIndexedMeshDefinition;
class Material;
struct MeshTextureEntry;
class Resource;
class ResourceDatabase;
class SkeletonModifier;
} // namespace Vex

namespace KexLib {

class Container;

class MeshData : public Vex::Particle, public PreviewObject {
public:
    struct AttachmentPoint {
        float placement[11];  // orientation rows, then position (two unused)
        std::string name;     // the part after the last "/"
    };
    struct ChildPoint {
        Vex::PString name;
        float x, y, z;
    };
    struct Animation {
        Vex::PString name;
        float value;  // 0: the animation file's contents are not read here
    };

    MeshData();
    ~MeshData() override;

    // Loads the mesh of that name (a path inside the asset folder) for the owner node on the
    // main thread; false when it cannot be loaded (reported to the owner, 131 or 132).
    virtual bool Load(const Vex::PString& meshName, Container* owner);
    // Adds the animation of that name (a path inside the asset folder) to the loaded mesh's
    // animator on the main thread; false after reporting 140 to 143.
    virtual bool LoadAnimation(const Vex::PString& animationName);
    bool HasAttachmentPoint(const Vex::PString& name) const override;

    bool IsLoaded() const { return loaded_; }
    const Vex::PString& GetMeshName() const { return meshName_; }
    Container* GetOwner() const { return owner_; }
    const std::vector<AttachmentPoint>& GetAttachmentPoints() const { return attachments_; }
    const std::vector<ChildPoint>& GetChildPoints() const { return childPoints_; }
    const std::vector<Animation>& GetAnimations() const { return animations_; }
    size_t GetAnimationCount() const { return animations_.size(); }
    // The face count of the loaded instance's current chunks.
    virtual uint32_t GetFaceCount() const;
    Vex::KorvalIndexedMeshDefinition* GetDefinition() const;
    Vex::Particle* GetInstance() const { return instance_.get(); }

    // The thread the last load callback ran on (for the checks' callers).
    uint32_t GetLoadThread() const { return loadThread_; }

protected:
    // The main-thread step of Load; the result byte is 1 for a loaded mesh.
    virtual void LoadCallback(uintptr_t resultByte);
    // Drops what an earlier load held and looks the mesh name up in a resource database over
    // the asset's folder: the resource with a reference for the caller, or null.
    Vex::Resource* FindMeshResource();
    // Loads the resource (the reference passes to this object) and takes its instance when
    // `accepts` allows it; false after reporting 132.
    bool LoadInstance(Vex::KorvalGeometryBaseResource* mesh, bool (*accepts)(const Vex::Particle*));
    // The name as the messages show it: without its first component.
    std::string ShownName() const;
    // What the texture checks look at in the loaded definition: the texture references that
    // could not be set and the materials whose textures are checked.
    virtual std::vector<Vex::MeshTextureEntry> GetFailedTextures() const;
    virtual std::vector<Vex::Material*> GetCheckedMaterials() const;

private:
    void LoadAnimationCallback(uintptr_t resultByte);
    void InspectDefinition();
    void CheckMaterialTextures();

    Vex::PString meshName_;
    Vex::PString animationName_;
    Container* owner_ = nullptr;
    std::unique_ptr<Vex::ResourceDatabase> database_;
    Vex::KorvalGeometryBaseResource* resource_ = nullptr;  // one reference
    std::unique_ptr<Vex::Particle> instance_;
    std::unique_ptr<Vex::SkeletonModifier> modifier_;
    std::unique_ptr<Vex::Animator> animator_;
    std::vector<AttachmentPoint> attachments_;
    std::vector<ChildPoint> childPoints_;
    std::vector<Animation> animations_;
    uint32_t loadThread_ = 0;
    bool loaded_ = false;
};

} // namespace KexLib
