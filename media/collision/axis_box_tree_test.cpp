/*
 * Exercises the collision tree end to end: helpers make triangle soups, BuildCollisionTree or
 * direct AddTriangle calls build a tree, and segment queries are compared with known answers or
 * with a brute-force search over the same triangles. A soup gives each corner its own position and
 * forms a single chunk, so a triangle's id is simply the place of its first index: 0, 3, 6 and so
 * on. Packed nodes are checked separately, by recomputing each node's box from the triangles below
 * it. A tree reads corners from its geometry during queries, so that geometry has to stay alive
 * for as long as the tree is queried.
 */
#include "media/collision/axis_box_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "media/collision/collision_geometry.h"
#include "media/collision/geometric_tests.h"

namespace {

// A triangle soup as one mesh chunk: every triangle has its own three positions.
struct Soup {
    std::vector<Vector3> positions;
    std::vector<uint32_t> indices;

    void Add(const Vector3& a, const Vector3& b, const Vector3& c) {
        for (const Vector3* p : {&a, &b, &c}) {
            indices.push_back(static_cast<uint32_t>(positions.size()));
            positions.push_back(*p);
        }
    }
    // Hands over raw pointers into the two vectors, so finish adding triangles before calling
    // this: a later push may reallocate them.
    CollisionGeometrySharingInterface Geometry() const {
        return CollisionGeometrySharingInterface({{positions.data(), static_cast<uint32_t>(positions.size()),
                                                   indices.data(), static_cast<uint32_t>(indices.size())}});
    }
};

// Corners lie within size of a centre on each axis, so a triangle spans at most about twice size
// along an axis. A flat soup draws no z values, and all its triangles lie in z = 0.
Soup RandomSoup(uint32_t seed, int count, float spread, float size, bool flat = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> where(-spread, spread), edge(-size, size);
    Soup soup;
    for (int i = 0; i < count; ++i) {
        const Vector3 c{where(rng), where(rng), flat ? 0.0f : where(rng)};
        auto corner = [&] { return Vector3{c.x + edge(rng), c.y + edge(rng), flat ? 0.0f : c.z + edge(rng)}; };
        soup.Add(corner(), corner(), corner());
    }
    return soup;
}

// Small triangles in a row along x, one every unit.
Soup RowOfTriangles(int count) {
    Soup soup;
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(i);
        soup.Add({x, 0, 0}, {x + 0.5f, 0, 0}, {x, 0.5f, 0});
    }
    return soup;
}

// The nearest hit over all triangles, tested one by one with the plane crossing and the
// point-in-triangle test, as the tree must find it.
struct BruteHit {
    bool hit = false;
    float t = 0;
    int32_t id = -1;
};
BruteHit BruteForce(const Soup& soup, const Vector3& start, const Vector3& end) {
    BruteHit best;
    const Vector3 d = Vector3Subtract(end, start);
    for (uint32_t i = 0; i < soup.indices.size(); i += 3) {
        const Vector3& k = soup.positions[soup.indices[i]];
        const Vector3& l = soup.positions[soup.indices[i + 1]];
        const Vector3& m = soup.positions[soup.indices[i + 2]];
        // Degenerate triangles are skipped with the same threshold as in AddTriangle; otherwise
        // the search could report a triangle that the tree has rejected.
        if (Vector3Dot(TriangleUnitNormal(k, l, m), TriangleUnitNormal(k, l, m)) < 0.1f) continue;
        const Vector3 n = TriangleNormal(k, l, m);
        const float p = Vector3Dot(n, k), a = Vector3Dot(n, start), b = Vector3Dot(n, end);
        // Only two ends strictly on one side rule the triangle out, so a segment that starts or
        // ends on the plane still counts.
        if ((a > p && b > p) || (a < p && b < p)) continue;
        // With a = 0, b = 3 and p = 1 this gives (0 - 1) / (0 - 3) = 1/3. If a equals b here, both
        // also equal p, or the check above would have skipped the triangle: the segment lies in
        // the plane, and its start is the point tested.
        const float s = a - b != 0.0f ? (a - p) / (a - b) : 0.0f;
        const Vector3 point = a - b != 0.0f ? Vector3Add(start, Vector3Scale(d, s)) : start;
        if (!PointInTriangle(n, k, l, m, point)) continue;
        // On equal s the later triangle wins, so the id may differ from the tree's where triangles
        // touch or overlap, while t agrees.
        if (!best.hit || s <= best.t) best = {true, s, static_cast<int32_t>(i)};
    }
    return best;
}

