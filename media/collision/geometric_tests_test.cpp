/*
 * Exercises the triangle tests with small tables of hand-checkable cases, then checks the
 * debug-draw sink. Most cases use one right triangle in the z = 0 plane, so expected distances are
 * simply heights above or below it. The sink test changes a process-wide pointer, while the others
 * work on local values only.
 */
#include "media/collision/geometric_tests.h"

#include <gtest/gtest.h>

#include "media/collision/debug_draw_sink.h"

namespace {

// Legs of length 1 make u the hit's x and v its y. For the first ray case det is 1, u and v are
// 0.25 and t is 2.
const Vector3 kK{0, 0, 0}, kL{1, 0, 0}, kM{0, 1, 0};

// One ray against the shared triangle, with the expected answer and distance.
struct RayCase {
    const char* name;
    bool twoSided;
    Vector3 origin;
    Vector3 direction;
    bool hit;
    float t;  // the nearest distance afterwards (starting from 100)
};

TEST(RayTriangleHit, Cases) {
    // The front face is the one a ray sees when it travels against the normal (L-K)x(M-K),
    // here downwards from +z.
    const RayCase cases[] = {
        {"front face through the centre", false, {0.25f, 0.25f, 2}, {0, 0, -1}, true, 2},
        {"back face, front faces only", false, {0.25f, 0.25f, -2}, {0, 0, 1}, false, 100},
        {"back face, two-sided", true, {0.25f, 0.25f, -2}, {0, 0, 1}, true, 2},
        {"exactly through an edge (v = 0)", false, {0.5f, 0, 1}, {0, 0, -1}, true, 1},
        {"exactly through an edge (u = 0), two-sided", true, {0, 0.5f, -1}, {0, 0, 1}, true, 1},
        {"triangle behind the origin", false, {0.25f, 0.25f, -3}, {0, 0, -1}, true, -3},
        {"beside the triangle", true, {0.75f, 0.75f, 1}, {0, 0, -1}, false, 100},
        {"parallel to the plane", true, {-1, 0.25f, 0}, {1, 0, 0}, false, 100},
    };
    for (const RayCase& c : cases) {
        // Starting at 100 shows that a miss leaves the distance untouched, since the missing cases
        // expect 100 back.
        float nearest = 100;
        EXPECT_EQ(RayTriangleHit(c.twoSided, c.origin, c.direction, kK, kL, kM, nearest), c.hit) << c.name;
        EXPECT_FLOAT_EQ(nearest, c.t) << c.name;
    }
}

// The triangle is hit at t = 2, beyond the 0.5 already recorded, so only the return value reports
// it.
TEST(RayTriangleHit, AFartherHitStillAnswersHitButKeepsTheNearerDistance) {
    float nearest = 0.5f;
    EXPECT_TRUE(RayTriangleHit(false, {0.25f, 0.25f, 2}, {0, 0, -1}, kK, kL, kM, nearest));
    EXPECT_FLOAT_EQ(nearest, 0.5f);
}

TEST(PointInTriangle, EdgesCountAsInsideAndEveryDominantAxisWorks) {
    struct Case {
        Vector3 k, l, m, p;
        bool inside;
    };
    const Case cases[] = {
        {kK, kL, kM, {0.25f, 0.25f, 0}, true},
        {kK, kL, kM, {0.5f, 0, 0}, true},                 // on edge K-L
        {kK, kL, kM, {0.5f, 0.5f, 0}, true},              // on edge L-M
        {kK, kL, kM, {0.5f, -0.0001f, 0}, false},         // just outside K-L
        {kK, kL, kM, {0.6f, 0.6f, 0}, false},
        {kK, kM, kL, {0.25f, 0.25f, 0}, true},            // other winding, normal follows
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0.2f, 0.2f}, true},   // x dominant
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.2f, 0, 0.2f}, true},   // y dominant
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.8f, 0, 0.8f}, false},
    };
    for (const Case& c : cases) {
        // The normal is taken from each case's own corner order, because PointInTriangle needs the
        // two to agree; this lets the swapped winding pass.
        const Vector3 n = TriangleNormal(c.k, c.l, c.m);
        EXPECT_EQ(PointInTriangle(n, c.k, c.l, c.m, c.p), c.inside)
            << c.p.x << "," << c.p.y << "," << c.p.z;
    }
}

TEST(TriangleNormals, OrientationAndDegenerateTriangles) {
    const Vector3 n = TriangleNormal(kK, kL, kM);
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    // The cross product is (0, 0, -4) with length 4, so z comes out as -1.
    const Vector3 u = TriangleUnitNormal({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    EXPECT_FLOAT_EQ(u.x, 0.0f);
    EXPECT_FLOAT_EQ(u.y, 0.0f);
    EXPECT_FLOAT_EQ(u.z, -1.0f);  // (M - K) x (L - K)
    // K and L coincide, so one edge is zero and the cross product vanishes; the zero vector must
    // come back without a division.
    const Vector3 zero = TriangleUnitNormal({1, 2, 3}, {1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

// The local sink takes over the process-wide pointer when constructed. Its destructor sets the
// pointer to null and does not restore the earlier sink, so code running later in this process
// sees null.
TEST(QVDebugVp, StartsEmptyAndDestructionClearsTheProcessPointer) {
    ASSERT_NE(QVDebugVp::Instance(), nullptr);  // the process-wide sink
    {
        QVDebugVp sink;
        EXPECT_EQ(QVDebugVp::Instance(), &sink);
        // DrawLine forwards to the empty DrawPrimitive, so the line arrays must still have size 0
        // below.
        sink.DrawLine({0, 0, 0}, {1, 1, 1}, 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(sink.Lines(i).Size(), 0);
            EXPECT_EQ(sink.Points(i).Size(), 0);
            EXPECT_EQ(sink.Lines(i).Step(), 1000);
        }
        EXPECT_EQ(sink.LineColour(2), 0xFFFF0000u);
        EXPECT_EQ(sink.PointColour(3), 0xFFFF00FFu);
        EXPECT_TRUE(sink.IsEnabled());
    }
    EXPECT_EQ(QVDebugVp::Instance(), nullptr);
}

} // namespace
