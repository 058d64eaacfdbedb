// D3DX's matrix helpers the renderer uses (constant operators, camera and
// bone matrices), in Direct3D's row-vector convention: p' = p * M.
#pragma once

#include "platform/gpu/D3D9Types.h"

namespace gpu {

struct D3DXVECTOR4 {
    float x = 0, y = 0, z = 0, w = 0;
};

D3DMATRIX* D3DXMatrixIdentity(D3DMATRIX* out);
// out = a * b (out may be a or b).
D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);
D3DMATRIX* D3DXMatrixTranspose(D3DMATRIX* out, const D3DMATRIX* m);
// Null for a singular matrix (out untouched); the determinant when asked.
D3DMATRIX* D3DXMatrixInverse(D3DMATRIX* out, float* determinant, const D3DMATRIX* m);
// out = v * m.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DMATRIX* m);

}  // namespace gpu
