// The viewer's device, call checks and pictures.
#include "tools/matview/MatViewDevice.h"

#include <filesystem>

#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/ImageFiles.h"
#include "tools/common/ToolCli.h"

namespace matview {

using namespace gpu;

// Holds the device work around the drawing: result checks, 4 x 4 matrices for row vectors, opening
// a GL device and saving its back buffer as a PNG. Failures are reported by a false or empty
// return together with a reason in the error string, which must not be null; Check leaves that
// string alone on success.
bool Check(HRESULT result, const char* call, std::string* error) {
    if (SUCCEEDED(result)) return true;
    *error = std::string(call) + " failed: " + ResultName(result);
    return false;
}

D3DMATRIX Identity() {
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// With row vectors, a applies first and b second, as in view times projection. The output starts
// at zero because the products are summed into it.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) out.m[r][c] += a.m[r][k] * b.m[k][c];
    return out;
}

Device OpenDevice(uint32_t width, uint32_t height, bool window, const char* title,
                  std::string* error) {
    Device opened;
    DeviceChoice choice;
    choice.kind = DeviceKind::GL;
    choice.window = window;
    choice.windowTitle = title;
    opened.d3d = Ref<IDirect3D9>::Adopt(OpenDirect3D(choice, error));
    // The prefix is put before the reason OpenDirect3D left, so the string must not be cleared in
    // between.
    if (!opened.d3d) {
        *error = "no GL device: " + *error;
        return opened;
    }
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    // Render's read-back surface uses this same format; change both together.
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    // On failure the device Ref is emptied, and the caller has to test the returned Device before
    // use.
    if (!Check(opened.d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                        &parameters, opened.device.Out()),
               "CreateDevice", error))
        opened.device = Ref<IDirect3DDevice9>();
    return opened;
}

bool SaveBackBuffer(IDirect3DDevice9* device, const std::string& path, std::string* error) {
    Ref<IDirect3DSurface9> back;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
    Ref<ID3DXBuffer> png;
    if (!back || !Check(D3DXSaveSurfaceToFileInMemory(png.Out(), D3DXIFF_PNG, back.Get(), nullptr,
                                                      nullptr),
                        "D3DXSaveSurfaceToFileInMemory", error))
        return false;
    std::error_code code;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The error code is not examined: a folder that could not be made shows up as a failed write
    // below, with the path in the message.
    if (!folder.empty()) std::filesystem::create_directories(folder, code);
    std::string reason;
    if (!toolcli::WriteFile(path, png->GetBufferPointer(), png->GetBufferSize(), &reason)) {
        *error = path + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace matview
