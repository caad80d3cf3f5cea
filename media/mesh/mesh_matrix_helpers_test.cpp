#include "media/mesh/mesh_matrix_helpers.h"

#include <gtest/gtest.h>

namespace Vex {
namespace {

TEST(MeshMatrixHelpers, ScaleTranslateAndProjectByColumns) {
    Matrix4 m;
    m.m[12] = 1.0f;
    ScaleMatrixAxes(m.m, {2, 3, 4});
    EXPECT_EQ(m.TransformPoint({1, 1, 1}), (Vector3{3, 3, 4}));  // scaled first, then moved

    // A quarter turn about z, then a move along the local x axis lands on the world y axis.
    Quaternion quarter;
    quarter.Set(Matrix3{{0, 1, 0, -1, 0, 0, 0, 0, 1}});
    Matrix4 turn = QuaternionToMatrix4(quarter);
    TranslateMatrix(turn, {2, 0, 0});
    EXPECT_NEAR(turn.m[12], 0.0f, 1e-6f);
    EXPECT_NEAR(turn.m[13], 2.0f, 1e-6f);
    float three[9];
    QuaternionToMatrix3(quarter, three);
    EXPECT_NEAR(three[1], 1.0f, 1e-6f);  // the first column is the turned x axis
    EXPECT_NEAR(three[3], -1.0f, 1e-6f);

    // The fourth row divides: w = 2 halves the point.
    float projective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 2};
    EXPECT_EQ(TransformPointProjective(projective, {2, 4, 6}), (Vector3{3, 2, 3}));
    EXPECT_EQ(MaterialResourceName("tbumptex").View(), "m.tbumptex");
}

} // namespace
} // namespace Vex
