/*
 * Checks the vector, colour, matrix and quaternion helpers against values worked out by hand or by
 * a plain reference loop. Each test builds its own inputs, so the tests can run in any order.
 * Results that floats hold exactly are compared with EXPECT_EQ; those that involve rounding get a
 * tolerance.
 */
#include "core/math/vector_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(VectorHelpers, PowersOfTwo) {
    struct Case { uint32_t n; bool result; };
    // The list covers zero, the top bit of the unsigned range and numbers with several bits set,
    // such as 768 = 512 + 256.
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {256, true}, {0x80000000u, true},
                          {3, false}, {768, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases) EXPECT_EQ(IsPowerOfTwo(c.n), c.result) << c.n;
}

TEST(VectorHelpers, LengthsAndNormalising) {
    EXPECT_FLOAT_EQ(Vector3Length({3, 4, 0}), 5.0f);
    EXPECT_FLOAT_EQ(Vector3Length({-2, 3, 6}), 7.0f);
    EXPECT_EQ(Vector3Length({0, 0, 0}), 0.0f);
    // 1e30 squared exceeds the float range, so the squared length is already infinite and is
    // returned as it is.
    EXPECT_TRUE(std::isinf(Vector3Length({1e30f, 0, 0})));

    Vector3 v{0, -3, 4};
    Vector3Normalize(v);
    EXPECT_FLOAT_EQ(v.y, -0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    Vector3 zero3;
    Vector3Normalize(zero3);
    EXPECT_EQ(zero3.x, 0.0f);
    EXPECT_EQ(zero3.y, 0.0f);
    EXPECT_EQ(zero3.z, 0.0f);

    Vector4 q{0, 3, 0, 4};
    Vector4Normalize(q);
    EXPECT_FLOAT_EQ(q.y, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);
    Vector4 zero4;
    Vector4Normalize(zero4);
    EXPECT_EQ(zero4.x, 0.0f);
    EXPECT_EQ(zero4.w, 0.0f);
    EXPECT_FALSE(std::isnan(zero4.y));

    // Single-precision accuracy across the exponent range.
    for (float d = 1e-30f; d < 1e30f; d *= 3.7f) {
        // The reference is computed in double, so its own rounding is negligible beside the 3e-7
        // relative tolerance, about two and a half float epsilons.
        const double exact = 1.0 / std::sqrt(static_cast<double>(d));
        ASSERT_NEAR(ReciprocalSqrt(d) / exact, 1.0, 3e-7) << d;
    }
}

TEST(VectorHelpers, Colours) {
    // One component lies above the range, one below, one inside and one on the upper bound.
    const Color c = ColorClamp({1.5f, -0.2f, 0.5f, 1.0f});
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 0.5f);
    EXPECT_EQ(c.a, 1.0f);
    // The green product of 3 shows that modulation does not clamp.
    const Color m = ColorModulate({0.5f, 1, 2, 0}, {0.5f, 3, 0.25f, 9});
    EXPECT_EQ(m.r, 0.25f);
    EXPECT_EQ(m.g, 3.0f);
    EXPECT_EQ(m.b, 0.5f);
    EXPECT_EQ(m.a, 0.0f);
    EXPECT_EQ(ColorScale({1, 2, 3, 4}, 0.5f).a, 2.0f);
    // (3, 4) · 2 = (6, 8); adding (1, 2) gives (7, 10), and subtracting (1, 1) gives (6, 9).
    const Vector2 v = Vector2Subtract(Vector2Add({1, 2}, Vector2Scale({3, 4}, 2)), {1, 1});
    EXPECT_EQ(v.x, 6.0f);
    EXPECT_EQ(v.y, 9.0f);
}

TEST(VectorHelpers, Matrices) {
    // The first four stored values are the first column as written: 1, 5, 9, 13.
    const Matrix4 a = Matrix4Set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(a.m[0], 1.0f);
    EXPECT_EQ(a.m[1], 5.0f);
    EXPECT_EQ(a.m[2], 9.0f);
    EXPECT_EQ(a.m[3], 13.0f);
    EXPECT_EQ(a.m[4], 2.0f);

    // A plain product in index order: out[4i + j] = sum a[4i + k] b[4k + j].
    Matrix4 x, y;
    // Small whole numbers keep each product and sum exact in a float, so the results can be
    // compared for equality.
    for (int i = 0; i < 16; ++i) {
        x.m[i] = static_cast<float>(i + 1);
        y.m[i] = static_cast<float>(i % 3);
    }
    Matrix4 expected;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) expected.m[4 * i + j] += x.m[4 * i + k] * y.m[4 * k + j];
    Matrix4 out;
    Matrix4Multiply(x, y, out);
    Matrix4 inPlace = y;
    Matrix4MultiplyInPlace(x, inPlace);
    // Here the output is the left operand; the in-place call above covers the right one.
    Matrix4 aliased = x;
    Matrix4Multiply(aliased, y, aliased);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(out.m[i], expected.m[i]) << i;
        EXPECT_EQ(inPlace.m[i], expected.m[i]) << i;
        EXPECT_EQ(aliased.m[i], expected.m[i]) << i;
    }
}

TEST(VectorHelpers, QuaternionRotation) {
    Matrix3 m;
    QuaternionToMatrix3({0, 0, 0, 1}, m);
    // Indices 0, 4 and 8 are the diagonal.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], (i % 4 == 0) ? 1.0f : 0.0f) << i;

    // A quarter turn about z.
    const float h = std::sqrt(0.5f);
    // z and w are the sine and cosine of 45 degrees, half the turn. 2 · z · w = 1 lands at index 1
    // and its negative at index 3, up to the rounding of h.
    QuaternionToMatrix3({0, 0, h, h}, m);
    const float expected[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], expected[i], 1e-6f) << i;
}

} // namespace
