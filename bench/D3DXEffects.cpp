// links: platformgpu
// The layer's effects:
//   sending the values of a 20-parameter technique per draw (matrices,
//   light values, colours, time) through CommitChanges on the simulating
//   device, against setting the same registers on the device by hand;
//   goal: at least 1/3 of the hand-set rate;
//   making an effect from its compiled form against making it from its
//   text (preprocessed and every pass program compiled by the helper);
//   goal: at least 10 times the rate.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/gpu/D3DXEffect.h"
#include "platform/gpu/SimulatedDevice.h"

namespace {

using namespace gpu;

// The text, the handle table and the hand-set register array are all sized from this, so both
// sides of the first ratio grow together: 4 matrices of 4 registers plus 16 vectors give 32
// registers, or 128 floats.
constexpr int kVectors = 16;  // with the four matrices: 20 parameters

// Both load rows and the CommitChanges row start from this one text, so the compiled form and the
// text describe the same effect.
std::string EffectText() {
    std::string text = "float4x4 World;\nfloat4x4 View;\nfloat4x4 Projection;\nfloat4x4 WorldInverse;\n";
    for (int i = 0; i < kVectors; ++i) text += "float4 Value" + std::to_string(i) + ";\n";
    text += "float4 Main(float4 position : POSITION) : POSITION {\n"
            "    float4 p = mul(mul(mul(position, World), View), Projection) + mul(position, WorldInverse);\n";
    // The shader reads each Value in its sum, because a parameter no program reads would get no
    // constant register and the effect would have less to send than the hand-set side.
    for (int i = 0; i < kVectors; ++i) text += "    p += Value" + std::to_string(i) + " * position.x;\n";
    // The pixel shader reads no parameter, so all values go to vertex shader constants, the only
    // kind BM_ConstantsByHand sets.
    text += "    return p;\n}\n"
            "float4 Colour() : COLOR { return float4(1, 1, 1, 1); }\n"
            "technique Draw { pass { ZEnable = true; VertexShader = compile vs_2_0 Main();\n"
            "                        PixelShader = compile ps_2_0 Colour(); } }\n";
    return text;
}

// The device is declared after d3d and so is destroyed before it.
struct Scene {
    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> device;
    bool Open() {
        d3d = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D({TypicalSimulatedAdapter()}));
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = 32;
        parameters.BackBufferHeight = 16;
        return d3d && SUCCEEDED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                  &parameters, device.Out()));
    }
};

// The data may be effect text or the compiled form, since D3DXCreateEffect takes either; the load
// rows differ only in what they pass here. They also pass no device, which leaves device work out
// of their timing. On failure the result is empty and the error is filled; on success the error is
// left untouched.
Ref<ID3DXEffect> Make(IDirect3DDevice9* device, const void* data, size_t size, std::string* error) {
    Ref<ID3DXEffect> effect;
    Ref<ID3DXBuffer> errors;
    if (FAILED(D3DXCreateEffect(device, data, static_cast<UINT>(size), nullptr, nullptr, 0, nullptr, effect.Out(),
                                errors.Out()))) {
        *error = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no effect";
        return {};
    }
    return effect;
}

// The handles, bound once as the effect library binds its parameters.
struct Handles {
    D3DXHANDLE matrices[4] = {};
    D3DXHANDLE vectors[kVectors] = {};
    explicit Handles(ID3DXEffect* effect) {
        const char* const names[4] = {"World", "View", "Projection", "WorldInverse"};
        // Looking names up here keeps string searches out of the timed loop, where values are set
        // by handle.
        for (int i = 0; i < 4; ++i) matrices[i] = effect->GetParameterByName(nullptr, names[i]);
        for (int i = 0; i < kVectors; ++i)
            vectors[i] = effect->GetParameterByName(nullptr, ("Value" + std::to_string(i)).c_str());
    }
};

// Time goes into all 20 parameters, so a draw does not just repeat the values of the one before.
// The matrices are diagonal, which makes them equal to their transposes: row or column order does
// not change the numbers sent.
void SetValues(ID3DXEffect* effect, const Handles& handles, float time) {
    D3DMATRIX matrix{};
    for (int i = 0; i < 4; ++i) matrix.m[i][i] = 1.0f + time;
    for (D3DXHANDLE handle : handles.matrices) effect->SetMatrix(handle, &matrix);
    const float value[4] = {time, 1.0f, 2.0f, 3.0f};
    for (D3DXHANDLE handle : handles.vectors) effect->SetVector(handle, value);
}

