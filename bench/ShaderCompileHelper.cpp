// links: gpucompiler shadergen
// The compile helper's cost: HLSL compiles in a child process of ours
// (fv_shaderc) over a socket pair, because glslang crashes on some damaged
// texts. Measured on a vertex program the size of the standard material's
// skinned ones (a 30-bone palette handed to a function, 20 constants, four
// outputs):
//   a cold compile through the helper (the layer's D3DXCompileShader: the
//   request out, the code back, the constant table read) against the same
//   compile in this process (glslang and SPIRV-Cross called directly, the
//   table read the same way); goal: at most 1.2 times the time;
//   a program the cache holds, asked again, while the helper runs against
//   the same with no helper at all: a cache hit never reaches the helper;
//   goal: no slower.
// The cache hits with and without the helper run in 21 alternating rounds
// of 0.05 s with a paired ratio: run once each, one after the other, they
// meet the shared machine at different moments.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/RatioReporter.h"
#include "engine/main/system/KyMain.h"
#include "platform/gpu/D3DX.h"
#include "platform/gpu/compiler/HlslCompiler.h"
#include "platform/gpu/d3dx/D3DXInternal.h"
#include "tools/shadergen/DeviceProgramCache.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace gpu;

std::string SkinnedText() {
    std::string text =
        "float4x3 Bones[30];\nfloat4x4 ViewProj;\nfloat4 MaterialDiffuse;\n";
    for (int i = 0; i < 17; ++i) text += "float4 K" + std::to_string(i) + ";\n";
    text +=
        "float4x3 Blend(int4 slots, float3 weights, float4x3 palette[30]) {\n"
        "    float weight3 = 1.0 - weights.x - weights.y - weights.z;\n"
        "    return weights.x * palette[slots.x] + weights.y * palette[slots.y]\n"
        "        + weights.z * palette[slots.z] + weight3 * palette[slots.w];\n"
        "}\n"
        "struct VOut { float4 pos : POSITION; float4 color : COLOR0; float3 normal : TEXCOORD0;\n"
        "              float3 world : TEXCOORD1; };\n"
        "VOut Main(float3 pos : POSITION, float3 weights : BLENDWEIGHT, int4 slots : BLENDINDICES,\n"
        "          float3 normal : NORMAL) {\n"
        "    VOut o;\n"
        "    float4x3 skin = Blend(slots, weights, Bones);\n"
        "    o.world = mul(float4(pos, 1.0), skin);\n"
        "    o.pos = mul(float4(o.world, 1.0), ViewProj);\n"
        "    o.normal = normalize(mul(normal, (float3x3)skin));\n"
        "    float4 sum = MaterialDiffuse;\n";
    for (int i = 0; i < 17; ++i) text += "    sum += K" + std::to_string(i) + " * o.normal.x;\n";
    text += "    o.color = sum;\n    return o;\n}\n";
    return text;
}

const std::string& Text() {
    static const std::string text = SkinnedText();
    return text;
}

void BM_ColdCompileThroughTheHelper(benchmark::State& state) {
    const D3DXMACRO macros[] = {{"DIRECT3D", "1"}, {nullptr, nullptr}};
    for (auto _ : state) {
        Ref<ID3DXBuffer> code, errors;
        Ref<ID3DXConstantTable> table;
        const HRESULT result = D3DXCompileShader(Text().c_str(), static_cast<UINT>(Text().size()), macros, nullptr,
                                                 "Main", "vs_3_0", 0, code.Out(), errors.Out(), table.Out());
        if (FAILED(result) || !table) {
            state.SkipWithError(errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no compile");
            return;
        }
        benchmark::DoNotOptimize(table.Get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ColdCompileInThisProcess(benchmark::State& state) {
    detail::CompileRequest request;
    request.source = Text();
    request.entryPoint = "Main";
    request.profile = "vs_3_0";
    request.macros = {{"DIRECT3D", "1"}};
    for (auto _ : state) {
        const detail::CompileReply reply = compiler::CompileHlsl(request, nullptr);
        detail::ProgramInfo info;
        if (FAILED(static_cast<HRESULT>(reply.result)) ||
            !detail::ReadProgramCode(reply.code.data(), reply.code.size(), &info)) {
            state.SkipWithError(reply.messages.c_str());
            return;
        }
        Ref<ID3DXBuffer> code = Ref<ID3DXBuffer>::Adopt(detail::MakeBuffer(reply.code.data(), reply.code.size()));
        Ref<ID3DXConstantTable> table = Ref<ID3DXConstantTable>::Adopt(detail::MakeConstantTable(reply.code, info));
        benchmark::DoNotOptimize(table.Get());
    }
    state.SetItemsProcessed(state.iterations());
}

// A held program asked for, the helper running (1) or gone (0).
void CachedProgram(benchmark::State& state, bool helper) {
    shadergen::DeviceProgramCache cache(0, "vs_3_0");
    KyMaterialResourceArray uniforms{0, 1};
    SetShaderCompileHelper(nullptr);
    if (!cache.GenerateProgram("skinned", Text().c_str(), uniforms)) {
        state.SkipWithError(cache.GetLastError().c_str());
        return;
    }
    // No helper to reach: a compile now would fail.
    if (!helper) SetShaderCompileHelper("/nonexistent/fv_shaderc");
    bool failed = false;
    for (auto _ : state) benchmark::DoNotOptimize(cache.FindProgram("skinned", uniforms, failed));
    state.SetItemsProcessed(state.iterations());
    if (cache.GetCompileCount() != 1) state.SkipWithError("a cache hit compiled");
    SetShaderCompileHelper(nullptr);
}
void BM_CachedProgram0(benchmark::State& state) {
    CachedProgram(state, false);
}
void BM_CachedProgram1(benchmark::State& state) {
    CachedProgram(state, true);
}

// Wall time: the helper's work is another process's CPU time.
BENCHMARK(BM_ColdCompileThroughTheHelper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColdCompileInThisProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    if (!tov::InternedStringTable::Init()) return 1;
    KyMainInit();
    benchmark::Initialize(&argc, argv);
    // Rates: the helper's cold compile at least 1 / 1.2 of the in-process
    // one's; a cache hit with the helper running as fast as with none, the
    // two in alternating short rounds (see the top).
    bench::RatioReporter reporter(
        {{"BM_ColdCompileThroughTheHelper/real_time", "BM_ColdCompileInThisProcess/real_time",
          1.0 / 1.2},
         bench::PairedRounds({"BM_CachedProgram/1", BM_CachedProgram1, false, true},
                             {"BM_CachedProgram/0", BM_CachedProgram0, false, true}, 0.95, 21,
                             kRoundTime, benchmark::kNanosecond)});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
    return 0;
}
