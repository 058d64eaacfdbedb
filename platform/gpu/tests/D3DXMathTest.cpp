// Matrix helpers: products in the row-vector order, inverses, transposes.
#include <gtest/gtest.h>

#include "platform/gpu/D3DXMath.h"

namespace {

using namespace gpu;

// An affine matrix for row vectors: x' = 2x + 5, y' = -z + 6, z' = 3y + 7, with the translation in
// the last row. Its determinant is 2 * (0 * 0 - 3 * -1) = 6, and its lack of symmetry makes a swap
// of rows and columns show.
D3DMATRIX Sample() {
    D3DMATRIX m;
    const float values[16] = {2, 0, 0, 0, 0, 0, 3, 0, 0, -1, 0, 0, 5, 6, 7, 1};
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = values[i];
    return m;
}

TEST(D3DXMath, InverseUndoesTheMatrixAndRefusesSingularOnes) {
    const D3DMATRIX m = Sample();
    D3DMATRIX inverse, product;
    float determinant = 0;
    ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &m), nullptr);
    EXPECT_FLOAT_EQ(determinant, 6.0f);
    D3DXMatrixMultiply(&product, &m, &inverse);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << r << "," << c;
    }
    D3DMATRIX singular = m;
    // Row 1 held nothing but this 3, so without it the row is all zeros and the determinant is 0.
    singular.m[1][2] = 0;
    D3DMATRIX untouched = IdentityMatrix();
    EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &singular), nullptr);
    // The 1 comes from the identity put there before the call: a refused inverse must leave it
    // standing.
    EXPECT_EQ(untouched.m[0][0], 1.0f);
}

TEST(D3DXMath, PointsTravelThroughRowsAndTransposeSwapsThem) {
    const D3DMATRIX m = Sample();
    const D3DXVECTOR4 point{1, 1, 1, 1};
    D3DXVECTOR4 moved;
    D3DXVec4Transform(&moved, &point, &m);
    EXPECT_FLOAT_EQ(moved.x, 7.0f);  // 2 + 5
    EXPECT_FLOAT_EQ(moved.y, 5.0f);  // -1 + 6
    EXPECT_FLOAT_EQ(moved.z, 10.0f); // 3 + 7
    EXPECT_FLOAT_EQ(moved.w, 1.0f);
    D3DMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &m);
    EXPECT_EQ(transposed.m[3][0], 0.0f);
    EXPECT_EQ(transposed.m[0][3], 5.0f);
    D3DXMatrixMultiply(&transposed, &transposed, &transposed);  // in place
    EXPECT_EQ(transposed.m[0][0], 4.0f);
}

}  // namespace
