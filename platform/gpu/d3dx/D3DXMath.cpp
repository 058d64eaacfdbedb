// Matrix helpers.
#include "platform/gpu/D3DXMath.h"

#include <cmath>

namespace gpu {

// Computes D3DX matrix and vector operations on 4 x 4 matrices that act on row vectors. Results
// are built apart from the destination and stored last, so out may be the same object as an input.
// Each function returns out, except that the inverse returns null for a matrix it cannot invert.
D3DMATRIX* D3DXMatrixIdentity(D3DMATRIX* out) {
    *out = IdentityMatrix();
    return out;
}

D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
    D3DMATRIX product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a->m[r][k] * b->m[k][c];
            product.m[r][c] = sum;
        }
    }
    *out = product;
    return out;
}

D3DMATRIX* D3DXMatrixTranspose(D3DMATRIX* out, const D3DMATRIX* m) {
    D3DMATRIX transposed;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) transposed.m[r][c] = m->m[c][r];
    }
    *out = transposed;
    return out;
}

D3DMATRIX* D3DXMatrixInverse(D3DMATRIX* out, float* determinant, const D3DMATRIX* m) {
    // Gauss-Jordan elimination with partial pivoting, in double.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m->m[r][c];
            // The right half starts as the identity and holds the inverse once the left half has
            // been reduced to it.
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    double det = 1.0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        // A column without a usable pivot means a singular matrix. Neither out nor determinant has
        // been written at this point.
        if (std::fabs(a[pivot][col]) < 1e-12) return nullptr;
        if (pivot != col) {
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
            det = -det;
        }
        // The determinant is the product of the pivots before scaling, with its sign flipped for
        // each row swap.
        det *= a[col][col];
        const double scale = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double factor = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= factor * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(a[r][c + 4]);
    }
    if (determinant) *determinant = static_cast<float>(det);
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DMATRIX* m) {
    const float in[4] = {v->x, v->y, v->z, v->w};
    float result[4];
    for (int c = 0; c < 4; ++c) {
        // A vector of 0, 0, 0, 1 returns row 3, where a translation is kept.
        result[c] = in[0] * m->m[0][c] + in[1] * m->m[1][c] + in[2] * m->m[2][c] + in[3] * m->m[3][c];
    }
    *out = D3DXVECTOR4{result[0], result[1], result[2], result[3]};
    return out;
}

}  // namespace gpu
