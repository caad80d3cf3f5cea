#pragma once
// One placed copy of an indexed mesh in the scene: a particle that draws the definition's
// geometry chunks with their materials, answers the triangle, lighting and ray queries, and
// can be scaled, faded, re-textured and edited chunk by chunk. Instances and their clones
// share the chunk and material arrays; an edit first gives the instance its own array and,
// where an element changes, its own element.
#include <cstdint>
#include <memory>
#include <string>

#include "core/containers/block_list.h"
#include "core/containers/step_array.h"
#include "media/mesh/mesh_ref_array.h"
#include "vex/base/bitmap.h"
#include "vex/base/bounds.h"
#include "vex/gfx/geometry_chunk.h"
#include "vex/gfx/material.h"
#include "vex/scene/geometry.h"
#include "vex/scene/light.h"
#include "vex/scene/points.h"

namespace Vex {

class KorvalIndexedMeshDefinition;
class RenderKernel;
class Resource;
class ViewPoint;

using ChunkArray = MeshRefArray<GeometryChunk>;
using MaterialArray = MeshRefArray<Material>;

// Chunk flag bits the instances read: the primitive codes in the low 5 bits, software
// skinning, and chunks that need arrays of their own in every instance.
enum : uint32_t {
    kPrimitiveMask = 0x1F,
    kPrimitiveTriangleList = 4,
    kPrimitiveTriangleStrip = 8,
    kPrimitiveTriangleFan = 16,
    kChunkSoftwareSkinned = 0x40,
    kChunkPrivateArrays = 0x1000,
};

class KorvalIndexedMeshInstance : public ParticleStructure, public TriangleGeometry, public LightTarget {
public:
    static constexpr int32_t kTypeId = 17;

    explicit KorvalIndexedMeshInstance(RenderKernel* kernel);
    ~KorvalIndexedMeshInstance() override;

    // Holds the resource, takes the definition, binds chunks to the skeleton's bones when
    // the definition has a skeleton and adds the definition's attachment points.
    virtual void InitFromResource(Resource* resource, KorvalIndexedMeshDefinition* definition);

    // Particle side.
    void Cull(ViewPoint& viewPoint, const DisplayMatrix& matrix) override;
    void Render(Display* display, Viewport* viewport, DisplayMatrix& matrix) override;
    std::unique_ptr<Particle> CreateInstance() const override;
    int32_t GetID() const override { return kTypeId; }
    float GetOpacity() const override { return opacity_; }
    void SetOpacity(float opacity) override;
    // The ray pick: true when a face lies nearer than `distance` along the ray; the distance
    // and the face are then replaced.
    virtual bool TestCollisionGeometry(const Ray& ray, float& distance, ConstFaceDescriptor& face);

    // The instance's own operations.
    virtual void SetResource(Resource* resource);
    virtual void UnshareChunks();
    virtual void UnshareMaterials();
    virtual void DuplicateChunk(uint32_t i);
    virtual void DuplicateMaterial(uint32_t i);
    virtual bool AddChunk(GeometryChunk* chunk, Material* material);
    virtual bool AppendToChunk(GeometryChunk* other, uint32_t index);
    virtual void SetScale(const Vector3& scale);
    virtual Vector3 GetScale() const { return scale_; }
    virtual uint32_t GetFaceCount() const;
    // Appends, for every vertex v of every chunk, offset + the first two rows of m·v, where m
    // is a 3x3 matrix of nine floats by columns.
    virtual void ProjectVertices(BlockList<Vector2, 13>& points, const float* m, const Vector2& offset) const;
    virtual bool SetTextureFromFile(int32_t a, int32_t b, uint32_t chunk, uint32_t texture, const std::string& file);
    virtual bool SetTextureFromBitmap(int32_t a, int32_t b, uint32_t chunk, uint32_t texture, const Bitmap& bitmap);
    virtual void UpdateBoundingVolume();
    virtual void SetDefinition(KorvalIndexedMeshDefinition* definition);

    // Triangle geometry side.
    void RenderChunks(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool lit) override;
    bool IsStale(const Display* display) const override;
    bool GetFaceNeighbor(const ConstFaceDescriptor& face, uint32_t edge, ConstFaceDescriptor& out) const override;
    Vector3 GetFaceCenter(const ConstFaceDescriptor& face) const override;
    Vector3 GetFaceNormal(const ConstFaceDescriptor& face) const override;
    void GetFaceVertex(const ConstFaceDescriptor& face, uint32_t corner, uint32_t& out) const override;
    Material* GetFaceMaterial(const ConstFaceDescriptor& face) const override;
    // The three vertex indices of a face by the chunk's primitive; false for a primitive
    // without faces or indices outside the chunk's arrays.
    bool GetFaceCorners(const ConstFaceDescriptor& face, uint32_t corners[3]) const;

    // Light target side.
    void UpdateLighting(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool force) override;

    RenderKernel* GetRenderKernel() const { return kernel_; }
    Resource* GetResource() const { return resource_; }
    KorvalIndexedMeshDefinition* GetDefinition() const { return definition_; }
    uint32_t GetChunkCount() const { return chunkCount_; }
    GeometryChunk* GetChunk(uint32_t i) const { return i < chunkCount_ && chunks_ ? chunks_->At(i) : nullptr; }
    Material* GetMaterial(uint32_t i) const { return i < chunkCount_ && materials_ ? materials_->At(i) : nullptr; }
    const ChunkArray* GetChunkArray() const { return chunks_.Get(); }
    const MaterialArray* GetMaterialArray() const { return materials_.Get(); }
    bool IsScaled() const { return scaled_; }
    const OrientedBox& GetBox() const { return box_; }
    float GetMipFactor() const { return mipFactor_; }
    const Vector3& GetBoundsMax() const { return boundsMax_; }
    const Vector3& GetBoundsMin() const { return boundsMin_; }
    const StepArray<Particle*, 8>& GetChunkBones() const { return chunkBones_; }

protected:
    // The core of every clone: shares the source's arrays and copies its state, except the
    // box, the mip factor and the chunk bone list.
    void CopyFrom(const KorvalIndexedMeshInstance& source);
    Display* GetDisplay() const;
    // Replaces both arrays with new ones that hold the old elements and then the new pair
    // (references the caller hands over).
    void AppendPair(GeometryChunk* chunk, Material* material);
    // Gives every chunk flagged for private arrays its own copy.
    void MakePrivateChunks();

    RenderKernel* kernel_;
    Resource* resource_ = nullptr;
    KorvalIndexedMeshDefinition* definition_ = nullptr;
    uint32_t chunkCount_ = 0;
    RefPtr<ChunkArray> chunks_;
    RefPtr<MaterialArray> materials_;
    float opacity_ = 1.0f;
    StepArray<Particle*, 8> chunkBones_;
    Vector3 scale_{1.0f, 1.0f, 1.0f};
    Vector3 boundsMax_;
    Vector3 boundsMin_;
    OrientedBox box_;
    float mipFactor_ = 0.0f;
    bool scaled_ = false;

private:
    void BindChunksToBones(const KorvalIndexedMeshDefinition& definition);
};

} // namespace Vex
