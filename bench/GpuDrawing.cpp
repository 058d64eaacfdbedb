// links: platformgpu
// The graphics device layer on the GL device (headless, Mesa's llvmpipe):
// draw calls per second through the seam with a state change between draws,
// against the same draws made with raw GL calls; and the HLSL compiling of a
// material-sized program, cold and from its cached code.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>
#include <vector>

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

void BM_DrawsThroughTheSeam(benchmark::State& state) {
    DeviceChoice choice;
    std::string error;
    Ref<IDirect3D9> d3d = Ref<IDirect3D9>::Adopt(OpenDirect3D(choice, &error));
    if (!d3d) {
        state.SkipWithError(error.c_str());
        return;
    }
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = parameters.BackBufferHeight = kTarget;
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    Ref<IDirect3DDevice9> device;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out());
    Ref<IDirect3DVertexBuffer9> buffer;
    device->CreateVertexBuffer(3 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer.Out());
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    const Vertex triangle[3] = {{1, 1, 0.5f, 1, 0xFFFF0000}, {8, 1, 0.5f, 1, 0xFF00FF00}, {1, 8, 0.5f, 1, 0xFF0000FF}};
    std::memcpy(data, triangle, sizeof triangle);
    buffer->Unlock();
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetStreamSource(0, buffer.Get(), 0, sizeof(Vertex));
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Ref<IDirect3DSurface9> back;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out());
    for (auto _ : state) {
        device->BeginScene();
        for (int i = 0; i < kDrawsPerBatch; ++i) {
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, i & 1);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        }
        device->EndScene();
        // Waits for the GPU: the batch counts only once drawn.
        D3DLOCKED_RECT locked;
        back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        benchmark::DoNotOptimize(locked.pBits);
        back->UnlockRect();
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerBatch);
}
BENCHMARK(BM_DrawsThroughTheSeam)->Unit(benchmark::kMillisecond);

GLuint Stage(GLenum type, const char* text) {
    return glCreateShaderProgramv(type, 1, &text);
}

void BM_DrawsWithRawGL(benchmark::State& state) {
    std::string error;
    auto context = detail::GlContext::CreateHeadless(&error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    const GLuint vertex = Stage(GL_VERTEX_SHADER,
                                "#version 450\nout gl_PerVertex { vec4 gl_Position; };\n"
                                "layout(location = 0) in vec4 p; layout(location = 1) in vec4 c;\n"
                                "layout(location = 10) out vec4 v;\n"
                                "void main() { gl_Position = vec4(p.xy / 8.0 - 1.0, p.z, 1.0); v = c; }\n");
    const GLuint pixel = Stage(GL_FRAGMENT_SHADER,
                               "#version 450\nlayout(location = 10) in vec4 v; layout(location = 0) out vec4 o;\n"
                               "void main() { o = v; }\n");
    GLuint pipeline, array, buffer, texture, framebuffer;
    glCreateProgramPipelines(1, &pipeline);
    glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vertex);
    glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, pixel);
    const Vertex triangle[3] = {{1, 1, 0.5f, 1, 0xFFFF0000}, {8, 1, 0.5f, 1, 0xFF00FF00}, {1, 8, 0.5f, 1, 0xFF0000FF}};
    glCreateBuffers(1, &buffer);
    glNamedBufferData(buffer, sizeof triangle, triangle, GL_STATIC_DRAW);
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
    std::vector<uint32_t> pixels(kTarget * kTarget);
    for (auto _ : state) {
        for (int i = 0; i < kDrawsPerBatch; ++i) {
            if (i & 1) {
                glEnable(GL_BLEND);
            } else {
                glDisable(GL_BLEND);
            }
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glGetTextureImage(texture, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size() * 4),
                          pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerBatch);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
    glDeleteProgramPipelines(1, &pipeline);
    glDeleteProgram(vertex);
    glDeleteProgram(pixel);
}
BENCHMARK(BM_DrawsWithRawGL)->Unit(benchmark::kMillisecond);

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
    return bench::RunWithRatios(argc, argv, {{"BM_DrawsThroughTheSeam", "BM_DrawsWithRawGL", 0.5}});
}
