// HLSL texts through the device layer's compiler, which compiles in its
// helper process (fv_shaderc): any text either compiles or fails with a
// message, and neither a damaged text nor a crash of the system's shader
// compiler takes this process down. What compiles is whole: its code reads
// back with a constant table and makes a program on the simulating device.
// The first byte picks the profile, the rest is the text; the entry point
// is "main".
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/gpu/D3DX.h"
#include "platform/gpu/SimulatedDevice.h"

namespace {

using namespace gpu;

IDirect3DDevice9* Device() {
    static Ref<IDirect3D9> d3d = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D({TypicalSimulatedAdapter()}));
    static Ref<IDirect3DDevice9> device = [] {
        Ref<IDirect3DDevice9> made;
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = parameters.BackBufferHeight = 16;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        if (d3d) d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, made.Out());
        return made;
    }();
    return device.Get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const kProfiles[] = {"vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0"};
    const char* profile = kProfiles[data[0] & 3];
    const bool vertex = (data[0] & 3) < 2;
    // A text of its own bytes: the layer reads `length` of them, no zero.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (text.empty()) return 0;
    Ref<ID3DXBuffer> code, errors;
    Ref<ID3DXConstantTable> table;
    const HRESULT result = D3DXCompileShader(text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, "main",
                                             profile, 0, code.Out(), errors.Out(), table.Out());
    if (FAILED(result)) {
        FUZZ_CHECK(errors && errors->GetBufferSize() > 1 && !code && !table);
        return 0;
    }
    FUZZ_CHECK(code && table);
    const auto* words = static_cast<const DWORD*>(code->GetBufferPointer());
    Ref<ID3DXConstantTable> reread;
    FUZZ_CHECK(SUCCEEDED(D3DXGetShaderConstantTable(words, reread.Out())));
    D3DXCONSTANTTABLE_DESC first, second;
    FUZZ_CHECK(SUCCEEDED(table->GetDesc(&first)) && SUCCEEDED(reread->GetDesc(&second)));
    FUZZ_CHECK(first.Constants == second.Constants);
    IDirect3DDevice9* device = Device();
    FUZZ_CHECK(device != nullptr);
    if (vertex) {
        Ref<IDirect3DVertexShader9> program;
        FUZZ_CHECK(SUCCEEDED(device->CreateVertexShader(words, program.Out())));
    } else {
        Ref<IDirect3DPixelShader9> program;
        FUZZ_CHECK(SUCCEEDED(device->CreatePixelShader(words, program.Out())));
    }
    return 0;
}
