#pragma once
// The engine resources of the program's mesh files. Each holds the render kernel its load
// runs on (set by the user before the lock), the load options handed to the definition, the
// material names the material manager did not deliver during the last load, and the loaded
// definition, which it owns.
//   KorvalIndexedMeshResource      ".im"
//   KorvalProgressiveMeshResource  ".pm"
//   KorvalIndexedMeshLODResource   ".lm" (chunked) and ".lm.txt" (text)
// The level-of-detail resource loads both forms into one definition.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/mesh/mesh_load_options.h"
#include "vex/assets/resource.h"
#include "vex/scene/particle.h"

namespace Vex {

class KorvalIndexedMeshDefinition;
class KorvalIndexedMeshLODDefinition;
class RenderKernel;

class KorvalGeometryBaseResource : public Resource {
public:
    KorvalGeometryBaseResource(const std::string& name, ResourceDatabase* database);
    ~KorvalGeometryBaseResource() override;

    void SetRenderKernel(RenderKernel* kernel) { kernel_ = kernel; }
    RenderKernel* GetRenderKernel() const { return kernel_; }
    MeshLoadOptions& GetLoadOptions() { return options_; }
    void SetSubstituteMaterials(bool on) { substituteMaterials_ = on; }

    // A new instance of the loaded mesh, or null (no kernel, no definition, or an animated
    // mesh without a skeleton).
    virtual std::unique_ptr<Particle> CreateMeshInstance() = 0;
    virtual KorvalIndexedMeshDefinition* GetDefinition() const = 0;
    void ClearUndeliveredMaterials() { undelivered_.clear(); }
    const std::vector<std::string>& GetUndeliveredMaterials() const { return undelivered_; }

protected:
    RenderKernel* kernel_ = nullptr;
    MeshLoadOptions options_{};
    bool substituteMaterials_ = false;
    std::vector<std::string> undelivered_;
};

class KorvalIndexedMeshResource : public KorvalGeometryBaseResource {
public:
    KorvalIndexedMeshResource(const std::string& name, ResourceDatabase* database);
    ~KorvalIndexedMeshResource() override;

    // 0 loaded, 1 failed (no render kernel, or a file the definition refuses). A reload
    // replaces the definition held before.
    int Load(const std::vector<uint8_t>& bytes) override;
    // Applies the queued texture requests of the definition, then completes the resource.
    int LoadComplete() override;
    bool LoadAll() override;
    int IsAllLoaded() override;
    size_t CalculateSize() const override { return sizeof(*this); }
    uint64_t CalculateDataSize() const override;

    std::unique_ptr<Particle> CreateMeshInstance() override;
    KorvalIndexedMeshDefinition* GetDefinition() const override { return definition_.get(); }

protected:
    std::unique_ptr<KorvalIndexedMeshDefinition> definition_;
};

class KorvalProgressiveMeshResource : public KorvalIndexedMeshResource {
public:
    using KorvalIndexedMeshResource::KorvalIndexedMeshResource;
    // As the indexed load, with dynamic index buffers unless the options say otherwise.
    int Load(const std::vector<uint8_t>& bytes) override;
    size_t CalculateSize() const override { return sizeof(*this); }
    std::unique_ptr<Particle> CreateMeshInstance() override;
};

class KorvalIndexedMeshLODResource : public KorvalGeometryBaseResource {
public:
    KorvalIndexedMeshLODResource(const std::string& name, ResourceDatabase* database);
    ~KorvalIndexedMeshLODResource() override;

    // The chunked ".lm" file: 0 loaded, 1 failed (no render kernel, or a file the reader
    // refuses). A reload replaces the definition held before.
    int Load(const std::vector<uint8_t>& bytes) override;
    // The ".lm.txt" description, read through the resource's database with its level meshes
    // named inside it; without a database it fails. The undelivered-material list is kept.
    int LoadTxt(std::string_view text) override;
    // Resolves the levels' materials for the display, then completes the resource.
    int LoadComplete() override;
    // Material readiness level by level: the first level that fails or is still loading
    // gives the answer.
    bool LoadAll() override;
    int IsAllLoaded() override;
    uint64_t CalculateDataSize() const override;

    // A LOD instance; the skinned one for a mesh with bones, none when its bones form no tree.
    std::unique_ptr<Particle> CreateMeshInstance() override;
    KorvalIndexedMeshDefinition* GetDefinition() const override;
    KorvalIndexedMeshLODDefinition* GetLODDefinition() const { return definition_.get(); }

private:
    std::unique_ptr<KorvalIndexedMeshLODDefinition> definition_;
};

} // namespace Vex
