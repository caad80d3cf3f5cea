#pragma once
// A level-of-detail mesh loaded for the content library: a MeshData whose instance is the
// program's LOD mesh instance, from a chunked ".lm" file or a ".lm.txt" description. The
// mesh checks select its levels to look at their face counts.
#include <cstdint>

#include "content/mesh/mesh_data.h"

namespace Vex {
class KorvalIndexedMeshLODDefinition;
class KorvalIndexedMeshLODInstance;
} // namespace Vex

namespace KexLib {

class LODMeshData : public MeshData {
public:
    LODMeshData();
    ~LODMeshData() override;

    // The loaded LOD instance and its definition, or null.
    Vex::KorvalIndexedMeshLODInstance* GetLODInstance() const;
    Vex::KorvalIndexedMeshLODDefinition* GetLODDefinition() const;
    // The number of distance levels of the instance's level object; 0 when nothing loaded.
    uint32_t GetLevelCount() const;
    // Makes level n current (counted from 0); nothing happens past the last level.
    void SelectLevel(uint32_t n);

protected:
    // As the plain load, except that any resource found is loaded (a progressive mesh is not
    // passed over), 131 needs an owner and no alias, and the instance must be a LOD instance.
    void LoadCallback(uintptr_t resultByte) override;
    // The LOD definition's: the texture references its levels could not set, and every
    // material of every level, each once (levels may share materials).
    std::vector<Vex::MeshTextureEntry> GetFailedTextures() const override;
    std::vector<Vex::Material*> GetCheckedMaterials() const override;
};

} // namespace KexLib
