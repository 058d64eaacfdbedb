// Result names and the identity matrix.
#include "platform/gpu/D3D9Types.h"

namespace gpu {

// Turns result codes into printable names and builds the identity matrix; the two functions share
// no state. Names are string literals, so callers keep the pointer as long as they like and never
// free it.
const char* ResultName(HRESULT result) {
    // HRESULT is signed and failures are negative, while the labels are unsigned values above
    // 0x7FFFFFFF. Without the cast they would not convert to the switch type and the code would
    // not compile.
    switch (static_cast<uint32_t>(result)) {
        case 0x80004005u: return "E_FAIL";
        case 0x8007000Eu: return "E_OUTOFMEMORY";
        case 0x80070057u: return "E_INVALIDARG";
        case 0x8876017Cu: return "D3DERR_OUTOFVIDEOMEMORY";
        case 0x88760818u: return "D3DERR_WRONGTEXTUREFORMAT";
        case 0x88760819u: return "D3DERR_UNSUPPORTEDCOLOROPERATION";
        case 0x8876081Au: return "D3DERR_UNSUPPORTEDCOLORARG";
        case 0x8876081Bu: return "D3DERR_UNSUPPORTEDALPHAOPERATION";
        case 0x8876081Cu: return "D3DERR_UNSUPPORTEDALPHAARG";
        case 0x8876081Du: return "D3DERR_TOOMANYOPERATIONS";
        case 0x8876081Eu: return "D3DERR_CONFLICTINGTEXTUREFILTER";
        case 0x8876081Fu: return "D3DERR_UNSUPPORTEDFACTORVALUE";
        case 0x88760821u: return "D3DERR_CONFLICTINGRENDERSTATE";
        case 0x88760822u: return "D3DERR_UNSUPPORTEDTEXTUREFILTER";
        case 0x88760826u: return "D3DERR_CONFLICTINGTEXTUREPALETTE";
        case 0x88760827u: return "D3DERR_DRIVERINTERNALERROR";
        case 0x88760866u: return "D3DERR_NOTFOUND";
        case 0x88760867u: return "D3DERR_MOREDATA";
        case 0x88760868u: return "D3DERR_DEVICELOST";
        case 0x88760869u: return "D3DERR_DEVICENOTRESET";
        case 0x8876086Au: return "D3DERR_NOTAVAILABLE";
        case 0x8876086Bu: return "D3DERR_INVALIDDEVICE";
        case 0x8876086Cu: return "D3DERR_INVALIDCALL";
        // Success codes such as D3D_OK have no case and end here too.
        default: return "UNKNOWN!";
    }
}

D3DMATRIX IdentityMatrix() {
    D3DMATRIX matrix;
    // Only the diagonal is written; D3DMATRIX's own initialiser has already zeroed the other
    // twelve elements.
    for (int i = 0; i < 4; ++i) matrix.m[i][i] = 1.0f;
    return matrix;
}

}  // namespace gpu