// The real box of a node: the box of every corner of the triangles below it.
CollisionBox RealBox(const QVAxisBoxTree& tree, int32_t index) {
    const BoxTreeNode& node = tree.Node(index);
    CollisionBox box{{3e38f, 3e38f, 3e38f}, {-3e38f, -3e38f, -3e38f}};
    auto grow = [&box](const Vector3& p) {
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    };
    // The sign tells the node kinds apart: child indices are never negative, while a leaf stores a
    // complement, -1 for position 0.
    if (node.first >= 0) {
        for (int32_t child : {node.first, node.second}) {
            const CollisionBox b = RealBox(tree, child);
            grow(b.min);
            grow(b.max);
        }
    } else {
        for (int32_t i = 0; i < node.second; ++i) {
            Vector3 corners[3];
            EXPECT_TRUE(tree.Geometry()->GetTriangle(tree.LeafTriangleId(~node.first + i), corners));
            for (const Vector3& c : corners) grow(c);
        }
    }
    return box;
}

TEST(QVAxisBoxTree, LeavesHoldAtMostSixtyFourAndChildrenGetEvenCountsWhenTheyCan) {
    struct Case {
        int triangles;
        int32_t rootFirst, rootSecond;  // for a leaf root
        int leftCount, rightCount;      // for an inner root
    };
    // With 65 triangles the halves are 32 and 33. With 66 they would be 33 and 33, so one triangle
    // moves over to make 32 and 34. A leaf root starts at position 0, whose complement is -1.
    const Case cases[] = {{64, -1, 64, 0, 0}, {65, 1, 2, 32, 33}, {66, 1, 2, 32, 34}};
    for (const Case& c : cases) {
        const Soup soup = RowOfTriangles(c.triangles);
        CollisionGeometrySharingInterface geometry = soup.Geometry();
        QVAxisBoxTree tree;
        ASSERT_TRUE(BuildCollisionTree(tree, geometry)) << c.triangles;
        const BoxTreeNode& root = tree.Node(0);
        EXPECT_EQ(root.first, c.rootFirst) << c.triangles;
        EXPECT_EQ(root.second, c.rootSecond) << c.triangles;
        if (c.leftCount) {
            ASSERT_EQ(tree.NodeCount(), 3);
            EXPECT_EQ(tree.Node(1).second, c.leftCount) << c.triangles;
            EXPECT_EQ(tree.Node(2).second, c.rightCount) << c.triangles;
            EXPECT_LT(tree.Node(1).first, 0);
            EXPECT_LT(tree.Node(2).first, 0);
        }
        EXPECT_EQ(tree.LeafIdCount(), c.triangles);
        EXPECT_EQ(tree.GetMemorySize(), 20 * tree.NodeCount() + 3 * c.triangles);
    }
}

TEST(QVAxisBoxTree, WeldsEqualCornersAndCountsRejectedTriangles) {
    QVAxisBoxTree tree;
    tree.BeginBuild(nullptr);
    tree.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0);
    tree.AddTriangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0}, 3);  // shares the edge (1,0,0)-(0,1,0)
    EXPECT_EQ(tree.WeldedVertexCount(), 4);
    EXPECT_EQ(tree.TriangleCount(), 2);
    // Rejection happens before welding, so the vertex count below stays at 4 although these
    // triangles bring new corner positions.
    tree.AddTriangle({2, 2, 2}, {2, 2, 2}, {2, 2, 2}, 6);           // all corners equal
    tree.AddTriangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 9);           // zero area
    tree.AddTriangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5}, 512 << 16);   // chunk 512
    EXPECT_EQ(tree.RejectedCount(), 3);
    EXPECT_EQ(tree.TriangleCount(), 2);
    EXPECT_EQ(tree.WeldedVertexCount(), 4);
    EXPECT_TRUE(tree.Build());
}

