#pragma once
// Collision tree over a mesh's triangles: a binary tree of axis-aligned boxes packed into 20
// bytes a node (16-bit centre and half-extent codes with two scales shared by the tree) and
// 3 bytes a leaf triangle. It is built once from triangles added one by one (equal corner
// positions are welded) and then answers segment queries from any thread.
//
// Triangle ids are (chunk << 16) | first index position of the triangle in its chunk; the
// geometry source hands the corners of an id back during queries.
#include <cstdint>

#include "core/math/vector_helpers.h"
#include "media/collision/grow_array.h"

// Where the tree gets a triangle's corners from while answering queries.
class QVAxisBoxTreeExternalGeometry {
public:
    virtual ~QVAxisBoxTreeExternalGeometry() = default;
    // Fills the three corners of the triangle; false when the id names no triangle.
    virtual bool GetTriangle(int32_t id, Vector3 corners[3]) const = 0;
};

#pragma pack(push, 1)
// Packed node. Inner: the two words are the children's indices. Leaf: the first word is the
// complement of the leaf's first position in the id array, the second its triangle count.
struct BoxTreeNode {
    int32_t first;
    int32_t second;
    int16_t centre[3];
    uint16_t halfExtent[3];
};
// Leaf triangle id, 24-bit little-endian: bits 0-14 first index position / 3, 15-23 chunk.
struct BoxTreeTriangleId {
    uint8_t bytes[3];
};
#pragma pack(pop)
static_assert(sizeof(BoxTreeNode) == 20, "packed node layout");
static_assert(sizeof(BoxTreeTriangleId) == 3, "packed id layout");

struct CollisionBox {
    Vector3 min;
    Vector3 max;
};

// The answer of a segment query. Before a hit: zeros, t = -1 and both integers -1.
struct QVSegmentHit {
    Vector3 point;
    Vector3 normal;     // unit length on a hit
    float t = -1.0f;    // 0 at the segment's start, 1 at its end
    int32_t triangleId = -1;
    int32_t extra = -1;
};

class BoxTreeBuilder;

class QVAxisBoxTree {
public:
    QVAxisBoxTree();
    virtual ~QVAxisBoxTree();
    QVAxisBoxTree(const QVAxisBoxTree&) = delete;
    QVAxisBoxTree& operator=(const QVAxisBoxTree&) = delete;

    // Starts a build whose queries will read corners from geometry.
    void BeginBuild(QVAxisBoxTreeExternalGeometry* geometry);
    // Adds one triangle. Ids of chunk 512 or more and degenerate triangles are rejected and
    // counted; triangles beyond 8,300,000 or 16,700,000 vertices are dropped uncounted.
    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, int32_t id);
    // Packs the tree and releases the builder; false (and an empty tree) when nothing was built.
    bool Build();

    // The hit nearest the segment's start; false when the segment hits no triangle.
    bool QuerySegment(QVSegmentHit& result, const Vector3& start, const Vector3& end) const;

    // 20 bytes a node plus 3 bytes a leaf triangle.
    int64_t GetMemorySize() const;

    // During a build: welded vertices, accepted triangles and rejected triangles so far.
    int32_t WeldedVertexCount() const;
    int32_t TriangleCount() const;
    int32_t RejectedCount() const;

    int32_t NodeCount() const { return nodes_.Size(); }
    const BoxTreeNode& Node(int32_t index) const { return nodes_[index]; }
    // The node's box as the packed codes give it.
    CollisionBox DequantiseNode(int32_t index) const;
    int32_t LeafIdCount() const { return ids_.Size(); }
    // The triangle id of leaf entry i, in the form the geometry source takes.
    int32_t LeafTriangleId(int32_t index) const;
    const QVAxisBoxTreeExternalGeometry* Geometry() const { return geometry_; }

private:
    friend class BoxTreeBuilder;
    struct Segment;
    void Visit(int32_t node, const Segment& segment, QVSegmentHit& result, float& t) const;
    bool SegmentOverlapsNode(int32_t node, const Segment& segment, CollisionBox& box) const;
    void HitTriangle(int32_t id, const Segment& segment, QVSegmentHit& result, float& t) const;

    QVAxisBoxTreeExternalGeometry* geometry_ = nullptr;
    GrowArray<BoxTreeNode> nodes_;
    GrowArray<BoxTreeTriangleId> ids_;
    float centreDecode_ = 0.0f;
    float halfExtentDecode_ = 0.0f;
    BoxTreeBuilder* builder_ = nullptr;
};
