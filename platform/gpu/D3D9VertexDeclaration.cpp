// Declaration type sizes and the flexible-vertex-format translation.
#include "platform/gpu/D3D9VertexDeclaration.h"

namespace gpu {

// Two tables indexed by declaration type code give sizes and component counts, and the format
// translation uses the sizes to place each element right after the one before. All elements go in
// stream 0, so the order in which they are added is the vertex's memory layout.
uint32_t DeclTypeBytes(uint32_t type) {
    static const uint8_t kBytes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof kBytes ? kBytes[type] : 0;
}

uint32_t DeclTypeComponents(uint32_t type) {
    static const uint8_t kComponents[] = {1, 2, 3, 4, 4, 4, 2, 4, 4, 2, 4, 2, 4, 3, 3, 2, 4};
    return type < sizeof kComponents ? kComponents[type] : 0;
}

bool DeclarationFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* elements) {
    elements->clear();
    WORD offset = 0;
    // Records the element at the current offset, then advances it. XYZ, NORMAL, DIFFUSE and one
    // default texture set land at 0, 12, 24 and 28.
    auto add = [&](BYTE type, BYTE usage, BYTE index) {
        elements->push_back(D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset = static_cast<WORD>(offset + DeclTypeBytes(type));
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    // Bits 0x0001 and 0x2000 are the ones refused here; the upper sixteen hold texture coordinate
    // sizes.
    if (fvf & ~(D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 |
                D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u)) {
        return false;
    }
    switch (position) {
        case 0: break;
        case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
        case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
        case D3DFVF_XYZRHW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
        case D3DFVF_XYZB1:
        case D3DFVF_XYZB2:
        case D3DFVF_XYZB3:
        case D3DFVF_XYZB4:
        case D3DFVF_XYZB5: {
            add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
            // Codes step by 2: XYZB3 (0x00A) gives (10 - 6) / 2 + 1 = 3. With a last-beta flag,
            // that is two weights as FLOAT2, then four bytes of indices.
            uint32_t betas = (position - D3DFVF_XYZB1) / 2 + 1;
            const bool lastIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
            const uint32_t weights = lastIndices ? betas - 1 : betas;
            // XYZB1 with a last-beta flag has indices only.
            if (weights > 0) {
                add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + (weights - 1)), D3DDECLUSAGE_BLENDWEIGHT, 0);
            }
            if (lastIndices) {
                add(fvf & D3DFVF_LASTBETA_UBYTE4 ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                    D3DDECLUSAGE_BLENDINDICES, 0);
            }
            break;
        }
        default: return false;
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    const uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Keeps the shift below at 30 or less. On failure the list may be partly filled and has no end
    // marker.
    if (sets > 8) return false;
    for (uint32_t set = 0; set < sets; ++set) {
        static const BYTE kSizeTypes[] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,
                                          D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
        // Two bits per set, where code 0 means two floats and 3 means one.
        add(kSizeTypes[(fvf >> (set * 2 + 16)) & 3], D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(set));
    }
    elements->push_back(D3DDECL_END());
    return true;
}

}  // namespace gpu