void BM_CommitChanges(benchmark::State& state) {
    Scene scene;
    std::string error;
    const std::string text = EffectText();
    // Make runs only if the device opened, so an empty error below means there was no device. The
    // effect is declared after the scene and is therefore destroyed before the scene's device.
    Ref<ID3DXEffect> effect = scene.Open() ? Make(scene.device.Get(), text.data(), text.size(), &error) : Ref<ID3DXEffect>();
    if (!effect) {
        state.SkipWithError(error.empty() ? "no device" : error.c_str());
        return;
    }
    UINT passes = 0;
    // With this flag Begin saves no device state and End restores none.
    effect->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    effect->BeginPass(0);
    const Handles handles(effect.Get());
    float time = 0.0f;
    for (auto _ : state) {
        SetValues(effect.Get(), handles, time += 0.001f);
        // Inside an open pass, set values reach the device only through CommitChanges, so this
        // call must follow SetValues and stay between BeginPass and EndPass. SkipWithError does
        // not leave the function: the loop ends and the pass is still closed below.
        if (FAILED(effect->CommitChanges())) state.SkipWithError("CommitChanges failed");
    }
    effect->EndPass();
    effect->End();
    state.SetItemsProcessed(state.iterations());
}

// The same registers set directly, a call per constant as a renderer
// without effects sets them: four column-major matrices, then the vectors.
void BM_ConstantsByHand(benchmark::State& state) {
    Scene scene;
    if (!scene.Open()) {
        state.SkipWithError("no device");
        return;
    }
    // Floats 0 to 63 hold the matrices, 16 each, and 64 to 127 the vectors, 4 each.
    float registers[4 * (16 + kVectors)];
    float time = 0.0f;
    for (auto _ : state) {
        time += 0.001f;
        // Element r of column c of matrix m lies at 16 * m + 4 * c + r; for m = 1, c = 2, r = 2
        // that is float 26, on the diagonal.
        for (int m = 0; m < 4; ++m)
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) registers[16 * m + 4 * c + r] = r == c ? 1.0f + time : 0.0f;
        for (int i = 0; i < kVectors; ++i) {
            float* v = registers + 64 + 4 * i;
            v[0] = time;
            v[1] = 1.0f;
            v[2] = 2.0f;
            v[3] = 3.0f;
        }
        for (int m = 0; m < 4; ++m) scene.device->SetVertexShaderConstantF(4 * m, registers + 16 * m, 4);
        // Vectors follow the 16 matrix registers: vector 3 goes to register 19 from float 76.
        for (int i = 0; i < kVectors; ++i) scene.device->SetVertexShaderConstantF(16 + i, registers + 64 + 4 * i, 1);
        benchmark::DoNotOptimize(registers);
    }
    state.SetItemsProcessed(state.iterations());
}

// The bytes are kept for the whole program, so repeated runs of the row share one compile. A
// failed compile leaves them empty, and the next call tries again.
const std::vector<uint8_t>& CompiledForm(std::string* error) {
    static std::vector<uint8_t> bytes;
    if (!bytes.empty()) return bytes;
    const std::string text = EffectText();
    Ref<ID3DXEffectCompiler> compiler;
    Ref<ID3DXBuffer> compiled, errors;
    if (FAILED(D3DXCreateEffectCompiler(text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0,
                                        compiler.Out(), errors.Out())) ||
        FAILED(compiler->CompileEffect(0, compiled.Out(), nullptr))) {
        *error = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no compile";
        return bytes;
    }
    // The bytes are copied because the compiler's buffer is held only by a local reference.
    const auto* start = static_cast<const uint8_t*>(compiled->GetBufferPointer());
    bytes.assign(start, start + compiled->GetBufferSize());
    return bytes;
}

void BM_LoadCompiledForm(benchmark::State& state) {
    std::string error;
    // Fetched ahead of the loop, so the compile is not timed.
    const std::vector<uint8_t>& bytes = CompiledForm(&error);
    if (bytes.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        Ref<ID3DXEffect> effect = Make(nullptr, bytes.data(), bytes.size(), &error);
        if (!effect) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(effect.Get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CompileText(benchmark::State& state) {
    const std::string text = EffectText();
    std::string error;
    for (auto _ : state) {
        Ref<ID3DXEffect> effect = Make(nullptr, text.data(), text.size(), &error);
        if (!effect) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(effect.Get());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CommitChanges);
BENCHMARK(BM_ConstantsByHand);
// Wall time: the text's compiles are the helper's CPU time.
BENCHMARK(BM_LoadCompiledForm)->UseRealTime();
BENCHMARK(BM_CompileText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The names must match the reported ones exactly: UseRealTime adds "/real_time" to a row's
    // name, so changing a registration above means changing its name here too.
    bench::RatioReporter reporter({{"BM_CommitChanges", "BM_ConstantsByHand", 1.0 / 3.0},
                                   {"BM_LoadCompiledForm/real_time", "BM_CompileText/real_time", 10.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
