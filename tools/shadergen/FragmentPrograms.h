// Programs of one fragment, for the fragment library's tests: the program a
// single code block is written into for one target (every input from a
// uniform or sampler, a pass-through so the program has an input), and a
// probe that draws a fragment with literal inputs into a float target on a
// device and reads the value back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "platform/gpu/D3DX.h"
#include "platform/gpu/Unknown.h"

namespace shadergen {

// HLSL compiled as the program caches compile it (entry "Main", the macro
// DIRECT3D); false with the compiler's message.
struct CompiledProgram {
    gpu::Ref<gpu::ID3DXBuffer> code;
    gpu::Ref<gpu::ID3DXConstantTable> table;
};
bool CompileHlsl(const std::string& text, const char* profile, CompiledProgram* out,
                 std::string* error);

// Whether a profile is one of Direct3D 9's ("vs_1_1" ... "ps_3_0").
bool IsDirect3D9Profile(const std::string& profile);
// The fragment's sockets with only this block.
KyPointer<KyMaterialFragmentNode> WithOnlyBlock(const KyMaterialNode& fragment, KyCodeBlock* block);
// The text of a program of the fragment alone for `target` (a vertex
// program for "vs_*", else a pixel one); empty with the reason when the
// writer refuses it.
std::string WriteAloneProgram(const KyMaterialNode& fragment, const char* target,
                              std::string* error);

// Draws one-fragment pixel programs on a device into a float target.
class FragmentProbe {
public:
    // A literal input ("(0.5, 1.0)") or, with `texture`, a sampler input.
    struct Input {
        const char* variable = nullptr;
        const char* literal = nullptr;
        gpu::IDirect3DBaseTexture9* texture = nullptr;
        bool linear = false;  // point filtering otherwise
    };

    // The device must outlive the probe.
    explicit FragmentProbe(gpu::IDirect3DDevice9* device) : m_device(device) {}
    // The output's value in the pixel at the centre of a 4 x 4 target
    // (a scalar output fills x; y, z, w are then 0); false with the reason.
    // A pixel the program discards keeps the clear colour (0, 0, 0, 0).
    bool Probe(const KyMaterialNode& fragment, const std::vector<Input>& inputs,
               const char* output, float value[4], std::string* error);
    // The text of the last program drawn.
    const std::string& GetLastProgram() const { return m_lastProgram; }

private:
    gpu::IDirect3DDevice9* m_device;
    std::string m_lastProgram;
};

// A texture of one format filled by a function of the texel (x, y); null
// when the device refuses it. Levels: 1.
gpu::Ref<gpu::IDirect3DTexture9> FloatTexture(gpu::IDirect3DDevice9* device, uint32_t width,
                                              uint32_t height,
                                              void (*fill)(uint32_t x, uint32_t y, float rgba[4],
                                                           void* data),
                                              void* data);

}  // namespace shadergen
