#pragma once
// A mesh loaded for the content library the way the simulation loads it: through the mesh
// resource types, from a resource database over the folder of the asset being checked (so
// a config never reaches outside its asset). The load runs on the main thread; a caller on
// another thread waits for it. After a load the object holds the mesh instance, the
// attachment points (also as named child particles, found with FindByName) and the child
// points of the definition, and has reported the mesh's texture problems for its owner.
// Animations are not loaded yet: LoadAnimation reports message 143 when no mesh is loaded
// and otherwise answers false.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/data_manager.h"
#include "vex/base/pstring.h"
#include "vex/scene/particle.h"

namespace Vex {
class KorvalGeometryBaseResource;
class KorvalIndexedMeshDefinition;
class ResourceDatabase;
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

    MeshData();
    ~MeshData() override;

    // Loads the mesh of that name (a path inside the asset folder) for the owner node on the
    // main thread; false when it cannot be loaded (reported to the owner, 131 or 132).
    virtual bool Load(const Vex::PString& meshName, Container* owner);
    virtual bool LoadAnimation(const Vex::PString& animationName);
    bool HasAttachmentPoint(const Vex::PString& name) const override;

    bool IsLoaded() const { return loaded_; }
    const Vex::PString& GetMeshName() const { return meshName_; }
    Container* GetOwner() const { return owner_; }
    const std::vector<AttachmentPoint>& GetAttachmentPoints() const { return attachments_; }
    const std::vector<ChildPoint>& GetChildPoints() const { return childPoints_; }
    size_t GetAnimationCount() const { return 0; }
    uint32_t GetFaceCount() const;
    Vex::KorvalIndexedMeshDefinition* GetDefinition() const;

    // The thread the last load callback ran on (for the checks' callers).
    uint32_t GetLoadThread() const { return loadThread_; }

private:
    void LoadCallback(uintptr_t resultByte);
    void InspectDefinition();
    void CheckMaterialTextures();

    Vex::PString meshName_;
    Vex::PString animationName_;
    Container* owner_ = nullptr;
    std::unique_ptr<Vex::ResourceDatabase> database_;
    Vex::KorvalGeometryBaseResource* resource_ = nullptr;  // one reference
    std::unique_ptr<Vex::Particle> instance_;
    std::vector<AttachmentPoint> attachments_;
    std::vector<ChildPoint> childPoints_;
    uint32_t loadThread_ = 0;
    bool loaded_ = false;
};

} // namespace KexLib
