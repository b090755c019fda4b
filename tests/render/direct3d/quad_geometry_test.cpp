#include <gtest/gtest.h>

#include <cmath>

#include "render/direct3d/quad_geometry.h"

namespace {

TEST(QuadGeometryTest, EdgeFractionKeepsSixteenBitsAndTheSign) {
    EXPECT_DOUBLE_EQ(EdgeFraction(122.95), 62259.0 / 65536.0);
    EXPECT_DOUBLE_EQ(EdgeFraction(-0.5), -0.5);
    EXPECT_DOUBLE_EQ(EdgeFraction(3.0), 0.0);
}

// Edges far beyond any screen (a layer at X = 4e18 hundredths) have more
// 1/65536 steps than a 64-bit integer holds: the fraction is still the
// edge's own, and a value that is no number at all gives none.
TEST(QuadGeometryTest, EdgeFractionOfEdgesFarOutside) {
    const double far = 140737488355328.0;  // 2^47: e * 65536 is 2^63
    const struct {
        double edge;
        double fraction;
    } cases[] = {
        {4e16, 0.0},
        {-4e16, 0.0},
        {far + 0.5, 0.5},
        {-(far + 0.25), -0.25},
        {1e300, 0.0},
        {-1e300, 0.0},
        {HUGE_VAL, 0.0},
        {-HUGE_VAL, 0.0},
        {std::nan(""), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        EXPECT_EQ(EdgeFraction(c.edge), c.fraction);
    }
    // A quad that far out is built with the plain texture coordinates.
    const QuadPlacement p{4e16, -4e16, 512, 128, 512, 128, 0, 0, 0, 0, 0, 0};
    QuadVertex q[4];
    BuildQuad(p, q);
    EXPECT_EQ(q[0].U, 0.0f);
    EXPECT_EQ(q[1].U, 1.0f);
    EXPECT_EQ(q[2].V, 0.0f);
    EXPECT_EQ(q[0].V, 1.0f);
}

TEST(QuadGeometryTest, StripOrderAndSubPixelTextureCoordinates) {
    // X = 12345 hundredths at 100 %: the quad starts at 123.45 - 0.5.
    const QuadPlacement p{122.95, -0.5, 512, 128, 512, 128, 0x80808080u, 0, 0, 0, 0, 0};
    QuadVertex q[4];
    BuildQuad(p, q);
    const float xs[4] = {122.95f, 634.95f, 122.95f, 634.95f};
    const float ys[4] = {127.5f, 127.5f, -0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q[i].X, xs[i]) << i;
        EXPECT_FLOAT_EQ(q[i].Y, ys[i]) << i;
        EXPECT_EQ(q[i].Colour, 0x80808080u);
        EXPECT_EQ(q[i].Rhw, 1.0f);
    }
    EXPECT_FLOAT_EQ(q[0].U, static_cast<float>(62259.0 / 65536.0 / 512 * 0.25));
    EXPECT_FLOAT_EQ(q[2].V, static_cast<float>(-0.5 / 128 * 0.25));
    EXPECT_FLOAT_EQ(q[0].V, static_cast<float>(1.0 + 0.5 / 128 * 0.25));
}

TEST(QuadGeometryTest, RollTurnsAboutTheCentre) {
    // A quarter turn of roll about (10, 10): (20, 10) goes to (10, 20), as a
    // row vector times the z rotation of the matrix library.
    const QuadPlacement p{10, 10, 10, 10, 16, 16, 0, 0, 0, 90, 10, 10};
    QuadVertex q[4];
    BuildQuad(p, q);
    // Bottom-right (20, 20) -> (0, 20); top-right (20, 10) -> (10, 20).
    EXPECT_NEAR(q[1].X, 0.0f, 1e-4);
    EXPECT_NEAR(q[1].Y, 20.0f, 1e-4);
    EXPECT_NEAR(q[3].X, 10.0f, 1e-4);
    EXPECT_NEAR(q[3].Y, 20.0f, 1e-4);
    // The centre itself stays.
    const QuadPlacement c{10, 10, 0, 0, 16, 16, 0, 30, 40, 50, 10, 10};
    BuildQuad(c, q);
    EXPECT_NEAR(q[0].X, 10.0f, 1e-4);
    EXPECT_NEAR(q[0].Y, 10.0f, 1e-4);
}

TEST(QuadGeometryTest, YawPitchRollMatchesItsParts) {
    // Roll first, then pitch, then yaw.
    const float r = 0.3f, pch = -0.7f, y = 1.1f;
    Matrix4 rz{}, rx{}, ry{};
    for (Matrix4* m : {&rz, &rx, &ry})
        for (int i = 0; i < 4; ++i) m->M[i][i] = 1;
    rz.M[0][0] = std::cos(r), rz.M[0][1] = std::sin(r), rz.M[1][0] = -std::sin(r), rz.M[1][1] = std::cos(r);
    rx.M[1][1] = std::cos(pch), rx.M[1][2] = std::sin(pch), rx.M[2][1] = -std::sin(pch), rx.M[2][2] = std::cos(pch);
    ry.M[0][0] = std::cos(y), ry.M[0][2] = -std::sin(y), ry.M[2][0] = std::sin(y), ry.M[2][2] = std::cos(y);
    const Matrix4 expected = MatrixMultiply(MatrixMultiply(rz, rx), ry);
    const Matrix4 m = MatrixRotationYawPitchRoll(y, pch, r);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.M[i][j], expected.M[i][j], 1e-6) << i << j;
}

}  // namespace