TEST(QVAxisBoxTree, OnlyRejectedTrianglesBuildNoTreeAndAnswerNoHit) {
    QVAxisBoxTree tree;
    tree.BeginBuild(nullptr);
    tree.AddTriangle({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 0);
    tree.AddTriangle({0, 0, 5}, {1, 0, 5}, {0, 1, 5}, 600 << 16);
    EXPECT_EQ(tree.RejectedCount(), 2);
    EXPECT_FALSE(tree.Build());
    EXPECT_EQ(tree.NodeCount(), 0);
    QVSegmentHit hit;
    EXPECT_FALSE(tree.QuerySegment(hit, {0, 0, -10}, {0, 0, 10}));
    EXPECT_EQ(hit.t, -1.0f);
    EXPECT_EQ(hit.triangleId, -1);
    EXPECT_EQ(hit.extra, -1);
}

TEST(QVAxisBoxTree, ReportsTheHitNearerTheStart) {
    Soup soup;
    soup.Add({-1, -1, 1}, {1, -1, 1}, {-1, 1, 1});   // id 0, at z = 1
    soup.Add({-1, -1, 2}, {1, -1, 2}, {-1, 1, 2});   // id 3, at z = 2
    CollisionGeometrySharingInterface geometry = soup.Geometry();
    QVAxisBoxTree tree;
    ASSERT_TRUE(BuildCollisionTree(tree, geometry));
    QVSegmentHit hit;
    // z runs from 0 to 3 and meets z = 1 first, at t = 1/3. In the opposite direction z = 2 comes
    // first, hence id 3 below.
    ASSERT_TRUE(tree.QuerySegment(hit, {-0.5f, -0.5f, 0}, {-0.5f, -0.5f, 3}));
    EXPECT_EQ(hit.triangleId, 0);
    EXPECT_FLOAT_EQ(hit.t, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(hit.point.z, 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(hit.normal.z), 1.0f);  // unit length
    EXPECT_EQ(hit.extra, -1);
    ASSERT_TRUE(tree.QuerySegment(hit, {-0.5f, -0.5f, 3}, {-0.5f, -0.5f, 0}));
    EXPECT_EQ(hit.triangleId, 3);
    // Ending just before the first triangle: no hit.
    EXPECT_FALSE(tree.QuerySegment(hit, {-0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0.999f}));
    // Touching it exactly with the end point is a hit at t = 1.
    ASSERT_TRUE(tree.QuerySegment(hit, {-0.5f, -0.5f, 0}, {-0.5f, -0.5f, 1}));
    EXPECT_FLOAT_EQ(hit.t, 1.0f);
}

TEST(QVAxisBoxTree, EveryDecodedBoxContainsItsNodesRealBox) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        // The centre scale is shared by the whole tree. With seed 3 the centres reach about 5000,
        // so one centre step is about 5000 / 32767 = 0.15, and the half extents have to absorb an
        // error of up to that size.
        const Soup soup = RandomSoup(seed, 3000, seed == 3 ? 5000.0f : 50.0f, 2.0f);
        CollisionGeometrySharingInterface geometry = soup.Geometry();
        QVAxisBoxTree tree;
        ASSERT_TRUE(BuildCollisionTree(tree, geometry));
        ASSERT_GT(tree.NodeCount(), 3);
        // Every split leaves at least 32 triangles a leaf: nodes stay within 2n / 32.
        EXPECT_LE(tree.NodeCount(), 2 * 3000 / 32);
        EXPECT_EQ(tree.LeafIdCount(), 3000);
        for (int32_t i = 0; i < tree.NodeCount(); ++i) {
            const CollisionBox real = RealBox(tree, i);
            const CollisionBox decoded = tree.DequantiseNode(i);
            // There is no tolerance here: a decoded box that is short by the smallest amount could
            // make a query skip a node that holds a hit.
            EXPECT_LE(decoded.min.x, real.min.x) << i;
            EXPECT_LE(decoded.min.y, real.min.y) << i;
            EXPECT_LE(decoded.min.z, real.min.z) << i;
            EXPECT_GE(decoded.max.x, real.max.x) << i;
            EXPECT_GE(decoded.max.y, real.max.y) << i;
            EXPECT_GE(decoded.max.z, real.max.z) << i;
        }
    }
}

