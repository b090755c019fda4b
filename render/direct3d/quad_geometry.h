// The quads of the Direct3D pass: the engine's 84-byte vertex, the
// sub-pixel texture coordinates of a tile's edges, and the rotation of a
// quad about a centre (the D3DX matrix conventions: row vectors, roll about
// z first, then pitch about x, then yaw about y).
#pragma once

#include <cstdint>

struct QuadVertex {
    float X, Y, Z, Rhw;
    uint32_t Colour;
    float U, V;
    float MoreTexcoords[14];  // TEXCOORD1..7: never written, left zero
};
static_assert(sizeof(QuadVertex) == 84, "the vertex declaration's stride");

// The fraction of an edge value in 1/65536 steps, truncated toward zero
// (it keeps the sign of e); 0 for an edge that is no finite number.
double EdgeFraction(double e);

// Row-major 4x4 matrix as D3DXMATRIX holds it.
struct Matrix4 {
    float M[4][4];
};
Matrix4 MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix4 MatrixTranslation(float x, float y, float z);
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b);

struct QuadPlacement {
    double Left, Top;      // the tile's top-left on the target
    double Width, Height;  // displayed size
    uint32_t TextureWidth, TextureHeight;
    uint32_t Colour;
    double Yaw, Pitch, Roll;  // degrees
    double CentreX, CentreY;  // pixels
};

// The four vertices, in strip order bottom-left, bottom-right, top-left,
// top-right, rotated about the centre.
void BuildQuad(const QuadPlacement& p, QuadVertex out[4]);
