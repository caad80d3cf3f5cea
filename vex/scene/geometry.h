#pragma once
// A bone's influence on the vertices of a mesh: its name, parent, rest frame and, per
// geometry chunk, the vertices it moves with their weights.
#include <cstdint>
#include <string>
#include <vector>

#include "vex/base/math.h"
#include "vex/gfx/display.h"

namespace Vex {

struct InfluenceRecord {
    uint32_t vertex = 0;
    float weight = 0.0f;
    float extra[3] = {0, 0, 0};
};
static_assert(sizeof(InfluenceRecord) == 20);

struct InfluenceGroup {
    uint32_t chunk = 0;
    std::vector<InfluenceRecord> records;
};

struct InfluenceDefinition {
    std::string name;
    std::string parentName;
    Vector3 position;
    Matrix3 orientation;
    std::vector<InfluenceGroup> groups;
};

class GeometryChunk;
class Material;
class TriangleGeometry;
class Viewport;

// Something drawn with a matrix per view port; the matrix the last cull stored is kept.
class Geometry {
public:
    virtual ~Geometry() = default;
    void StoreMatrix(Viewport* viewport, const DisplayMatrix& matrix) {
        storedViewport_ = viewport;
        storedMatrix_ = matrix;
    }
    const DisplayMatrix& GetStoredMatrix() const { return storedMatrix_; }
    Viewport* GetStoredViewport() const { return storedViewport_; }

protected:
    void InitInstance(const Geometry&) {}

private:
    Viewport* storedViewport_ = nullptr;
    DisplayMatrix storedMatrix_ = kIdentityMatrix;
};

// One face of a triangle geometry: the geometry, the face index within its chunk, the chunk.
struct ConstFaceDescriptor {
    const TriangleGeometry* geometry = nullptr;
    uint32_t face = 0;
    uint32_t chunk = 0;
};

// Geometry made of chunks of triangles that the engine can query face by face.
class TriangleGeometry : public Geometry {
public:
    virtual void RenderChunks(Display* display, Viewport* viewport, const DisplayMatrix& matrix, bool lit) = 0;
    virtual bool IsStale(const Display* display) const = 0;
    // The neighbour across an edge (0..2) of a face; false when there is none.
    virtual bool GetFaceNeighbor(const ConstFaceDescriptor& face, uint32_t edge, ConstFaceDescriptor& out) const = 0;
    virtual Vector3 GetFaceCenter(const ConstFaceDescriptor& face) const = 0;
    virtual Vector3 GetFaceNormal(const ConstFaceDescriptor& face) const = 0;
    // The vertex index of corner k (0..2) of the face; `out` is left as it was for a chunk
    // whose primitive has no faces.
    virtual void GetFaceVertex(const ConstFaceDescriptor& face, uint32_t corner, uint32_t& out) const = 0;
    virtual Material* GetFaceMaterial(const ConstFaceDescriptor& face) const = 0;
};

} // namespace Vex