TEST(QVAxisBoxTree, AgreesWithBruteForceOnRandomSoups) {
    struct Case {
        uint32_t seed;
        int triangles;
        float spread, size;
        bool flat;
    };
    const Case cases[] = {{11, 2000, 20, 2, false}, {12, 500, 5, 3, false}, {13, 1500, 20, 2, true}};
    for (const Case& c : cases) {
        const Soup soup = RandomSoup(c.seed, c.triangles, c.spread, c.size, c.flat);
        CollisionGeometrySharingInterface geometry = soup.Geometry();
        QVAxisBoxTree tree;
        ASSERT_TRUE(BuildCollisionTree(tree, geometry));
        std::mt19937 rng(c.seed * 7);
        std::uniform_real_distribution<float> where(-c.spread * 1.2f, c.spread * 1.2f);
        int hits = 0;
        for (int q = 0; q < 1500; ++q) {
            Vector3 start{where(rng), where(rng), where(rng)};
            Vector3 end{where(rng), where(rng), where(rng)};
            if (c.flat) {
                // Puts the start above and the end below z = 0, so each segment crosses the plane
                // that holds all the triangles.
                start.z = 1 + std::fabs(start.z);
                end.z = -1 - std::fabs(end.z);
            }
            const BruteHit expected = BruteForce(soup, start, end);
            QVSegmentHit hit;
            const bool found = tree.QuerySegment(hit, start, end);
            ASSERT_EQ(found, expected.hit) << "seed " << c.seed << " query " << q;
            if (!found) continue;
            ++hits;
            // Exact equality, so this holds only while the tree's arithmetic for t gives bit for
            // bit the same result as BruteForce.
            EXPECT_EQ(hit.t, expected.t) << "seed " << c.seed << " query " << q;
            if (hit.triangleId != expected.id) {
                // Only an equally near triangle may be reported instead.
                const Vector3* p = &soup.positions[static_cast<size_t>(hit.triangleId)];
                EXPECT_EQ(BruteForce(Soup{{p[0], p[1], p[2]}, {0, 1, 2}}, start, end).t, expected.t);
            }
        }
        EXPECT_GT(hits, 50) << "the soup must be hit often enough to mean something";
    }
}

