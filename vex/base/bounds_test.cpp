/*
 * Checks the box fit on a rotated, shifted box with known sizes, and the ray test on a cube around
 * the origin. Both use complete sets of corners, so the fitted boxes should match the shapes
 * exactly apart from rounding.
 */
#include "vex/base/bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Vex {
namespace {

TEST(OrientedBox, FitsARotatedBoxAndEnclosesEveryPoint) {
    // The corners of a 4 x 2 x 1 box turned 30 degrees about z, shifted to (5, 0, 1).
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    std::vector<Vector3> points;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose the signs, which yields each corner once.
        const float x = (i & 1) ? 2.0f : -2.0f, y = (i & 2) ? 1.0f : -1.0f, z = (i & 4) ? 0.5f : -0.5f;
        points.push_back({5 + c * x - s * y, s * x + c * y, 1 + z});
    }
    OrientedBox box;
    box.Fit(points.data(), points.size());
    float e[3] = {box.halfExtent.x, box.halfExtent.y, box.halfExtent.z};
    // The order of the fitted axes is not fixed, so the extents are sorted before comparing.
    std::sort(e, e + 3);
    EXPECT_NEAR(e[0], 0.5f, 1e-4);
    EXPECT_NEAR(e[1], 1.0f, 1e-4);
    EXPECT_NEAR(e[2], 2.0f, 1e-4);
    EXPECT_NEAR(box.centre.x, 5.0f, 1e-4);
    EXPECT_NEAR(box.centre.z, 1.0f, 1e-4);
    Vector3 corners[8];
    box.CalcCorners(corners);
    for (const Vector3& p : points) {
        bool found = false;
        // Corner order and axis signs may differ from the input, so a match with any corner is
        // accepted.
        for (const Vector3& q : corners) found = found || (q - p).Length() < 1e-3f;
        EXPECT_TRUE(found);
    }

    OrientedBox none;
    none.Fit(nullptr, 0);
    EXPECT_TRUE(none.IsZero());
}

} // namespace
} // namespace Vex

namespace Vex {
namespace {

TEST(OrientedBoxRay, MeetsTheForwardHalfLineOnly) {
    const Vector3 cube[] = {{-1, -1, -1}, {1, 1, 1}, {-1, 1, -1}, {1, -1, 1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, -1}, {-1, 1, 1}};
    OrientedBox box;
    // With all eight corners present the mixed covariance terms cancel, so the axes stay the
    // coordinate axes and each half extent is 1.
    box.Fit(cube, 8);
    struct Case {
        Ray ray;
        bool hit;
    } cases[] = {
        {{{0, 0, -5}, {0, 0, 1}}, true},     // towards the box
        {{{0, 0, -5}, {0, 0, -1}}, false},   // away from it
        {{{0, 0, 0}, {1, 0, 0}}, true},      // from inside
        {{{3, 0, -5}, {0, 0, 1}}, false},    // beside it
        {{{1, 1, -5}, {0, 0, 1}}, true},     // along an edge
        {{{-5, 0.5f, -5}, {0.70710678f, 0, 0.70710678f}}, true},
    };
    // The ray along an edge starts exactly on two slab limits and counts as a hit because the
    // comparisons include equality.
    for (const Case& c : cases) EXPECT_EQ(box.TestCollision(c.ray), c.hit);
    EXPECT_FALSE(OrientedBox{}.TestCollision({{0, 0, 0}, {0, 0, 1}}));  // never fitted
}

} // namespace
} // namespace Vex
