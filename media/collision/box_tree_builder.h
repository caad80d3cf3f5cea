#pragma once
// Build-time state of a collision tree: welded corners, triangles, their boxes and ids, the
// build nodes and the leaf order. It lives only between BeginBuild and Build.
#include <cstdint>
#include <vector>

#include "media/collision/axis_box_tree.h"
#include "media/collision/grow_array.h"
#include "media/collision/map_kd_tree.h"

class BoxTreeBuilder {
public:
    static constexpr int32_t kMaxTriangles = 8300000;
    static constexpr int32_t kMaxVertices = 16700000;

    // An odd leaf size is lowered by one, one below 4 raised to 4.
    explicit BoxTreeBuilder(int32_t leafSize);

    // False when the triangle was rejected (counted) or dropped.
    bool AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, int32_t id);
    // Packs into the tree; false when there was nothing to build.
    bool Build(QVAxisBoxTree& tree);

    int32_t VertexCount() const { return vertices_.Size(); }
    int32_t TriangleCount() const { return triangles_.Size(); }
    int32_t RejectedCount() const { return rejected_; }
    int32_t DeepestLevel() const { return deepest_; }

private:
    struct Triangle {
        int32_t v[3];
    };
    struct BuildNode {
        int32_t first;
        int32_t second;
        CollisionBox box;
    };
    struct Split {
        std::vector<int32_t> first;
        std::vector<int32_t> second;
        CollisionBox firstBox;
        CollisionBox secondBox;
        float cost;
    };

    int32_t Weld(const Vector3& corner);
    void BuildNodeRecursive(int32_t node, std::vector<int32_t>& list, const CollisionBox& box, int32_t depth);
    void ChooseSplitAxis(const std::vector<int32_t>& list, const CollisionBox& box, Split& best);
    void SplitAtMedian(int axis, const std::vector<int32_t>& list, const CollisionBox& box, Split& out);
    void Pack(QVAxisBoxTree& tree);

    GrowArray<Vector3> vertices_;
    GrowArray<Triangle> triangles_;
    GrowArray<int32_t> ids_;
    GrowArray<BuildNode> nodes_;
    GrowArray<CollisionBox> boxes_;
    GrowArray<int32_t> leafList_;
    int32_t leafSize_;
    int32_t deepest_ = 0;
    QVMapKDTree<int32_t, float, 3, 4000> weld_;
    GrowArray<int32_t> weldResult_;
    int32_t rejected_ = 0;
};
