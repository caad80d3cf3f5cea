#pragma once
// A geometry chunk made by a material: its four counts (vertices, faces, indices, face
// normals), engine primitive and creation hint, with CPU-side vertex streams, the 16-bit
// index array, face normals, face neighbours and the influence matrices of skinning.
//
// Vertex items: 1 position, 2 and 3 colours, 4 normal, 5 to 8 one to four float weights,
// 9 packed weights, 10 blend indices, 15 to 22 texture sets, 27 extra vector. A chunk made by
// the null display's materials carries 1, 2, 3, 4, 27, one texture item per hinted set and,
// when skinned on the hardware, item 10 with the packed or float weight item.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vex/base/math.h"
#include "vex/base/matrix4.h"
#include "vex/base/memory.h"
#include "vex/gfx/chunk_hint.h"
#include "vex/gfx/display.h"

namespace Vex {

class GpuProgram;
class VertexType;
class Viewport;

class GeometryChunk : public ReferenceCount {
public:
    struct FaceNeighbors {
        uint32_t face[3];
    };
    static_assert(sizeof(FaceNeighbors) == 12);

    // A strided view of one vertex item: stride 0 and null when the chunk lacks the item.
    struct ItemArray {
        uint32_t stride = 0;
        uint8_t* data = nullptr;
        explicit operator bool() const { return data != nullptr; }
    };

    GeometryChunk(std::string material, const std::array<uint32_t, 4>& counts, int32_t type,
                  const StandardChunkHint& hint);

    // The name of the material that made the chunk.
    const std::string& GetMaterialName() const { return material_; }
    const std::array<uint32_t, 4>& GetCounts() const { return counts_; }
    int32_t GetType() const { return type_; }
    const StandardChunkHint& GetHint() const { return hint_; }

    uint32_t GetVertexCount() const { return counts_[0]; }
    uint32_t GetFaceCount() const { return counts_[1]; }
    uint32_t GetIndexCount() const { return counts_[2]; }
    uint32_t GetFaceNormalCount() const { return counts_[3]; }

    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }

    ~GeometryChunk() override;

    virtual ItemArray GetItemArray(uint32_t item);
    bool HasItem(uint32_t item) { return static_cast<bool>(GetItemArray(item)); }
    // The bytes one vertex takes over all the chunk's vertex items.
    virtual uint32_t GetVertexBytes() const;

    std::vector<uint16_t>* GetIndexArray() { return &indices_; }
    std::vector<Vector3>* GetFaceNormalArray() { return &faceNormals_; }
    void SetFaceNeighborArray(std::vector<FaceNeighbors> neighbours) { neighbours_ = std::move(neighbours); }
    const std::vector<FaceNeighbors>& GetFaceNeighborArray() const { return neighbours_; }

    // A copy that shares this chunk's vertex streams until one of the two duplicates them; it
    // keeps the influence matrix slots but none of their assigned matrices. The caller holds
    // the copy's one reference.
    virtual GeometryChunk* CreateInstance() const;
    // Gives this chunk its own copy of every vertex stream it shares.
    virtual bool DuplicateVertexArray(Display* display);
    // Gives this chunk its own copy of every array it shares (vertices; the index and face
    // arrays are always the chunk's own).
    virtual bool DuplicateUnsharedArrays(Display* display);
    // Appends the other chunk's vertices (each stream of this chunk that the other has, the
    // others zero), its faces and its indices moved by this chunk's vertex count; the vertex
    // streams become this chunk's own.
    virtual bool AppendChunk(Display* display, GeometryChunk& other);
    // Whether this chunk's vertex layout takes the other's vertices: the same registered
    // vertex type, or, with none on either, the same items with the same sizes.
    bool AcceptsVertexType(GeometryChunk& other);

    // The chunk's matrix slot for a bone number, a new slot at the end for a new bone.
    uint32_t AddInfluenceMatrix(uint32_t bone);
    const std::vector<uint32_t>& GetInfluenceMatrices() const { return influenceBones_; }
    uint32_t GetInfluenceMatrixCount() const { return static_cast<uint32_t>(influenceBones_.size()); }
    // Binds the matrix to the bone's slot (nothing when the bone has none). The chunk keeps
    // the pointer, so later changes of the matrix reach it.
    void AssignInfluenceMatrix(uint32_t bone, const Matrix4* matrix);
    // The matrix bound to a slot, or null.
    const Matrix4* GetInfluenceMatrix(uint32_t slot) const {
        return slot < influenceMatrices_.size() ? influenceMatrices_[slot] : nullptr;
    }
    // Drops every slot and its matrix.
    void ResetMatrixArray() {
        influenceBones_.clear();
        influenceMatrices_.clear();
    }

    // Render passes and their vertex programs (the chunk holds a reference to each program).
    uint32_t GetNumPasses() const { return passes_; }
    void SetNumPasses(uint32_t passes) { passes_ = passes; }
    GpuProgram* GetVertexProgram(uint32_t pass) const;
    void SetVertexProgram(uint32_t pass, GpuProgram* program);

