// links: platformgpu
// The graphics device layer on the GL device (headless, Mesa's llvmpipe):
// draws through the seam against the same draws made with raw GL calls (the
// peer: one program pipeline, one vertex array, no layer between; it bounds
// ours, which makes the same GL calls after its own bookkeeping), batch by
// batch in turn; and the HLSL compiling of a material-sized program, cold
// and from its cached code.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "RatioReporter.h"
#include "platform/gpu/D3DX.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/gl/GlContext.h"

namespace {

using namespace gpu;

constexpr int kDrawsPerBatch = 200;
constexpr UINT kTarget = 16;

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// The seam's side: a device drawing a vertex buffer through the fixed
// pipeline's transformed vertices.
struct SeamSide {
    bool Open(std::string& error) {
        DeviceChoice choice;
        d3d = Ref<IDirect3D9>::Adopt(OpenDirect3D(choice, &error));
        if (!d3d) return false;
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = parameters.BackBufferHeight = kTarget;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &parameters, device.Out()))) {
            error = "no device";
            return false;
        }
        device->CreateVertexBuffer(3 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                   buffer.Out());
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, kTriangle, sizeof kTriangle);
        buffer->Unlock();
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetStreamSource(0, buffer.Get(), 0, sizeof(Vertex));
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
        return true;
    }
    void Batch(bool toggleBlending) {
        device->BeginScene();
        for (int i = 0; i < kDrawsPerBatch; ++i) {
            if (toggleBlending) device->SetRenderState(D3DRS_ALPHABLENDENABLE, i & 1);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        }
        device->EndScene();
        // Waits for the GPU: the batch counts only once drawn.
        D3DLOCKED_RECT locked;
        back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        benchmark::DoNotOptimize(locked.pBits);
        back->UnlockRect();
    }

    static constexpr Vertex kTriangle[3] = {
        {1, 1, 0.5f, 1, 0xFFFF0000}, {8, 1, 0.5f, 1, 0xFF00FF00}, {1, 8, 0.5f, 1, 0xFF0000FF}};
    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> device;
    Ref<IDirect3DVertexBuffer9> buffer;
    Ref<IDirect3DSurface9> back;
};

GLuint Stage(GLenum type, const char* text) {
    return glCreateShaderProgramv(type, 1, &text);
}