TEST(QVAxisBoxTree, DegenerateExtentsAndSegmentsNeitherDivideByZeroNorMiss) {
    // Every triangle in the plane z = 0 and every centre on the axis: flat boxes on one axis.
    Soup soup;
    // Each box runs from -r to r in x and y, so every centre is 0 and so is the largest one: the
    // builder's centre scale has to come out as 0 rather than as 32767 / 0.
    for (int i = 0; i < 200; ++i) {
        const float r = 1.0f + static_cast<float>(i);
        soup.Add({-r, -r, 0}, {r, -r, 0}, {-r, r, 0});
    }
    CollisionGeometrySharingInterface geometry = soup.Geometry();
    QVAxisBoxTree tree;
    ASSERT_TRUE(BuildCollisionTree(tree, geometry));
    QVSegmentHit hit;
    // All 200 triangles contain this point at the same t, so the reported id is left unchecked.
    ASSERT_TRUE(tree.QuerySegment(hit, {-0.5f, -0.5f, 1}, {-0.5f, -0.5f, -1}));
    EXPECT_FLOAT_EQ(hit.t, 0.5f);
    // A segment of length 0 lying on the triangles is a hit at its start.
    ASSERT_TRUE(tree.QuerySegment(hit, {-0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}));
    EXPECT_EQ(hit.t, 0.0f);
    EXPECT_FALSE(tree.QuerySegment(hit, {-0.5f, -0.5f, 1}, {-0.5f, -0.5f, 1}));
    // A mesh whose points are all equal builds nothing.
    Soup same;
    for (int i = 0; i < 100; ++i) same.Add({3, 3, 3}, {3, 3, 3}, {3, 3, 3});
    CollisionGeometrySharingInterface sameGeometry = same.Geometry();
    QVAxisBoxTree empty;
    EXPECT_FALSE(BuildCollisionTree(empty, sameGeometry));
    EXPECT_FALSE(empty.QuerySegment(hit, {3, 3, 0}, {3, 3, 6}));
}

TEST(BuildCollisionTree, IdsNameChunkAndIndexPositionAndBadMeshesBuildNoTree) {
    const Vector3 positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const uint32_t indices[] = {0, 1, 2, 1, 3, 2};
    const Vector3 raised[] = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
    const uint32_t one[] = {0, 1, 2};
    CollisionGeometrySharingInterface geometry({{positions, 4, indices, 6}, {raised, 3, one, 3}});
    QVAxisBoxTree tree;
    ASSERT_TRUE(BuildCollisionTree(tree, geometry));
    QVSegmentHit hit;
    // Here x + y = 1.6 lies beyond the shared edge x + y = 1, so only the second triangle can be
    // hit; the raised triangle at z = 5 is out of the segment's reach.
    ASSERT_TRUE(tree.QuerySegment(hit, {0.8f, 0.8f, 1}, {0.8f, 0.8f, -1}));
    EXPECT_EQ(hit.triangleId, 3);  // chunk 0, second triangle
    // z runs from 9 to -1, so the raised triangle is met at t = 0.4, before the plane z = 0 at t =
    // 0.9.
    ASSERT_TRUE(tree.QuerySegment(hit, {0.2f, 0.2f, 9}, {0.2f, 0.2f, -1}));
    EXPECT_EQ(hit.triangleId, 1 << 16);

    // A triangle starting past index position 65535 would spill into the chunk bits.
    std::vector<uint32_t> many(65541);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint32_t>(i % 4);
    // The last triangle now starts at 65538, and that one alone makes the build of the whole mesh
    // fail.
    many.resize(65538 + 3);
    CollisionGeometrySharingInterface tooLong({{positions, 4, many.data(), static_cast<uint32_t>(many.size())}});
    QVAxisBoxTree none;
    EXPECT_FALSE(BuildCollisionTree(none, tooLong));
    EXPECT_EQ(none.NodeCount(), 0);
    many.resize(65535 + 1);  // the last whole triangle starts at 65532
    CollisionGeometrySharingInterface longest({{positions, 4, many.data(), static_cast<uint32_t>(many.size())}});
    // 65536 indices make 21845 whole triangles with one index left over, which does not fail the
    // build. The tree left empty by the failed build above can be built again.
    EXPECT_TRUE(BuildCollisionTree(none, longest));

    const uint32_t outside[] = {0, 1, 7};
    CollisionGeometrySharingInterface badIndex({{positions, 4, outside, 3}});
    QVAxisBoxTree bad;
    EXPECT_FALSE(BuildCollisionTree(bad, badIndex));
    const Vector3 notFinite[] = {{0, 0, 0}, {1, 0, 0}, {0, NAN, 0}};
    CollisionGeometrySharingInterface nan({{notFinite, 3, one, 3}});
    EXPECT_FALSE(BuildCollisionTree(bad, nan));
}

} // namespace
