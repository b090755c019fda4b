/*
 * Turns a tile's placement into four strip vertices. BuildQuad first lays the corners out
 * unrotated, nudging each texture coordinate by the sub-pixel fraction of its edge. If some angle
 * is non-zero, it then sends all four through one matrix that moves the centre to the origin,
 * rotates, and moves back. Vectors are rows, so in a product the left matrix acts first and
 * swapping factors changes the result.
 */
#include "render/direct3d/quad_geometry.h"

#include <cmath>

namespace {

// Pi / 180 at single precision, so 90 degrees comes out very slightly below pi / 2.
constexpr double kDegreesToRadians = 0.01745329238474369;

Matrix4 Identity() {
    Matrix4 m{};
    for (int i = 0; i < 4; ++i) m.M[i][i] = 1.0f;
    return m;
}

// The position as a row vector times the matrix (w = 1, no division: the
// matrices here are affine).
void Transform(const Matrix4& m, QuadVertex& v) {
    // Copied first, because v.X is overwritten while Y and Z still need the old value.
    const float x = v.X, y = v.Y, z = v.Z;
    v.X = x * m.M[0][0] + y * m.M[1][0] + z * m.M[2][0] + m.M[3][0];
    v.Y = x * m.M[0][1] + y * m.M[1][1] + z * m.M[2][1] + m.M[3][1];
    v.Z = x * m.M[0][2] + y * m.M[1][2] + z * m.M[2][2] + m.M[3][2];
}

}  // namespace

// For 10.75 the steps are 704512, the remainder 49152 and the result 0.75; -10.75 gives -0.75.
double EdgeFraction(double e) {
    // The steps are counted in floating point: trunc and fmod are exact, so
    // the result is the integer remainder's wherever that fits, and an edge
    // beyond a 64-bit count of steps (a far-off layer) keeps its own
    // fraction instead of overflowing the conversion.
    const double steps = std::trunc(e * 65536.0);
    // A huge finite e can overflow in the product and land here too; fmod of an infinity would put
    // NaN into the texture coordinates.
    if (!std::isfinite(steps)) return 0.0;
    return std::fmod(steps, 65536.0) / 65536.0;
}

// With roll alone at 90 degrees, sr is 1 and cr is 0, so (1, 0) goes to (0, 1): clockwise, as
// BuildQuad's y grows downwards.
Matrix4 MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
    const float sr = std::sin(roll), cr = std::cos(roll);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    Matrix4 m = Identity();
    m.M[0][0] = sr * sp * sy + cr * cy;
    m.M[0][1] = sr * cp;
    m.M[0][2] = sr * sp * cy - cr * sy;
    m.M[1][0] = cr * sp * sy - sr * cy;
    m.M[1][1] = cr * cp;
    m.M[1][2] = cr * sp * cy + sr * sy;
    m.M[2][0] = cp * sy;
    m.M[2][1] = -sp;
    m.M[2][2] = cp * cy;
    return m;
}

Matrix4 MatrixTranslation(float x, float y, float z) {
    Matrix4 m = Identity();
    m.M[3][0] = x;
    m.M[3][1] = y;
    m.M[3][2] = z;
    return m;
}

Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.M[i][j] += a.M[i][k] * b.M[k][j];
    return r;
}

void BuildQuad(const QuadPlacement& p, QuadVertex out[4]) {
    const double left = p.Left, right = p.Left + p.Width;
    const double top = p.Top, bottom = p.Top + p.Height;
    const double w = p.TextureWidth, h = p.TextureHeight;
    // A left edge at 10.5 on a texture 256 wide gives 0.5 / 256 * 0.25, about 0.00049;
    // whole-number edges give exactly 0 and 1.
    const auto uLeft = static_cast<float>(EdgeFraction(left) / w * 0.25);
    const auto uRight = static_cast<float>(1.0 + EdgeFraction(right) / w * 0.25);
    const auto vTop = static_cast<float>(EdgeFraction(top) / h * 0.25);
    const auto vBottom = static_cast<float>(1.0 + EdgeFraction(bottom) / h * 0.25);
    const double xs[4] = {left, right, left, right};
    const double ys[4] = {bottom, bottom, top, top};
    const float us[4] = {uLeft, uRight, uLeft, uRight};
    const float vs[4] = {vBottom, vBottom, vTop, vTop};
    for (int i = 0; i < 4; ++i) {
        out[i] = QuadVertex{};
        out[i].X = static_cast<float>(xs[i]);
        out[i].Y = static_cast<float>(ys[i]);
        out[i].Rhw = 1.0f;
        out[i].Colour = p.Colour;
        out[i].U = us[i];
        out[i].V = vs[i];
    }
    // An unrotated quad keeps its corners free of matrix rounding, and its centre plays no part.
    if (p.Yaw == 0 && p.Pitch == 0 && p.Roll == 0) return;
    const auto cx = static_cast<float>(p.CentreX), cy = static_cast<float>(p.CentreY);
    const Matrix4 m = MatrixMultiply(
        MatrixMultiply(MatrixTranslation(-cx, -cy, 0),
                       MatrixRotationYawPitchRoll(static_cast<float>(p.Yaw * kDegreesToRadians),
                                                  static_cast<float>(p.Pitch * kDegreesToRadians),
                                                  static_cast<float>(p.Roll * kDegreesToRadians))),
        MatrixTranslation(cx, cy, 0));
    // Rhw stays 1 however far yaw or pitch moves a corner in Z.
    for (int i = 0; i < 4; ++i) Transform(m, out[i]);
}