// The raw side: the same triangle with one program pipeline, one vertex
// array and the target read back the same way, in a context of its own.
struct RawSide {
    bool Open(std::string& error) {
        context = detail::GlContext::CreateHeadless(&error);
        if (!context) return false;
        vertex = Stage(GL_VERTEX_SHADER,
                       "#version 450\nout gl_PerVertex { vec4 gl_Position; };\n"
                       "layout(location = 0) in vec4 p; layout(location = 1) in vec4 c;\n"
                       "layout(location = 10) out vec4 v;\n"
                       "void main() { gl_Position = vec4(p.xy / 8.0 - 1.0, p.z, 1.0); v = c; }\n");
        pixel = Stage(GL_FRAGMENT_SHADER,
                      "#version 450\nlayout(location = 10) in vec4 v; layout(location = 0) out vec4 o;\n"
                      "void main() { o = v; }\n");
        glCreateProgramPipelines(1, &pipeline);
        glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vertex);
        glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, pixel);
        glCreateBuffers(1, &buffer);
        glNamedBufferData(buffer, sizeof SeamSide::kTriangle, SeamSide::kTriangle, GL_STATIC_DRAW);
        glCreateVertexArrays(1, &array);
        glEnableVertexArrayAttrib(array, 0);
        glEnableVertexArrayAttrib(array, 1);
        glVertexArrayAttribFormat(array, 0, 4, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(array, 1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16);
        glVertexArrayAttribBinding(array, 0, 0);
        glVertexArrayAttribBinding(array, 1, 0);
        glVertexArrayVertexBuffer(array, 0, buffer, 0, sizeof(Vertex));
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, kTarget, kTarget);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kTarget, kTarget);
        glBindProgramPipeline(pipeline);
        glBindVertexArray(array);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        pixels.resize(kTarget * kTarget);
        return true;
    }
    ~RawSide() {
        if (!context) return;
        context->MakeCurrent();
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        glDeleteVertexArrays(1, &array);
        glDeleteBuffers(1, &buffer);
        glDeleteProgramPipelines(1, &pipeline);
        glDeleteProgram(vertex);
        glDeleteProgram(pixel);
    }
    void Batch(bool toggleBlending) {
        // The seam's device held the thread: one switch a batch.
        context->MakeCurrent();
        for (int i = 0; i < kDrawsPerBatch; ++i) {
            if (toggleBlending) {
                if (i & 1) {
                    glEnable(GL_BLEND);
                } else {
                    glDisable(GL_BLEND);
                }
            }
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glGetTextureImage(texture, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                          static_cast<GLsizei>(pixels.size() * 4), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }

    std::unique_ptr<detail::GlContext> context;
    GLuint vertex = 0, pixel = 0, pipeline = 0, array = 0, buffer = 0, texture = 0, framebuffer = 0;
    std::vector<uint32_t> pixels;
};

// Batches of each side in turn, warmed alike, in one state regime: no state
// changed between draws (what a draw itself costs on each side), or blending
// switched between every two draws on both (llvmpipe takes a slow path on a
// blending change, some 20 us a draw, which then hides what the seam adds).
// "seam_over_raw" is the seam's draw rate over raw GL's; the goal is 0.5.
// "seam_extra_blocks_per_draw" is the heap blocks a seam draw takes beyond
// raw GL's (the driver's own, about one a draw, are on both sides): 0.
// Measured (Release, LP_NUM_THREADS=2 on two cores of the shared machine,
// load 8-19), microseconds a draw, seam / raw: without changes 0.86-1.06 /
// 0.67-0.90 (0.76-0.85x), blending switched 4.0-4.9 / 3.7-4.5 (0.86-0.93x).
// The seam's own calls are a few per cent of its draw: what it paid beyond
// raw GL was llvmpipe shading the fixed pixel program's fog stage (the fog
// varying, the factor's branches, the mix) in every pixel while fog was
// off, some 0.3 us a draw of this small triangle, and the alpha test's
// discard while the test was off, some 0.1 us (both timed in the read-back
// that waits for the pixels); the program now holds them only while they
// are on (before: 1.21-1.39 / 0.64-0.78, 0.52-0.56x, and 0.77-0.85x
// with blending switched). Earlier, while the device asked EGL for its context,
// re-sent its bindings and made a key string on every draw, 4.1 / 2.0 with
// 4 heap blocks a draw.
void BM_SeamAgainstRawGL(benchmark::State& state) {
    const bool toggle = state.range(0) == 1;
    std::string error;
    SeamSide seam;
    RawSide raw;
    if (!seam.Open(error) || !raw.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int warm = 0; warm < 3; ++warm) {
        seam.Batch(toggle);
        raw.Batch(toggle);
    }
    double seamSeconds = 0.0;
    double rawSeconds = 0.0;
    int64_t seamBlocks = 0, rawBlocks = 0;
    for (auto _ : state) {
        const int64_t before = bench::HeapBlocks();
        const auto start = std::chrono::steady_clock::now();
        seam.Batch(toggle);
        const auto middle = std::chrono::steady_clock::now();
        const int64_t between = bench::HeapBlocks();
        raw.Batch(toggle);
        const auto end = std::chrono::steady_clock::now();
        seamBlocks += between - before;
        rawBlocks += bench::HeapBlocks() - between;
        seamSeconds += std::chrono::duration<double>(middle - start).count();
        rawSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double draws = double(state.iterations()) * kDrawsPerBatch;
    state.counters["seam_us"] = seamSeconds / draws * 1e6;
    state.counters["raw_us"] = rawSeconds / draws * 1e6;
    state.counters["seam_over_raw"] = seamSeconds > 0.0 ? rawSeconds / seamSeconds : 0.0;
    // Heap blocks a draw takes beyond raw GL's (the driver's own, which the
    // same draws in raw GL take too, cancel out): the seam's draw takes none.
    state.counters["seam_extra_blocks_per_draw"] = double(seamBlocks - rawBlocks) / draws;
    state.counters["raw_blocks_per_draw"] = double(rawBlocks) / draws;
}
BENCHMARK(BM_SeamAgainstRawGL)->ArgName("toggle")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A pixel program the size of a material's: four lights, three maps, fog.
const char* kMaterial = R"(
float4x4 WorldViewProj; float4x4 World; float4 EyePos;
float4 LightPosition[4]; float4 LightColour[4]; float4 Ambient;
float4 FogColour; float2 FogRange; float SpecularPower;
sampler2D BaseMap; sampler2D NormalMap; samplerCUBE EnvironmentMap;
struct Input { float2 uv : TEXCOORD0; float3 position : TEXCOORD1; float3 normal : TEXCOORD2;
               float3 tangent : TEXCOORD3; float3 binormal : TEXCOORD4; float depth : TEXCOORD5; };
float4 Main(Input i) : COLOR {
    float3 n = tex2D(NormalMap, i.uv).xyz * 2 - 1;
    n = normalize(n.x * i.tangent + n.y * i.binormal + n.z * i.normal);
    float3 toEye = normalize(EyePos.xyz - i.position);
    float4 base = tex2D(BaseMap, i.uv);
    float3 light = Ambient.rgb;
    float3 specular = 0;
    for (int k = 0; k < 4; ++k) {
        float3 toLight = LightPosition[k].xyz - i.position;
        float d = length(toLight);
        toLight /= d;
        float attenuation = saturate(1 - d / LightPosition[k].w);
        light += LightColour[k].rgb * saturate(dot(n, toLight)) * attenuation;
        specular += LightColour[k].rgb * pow(saturate(dot(reflect(-toLight, n), toEye)), SpecularPower) * attenuation;
    }
    float3 reflected = texCUBE(EnvironmentMap, reflect(-toEye, n)).rgb;
    float3 colour = base.rgb * light + specular + reflected * 0.2;
    float fog = saturate((FogRange.y - i.depth) / (FogRange.y - FogRange.x));
    return float4(lerp(FogColour.rgb, colour, fog), base.a);
}
)";

void BM_HlslCompileCold(benchmark::State& state) {
    for (auto _ : state) {
        Ref<ID3DXBuffer> code, errors;
        if (FAILED(D3DXCompileShader(kMaterial, 0, nullptr, nullptr, "Main", "ps_3_0", 0, code.Out(), errors.Out(),
                                     nullptr))) {
            state.SkipWithError(static_cast<const char*>(errors->GetBufferPointer()));
            return;
        }
        benchmark::DoNotOptimize(code->GetBufferPointer());
    }
}
BENCHMARK(BM_HlslCompileCold)->Unit(benchmark::kMillisecond);

// What a program cache does with stored code: the constant table and the
// device's program (the GL device compiles the GLSL it carries).
void BM_ProgramFromCachedCode(benchmark::State& state) {
    Ref<ID3DXBuffer> code, errors;
    D3DXCompileShader(kMaterial, 0, nullptr, nullptr, "Main", "ps_3_0", 0, code.Out(), errors.Out(), nullptr);
    DeviceChoice choice;
    std::string error;
    Ref<IDirect3D9> d3d = Ref<IDirect3D9>::Adopt(OpenDirect3D(choice, &error));
    if (!d3d || !code) {
        state.SkipWithError("no GL device or no code");
        return;
    }
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = parameters.BackBufferHeight = kTarget;
    Ref<IDirect3DDevice9> device;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out());
    const auto* words = static_cast<const DWORD*>(code->GetBufferPointer());
    for (auto _ : state) {
        Ref<ID3DXConstantTable> table;
        Ref<IDirect3DPixelShader9> program;
        D3DXGetShaderConstantTable(words, table.Out());
        device->CreatePixelShader(words, program.Out());
        benchmark::DoNotOptimize(program.Get());
    }
}
BENCHMARK(BM_ProgramFromCachedCode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {});
}
