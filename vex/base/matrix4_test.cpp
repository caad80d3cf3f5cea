/*
 * Checks multiplication order, inversion and parent-child chaining with quarter turns and simple
 * moves, whose results can be worked out by hand. A tolerance absorbs float rounding where needed.
 */
#include "vex/base/matrix4.h"

#include <gtest/gtest.h>

namespace Vex {
namespace {

Matrix4 Translation(float x, float y, float z) {
    Matrix4 m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// A quarter turn about z (x goes to y), by columns.
Matrix4 QuarterTurnZ() { return Matrix4{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

void ExpectNear(const Vector3& got, const Vector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
}

TEST(Matrix4, ProductAppliesTheRightFactorFirst) {
    const Matrix4 tr = Translation(5, 0, 0) * QuarterTurnZ();  // turn, then move
    // The turn takes (1, 0, 0) to (0, 1, 0), and the move then adds 5 to x.
    ExpectNear(tr.TransformPoint({1, 0, 0}), {5, 1, 0});
    const Matrix4 rt = QuarterTurnZ() * Translation(5, 0, 0);  // move, then turn
    // The move gives (6, 0, 0) first, which the turn takes to (0, 6, 0).
    ExpectNear(rt.TransformPoint({1, 0, 0}), {0, 6, 0});
    EXPECT_EQ(rt.At(1, 3), 5.0f);  // row 1 of the translation column
}

TEST(Matrix4, InverseUndoesTheMatrixAndASingularOneIsLeftAlone) {
    Matrix4 m = Translation(1, 2, 3) * QuarterTurnZ();
    m.m[0] *= 2.0f;  // not rigid: a scale along the first column
    Matrix4 inverse = m;
    ASSERT_TRUE(inverse.Invert());
    const Matrix4 product = m * inverse;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], Matrix4::Identity().m[i], 1e-6f) << i;

    Matrix4 singular;
    // Zeroing the middle diagonal element leaves column 1 all zero, so elimination fails at its
    // second pivot, after work has already begun.
    singular.m[5] = 0.0f;
    const Matrix4 before = singular;
    EXPECT_FALSE(singular.Invert());
    EXPECT_EQ(singular, before);
}

TEST(Transformation, MultiplyTransformPlacesTheChildInItsParent) {
    Transformation parent;
    const float turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    parent = Transformation::MultiplyTransform(parent, turn, {0, 0, 1});
    const float none[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Transformation child = Transformation::MultiplyTransform(parent, none, {2, 0, 0});
    // The parent turns (2, 0, 0) to (0, 2, 0) and then adds its own (0, 0, 1).
    ExpectNear(child.translation, {0, 2, 1});
    // The point is (3, 0, 0) in the parent's space, hence (0, 3, 1) outside.
    ExpectNear(child.Transform({1, 0, 0}), {0, 3, 1});
}

} // namespace
} // namespace Vex
