#pragma once
// The mesh side of a collision tree. A mesh hands over its geometry as plain chunks: the
// chunk's vertex positions and its triangle index list (three indices a triangle). Chunk n's
// triangle starting at index position i gets the id (n << 16) | i, and the tree asks for its
// corners again by that id while answering queries.
//
//   std::vector<CollisionMeshChunk> chunks = {{positions, positionCount, indices, indexCount}};
//   CollisionGeometrySharingInterface geometry(chunks);
//   QVAxisBoxTree tree;
//   bool built = BuildCollisionTree(tree, geometry);
//
// The chunks' arrays are not copied: they must outlive the tree's queries.
#include <cstdint>
#include <vector>

#include "core/math/vector_helpers.h"
#include "media/collision/axis_box_tree.h"

struct CollisionMeshChunk {
    const Vector3* positions = nullptr;
    uint32_t positionCount = 0;
    const uint32_t* indices = nullptr;
    uint32_t indexCount = 0;
};

class CollisionGeometrySharingInterface : public QVAxisBoxTreeExternalGeometry {
public:
    explicit CollisionGeometrySharingInterface(std::vector<CollisionMeshChunk> chunks)
        : chunks_(std::move(chunks)) {}

    // Corners of chunk (id >> 16)'s triangle at index position (id & 0xFFFF); false when the
    // chunk, the position or one of its indices lies outside the mesh.
    bool GetTriangle(int32_t id, Vector3 corners[3]) const override;

    const std::vector<CollisionMeshChunk>& Chunks() const { return chunks_; }

private:
    std::vector<CollisionMeshChunk> chunks_;
};

// Builds the tree over every triangle of the geometry. No tree is built (false) when a
// triangle starts past index position 65535 (its position would spill into the chunk bits of
// the id), when an index names no vertex, or when a position is not finite.
bool BuildCollisionTree(QVAxisBoxTree& tree, CollisionGeometrySharingInterface& geometry);