    void SetOpacity(Display* display, float opacity);
    void FlagVertexDataDirty() { vertexDirty_ = true; }
    // Sets the vertex, face and index counts in use (level-of-detail changes within the
    // arrays the chunk already holds).
    void SetActiveCounts(uint32_t vertices, uint32_t faces, uint32_t indices) {
        counts_[0] = vertices;
        counts_[1] = faces;
        counts_[2] = indices;
    }

    uint32_t GetVertexCapacity() const { return vertexCapacity_; }
    DisplayBuffer* GetStaticVertexBuffer() const { return staticVertexBuffer_; }
    DisplayBuffer* GetStaticIndexBuffer() const { return staticIndexBuffer_; }
    bool IsVertexDataDirty() const { return vertexDirty_; }
    bool IsIndexDataDirty() const { return indexDirty_; }

    // The vertex type of a stream (the chunk holds a reference), null when none was set.
    void SetVertexType(uint32_t stream, VertexType* type);
    VertexType* GetVertexType(uint32_t stream) const { return stream == 0 ? vertexType_ : nullptr; }

    // Named per-chunk float properties (a later set replaces the value).
    void AddProperty(std::string_view name, float value) { properties_[std::string(name)] = value; }
    float GetFloatProperty(std::string_view name, float fallback) const {
        auto it = properties_.find(std::string(name));
        return it == properties_.end() ? fallback : it->second;
    }
    bool HasProperty(std::string_view name) const { return properties_.count(std::string(name)) != 0; }

    float GetOpacity() const { return opacity_; }
    void SetOpacity(float opacity) { opacity_ = opacity; }

    // Drawing (recorded by the display): the whole chunk, or a list of primitives given by
    // the caller's own indices.
    void RenderGeometry(Display* display, Viewport* viewport, GpuProgram* program, bool setState, int32_t pass);
    void RenderPrimitives(Display* display, Viewport* viewport, GpuProgram* program, uint32_t primitiveCount,
                          const uint16_t* indices, uint32_t indexCount, int32_t primitiveType, bool setState,
                          int32_t pass);

    // Buffer uses asked for by the materials, kept in call order as "dynamic a b c",
    // "shared a b c" and "index-dynamic".
    void SetVertexDataDynamic(uint32_t stream, int32_t use, bool keep);
    void SetVertexDataShared(uint32_t stream, int32_t use, bool keep);
    void SetIndexDataDynamic();
    const std::vector<std::string>& GetDataUses() const { return dataUses_; }

    // The display's primitive code of each chunk primitive kind (the low 5 bits of the flags:
    // 0 points, 1 line list, 2 line strip, 4 triangle list, 8 triangle strip, 16 triangle fan).
    static const std::array<int32_t, 32> primitiveLookup;

protected:
    // For chunk classes that keep their own vertex storage: no streams are made here.
    GeometryChunk(const std::array<uint32_t, 4>& counts, uint32_t flags);
    // Copies the counts, flags, indices, face data, matrix slots, passes, programs and
    // properties of another chunk and shares its vertex streams (no buffers).
    void InitInstance(const GeometryChunk& other);
    void SetVertexCount(uint32_t n) { counts_[0] = n; }
    void SetFaceCount(uint32_t n) { counts_[1] = n; }
    void SetIndexCount(uint32_t n) { counts_[2] = n; }
    void SetVertexCapacity(uint32_t n) { vertexCapacity_ = n; }
    // Takes over the reference given (null drops the buffer).
    void SetStaticVertexBuffer(DisplayBuffer* buffer);
    void SetStaticIndexBuffer(DisplayBuffer* buffer);
    void SetVertexDataDirty(bool dirty) { vertexDirty_ = dirty; }
    void SetIndexDataDirty(bool dirty) { indexDirty_ = dirty; }

private:
    struct Stream {
        uint32_t stride = 0;
        std::vector<uint8_t> bytes;
    };

    std::string material_;
    std::array<uint32_t, 4> counts_;
    int32_t type_;
    StandardChunkHint hint_;
    uint32_t flags_ = 0;
    std::map<uint32_t, std::shared_ptr<Stream>> streams_;
    std::vector<uint16_t> indices_;
    std::vector<Vector3> faceNormals_;
    std::vector<FaceNeighbors> neighbours_;
    std::vector<uint32_t> influenceBones_;
    std::vector<const Matrix4*> influenceMatrices_;  // per slot, not owned
    uint32_t passes_ = 1;
    std::vector<GpuProgram*> programs_;  // per pass, one reference each
    float opacity_ = 1.0f;
    uint32_t vertexCapacity_ = 0;
    DisplayBuffer* staticVertexBuffer_ = nullptr;
    DisplayBuffer* staticIndexBuffer_ = nullptr;
    bool vertexDirty_ = false;
    bool indexDirty_ = false;
    VertexType* vertexType_ = nullptr;
    std::map<std::string, float> properties_;
    std::vector<std::string> dataUses_;
};

} // namespace Vex
