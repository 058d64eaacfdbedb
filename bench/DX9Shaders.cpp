// links: kydx9
// The Direct3D 9 shader system on the GL device, headless (Mesa's llvmpipe):
//   RenderMeshes of 1,000 objects through a shader of 2 passes, each pass's
//   vertex program fed by a constant map of 20 entries (26 registers),
//   against raw GL drawing the same geometry (the peer: one program, one
//   vertex array, the 26 registers of each draw sent into one uniform block
//   with one buffer write, then the indexed draw; no layer between, in a
//   context of its own). It bounds ours, which makes the same GL calls after
//   the renderer's, the shader system's and the device's bookkeeping. Both
//   frames end by waiting for the GPU (glFinish), so each counts only once
//   drawn; the two run in turn, one frame of each an iteration, each
//   benchmark timing its own side (real time, as llvmpipe draws on threads
//   of its own), so both see the same load and state. The pair runs in
//   41 alternating rounds of at least 0.05 s a side, and the printed ratio
//   is that of the two sides' medians: a side's run moves by about 10 %
//   within a quiet minute and doubles whenever another process takes one
//   of the two cores from llvmpipe's threads and the frame's thread (raw GL
//   frames of 1.9 ms and of 3.8-4.2 ms within one run, the renderer's of
//   2.8 and 5.5-5.9 ms: both sides slow alike, so the ratio holds while
//   the state does). A single pair of runs, half a second apart, caught
//   the two sides in different states (printed lines 0.29-0.90x); eleven
//   rounds of 0.2 s still mixed them (0.53-0.92x); rounds short against
//   the machine's swings see both sides in the same mixture. Goal: the
//   renderer's frame at least 0.6x raw GL's. The device uploads a program's
//   constants only when a register's value changed, so an object's second
//   pass, which sends the registers its first pass sent, uploads nothing
//   (the peer writes its block for every draw); render states, the fixed
//   programs and the system uniforms are skipped on revisions that move
//   only with a change. Measured (Release, LP_NUM_THREADS=2 for both sides,
//   pinned to two cores of the shared 15-core machine at a load of 20-66,
//   runs of five repetitions alternating with the draw path before): medians of a run 0.61-0.89x (0.68x the median of six)
//   against 0.52-0.69x (0.56x); the renderer's best frame 2.7-3.2 ms
//   against 3.3-4.3 ms, raw GL's 1.7-2.6 ms; single runs of the printed
//   line 0.55-0.90x, three of five at the goal. The runs move by 1.5-2x
//   with the load, so a single run says little. With the rounds (cores
//   0-1, load 18-34, ten runs): 0.61-0.67x, in runs where both sides ran
//   at full speed and in runs where both ran at half. What is left (profile of
//   the frame's thread, raw GL's frame = 1, the renderer's 2.05): the
//   driver's draws and uploads 0.82; ours 1.23, spread thin: the constant
//   maps (predefined matrices, the register writes) 0.44, the device's
//   draw beyond the driver (targets and their attachments, streams,
//   texture units) 0.24, the streams, indices and checks of a draw 0.16,
//   the rest of the loop (passes, stages, transforms) about 0.4; later
//   the renderer's frame 1.92 (driver 0.80, constant maps 0.43, the
//   device's draw 0.23, the draw's checks 0.06, the loop 0.35), printed
//   0.61-0.66x (cores 7-8, load 18-21). Since, a pass's disabling of the
//   stages past its own is skipped while no texture or stage state
//   changed and the frame's matrices use the renderer in hand (about
//   2.5 %: 0.65x against 0.62-0.65x). Then our frame's thread went from
//   1.97 raw GL's to 1.78: the device attaches, uploads and marks its
//   targets again only when a target was set or an image changed (a
//   target revision and a process-wide count of image changes; the look
//   at each bound surface's texture and image revision, pointer chases
//   that miss the cache after the driver's draw, was some 3 % and more),
//   binds no texture while none is set and walks the streams up to the
//   last one in use; a pass without stages sets the stages' coordinates
//   through one request skipped like the disabling; a constant map's call
//   looks the renderer and its registers up once for all its entries; a
//   matrix's registers are copied at a fixed size. Printed 0.66-0.74x
//   (median 0.68x) against 0.62-0.67x (median 0.64x) for the build before
//   (cores 7-8, load 6-14, alternating, ten runs each). What is left is
//   spread thin: the entries' own work (the constant maps' loop 10 % of
//   our frame's thread: twenty entries a draw, each an object apart that
//   the driver's draw pushed out of the cache; prefetching a list's
//   entries before the loop, tried, gained nothing, and so did putting
//   the fields it reads first in the entry), the draw's argument checks
//   (3 %), the loop's regions, streams and passes (5 %).
//   Where the constants go: an upload sends a draw's block with the
//   same one buffer write the peer makes. A ring of blocks bound by range
//   instead (tried) doubled the driver's draw on llvmpipe, which copies and
//   compares a constant binding's data whenever the binding changes. The
//   driver's draw itself profiles as the peer's once compiled vertex
//   programs stopped carrying their parked position as an extra varying
//   (llvmpipe's per-draw vertex store had crossed into the large
//   allocations and consolidated the heap each draw).
//   Before the timing the same frame runs on the simulating device, which
//   counts the constant-setting calls per draw (the register cache flushes
//   each file in one call: at most 6).
//   Loading 200 programs from a cache file, against compiling the same 200
//   programs from their HLSL text; goal: at least twice the rate. Both are
//   timed by the clock: the text's compiles run in the compiler helper's
//   process, so the asking thread's processor time (what this pair timed
//   before) left the compile itself out of the compiling side and weighed
//   only the driver's work both sides share (1.05-1.16x printed; 2.4x by
//   the clock in the same run). Both sides make each program's GL program
//   too (llvmpipe's compile is about 93 % of a cached load).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/programs/KyDX9GPUProgramCache.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/gpu/SimulatedDevice.h"
#include "platform/gpu/gl/GlContext.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace gpu;

constexpr uint32_t kObjects = 1000;
constexpr uint32_t kConstants = 17;  // besides WorldViewProj, World and MaterialDiffuse
constexpr uint32_t kPrograms = 200;

std::string VertexText() {
    std::string text = "float4x4 WorldViewProj;\nfloat4x4 World;\nfloat4 MaterialDiffuse;\n";
    for (uint32_t i = 0; i < kConstants; ++i) text += "float4 K" + std::to_string(i) + ";\n";
    text += "struct VOut { float4 pos : POSITION; float4 color : COLOR0; };\n"
            "VOut main(float3 pos : POSITION) {\n"
            "    VOut o;\n"
            "    o.pos = mul(mul(float4(pos, 1.0), World), WorldViewProj);\n"
            "    float4 sum = MaterialDiffuse;\n";
    for (uint32_t i = 0; i < kConstants; ++i) text += "    sum += K" + std::to_string(i) + ";\n";
    text += "    o.color = sum;\n    return o;\n}\n";
    return text;
}
const char* const kPixelText = "float4 main(float4 c : COLOR0) : COLOR { return c; }\n";

// Objects share one triangle's streams and so one binding.
class BenchShader : public KyD3DShader {
public:
    KyDX9MeshMaterialBinding* GetFallbackBinding(KyRenderObject*, KyMesh*) override { return binding; }
    KyPointer<KyDX9MeshMaterialBinding> binding;
};

struct Scene {
    KyPointer<BenchShader> shader;
    std::vector<KyPointer<KyMesh>> meshes;
    std::vector<KyRenderObject*> objects;
    float constants[kConstants][4] = {};
    KyPointer<KyD3DVertexShader> vertex;
    KyPointer<KyD3DPixelShader> pixel;
};

bool MakeScene(Scene& scene) {
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    const std::string text = VertexText();
    scene.vertex = factory->CreateVertexShaderFromMemory(text.c_str(), static_cast<uint32_t>(text.size()), "hlsl",
                                                         "bench.vs", "main", "vs_3_0", nullptr, 0, true);
    scene.pixel = factory->CreatePixelShaderFromMemory(kPixelText, static_cast<uint32_t>(std::strlen(kPixelText)),
                                                       "hlsl", "bench.ps", "main", "ps_3_0", true);
    if (!scene.vertex || !scene.pixel) return false;
    scene.shader = new BenchShader();
    KySemanticAdapterTable& table = scene.shader->GetSemanticAdapterTable();
    table.SetNumEntries(1);
    table.SetStreamSemantic(0, KyFixedString("POSITION"), 0);
    table.SetShaderSemantic(0, KyFixedString("POSITION"), 0);
    table.SetComponentCount(0, 3);
    for (uint32_t p = 0; p < 2; ++p) {
        KyPointer<KyD3DRenderPass> pass = KyD3DRenderPass::Acquire();
        KyPointer<KyD3DShaderConstantMap> map = new KyD3DShaderConstantMap(0);
        map->AddPredefinedEntry("WorldViewProj", 0, "WorldViewProj");
        map->AddPredefinedEntry("World", 0, "World");
        map->AddPredefinedEntry("MaterialDiffuse", 0, "MaterialDiffuse");
        for (uint32_t i = 0; i < kConstants; ++i) {
            scene.constants[i][0] = 0.01f * static_cast<float>(i);
            const std::string name = "K" + std::to_string(i);
            map->AddConstantEntry(name.c_str(), KyShaderConstantMapEntry::kPoint4, 0, KyShaderConstantMapEntry::kNoRegister,
                                  1, name.c_str(), 16, 16, scene.constants[i], false);
        }
        if (map->GetEntryCount() != 20) return false;
        pass->SetVertexShader(scene.vertex);
        pass->SetPixelShader(scene.pixel);
        pass->SetVertexConstantMap(map);
        scene.shader->AddPass(pass);
    }
    if (!scene.shader->Initialize()) return false;
    const float positions[9] = {0, 0, 0.5f, 0.01f, 0, 0.5f, 0, 0.01f, 0.5f};
    const uint16_t indices[3] = {0, 1, 2};
    KyPointer<KyMesh> first = new KyMesh();
    first->SetSubmeshCount(1, 0);
    const uint8_t access = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;
    first->AddStream(KyFixedString("POSITION"), 0, KyDataStreamElement::F_FLOAT32_3, 3, access,
                     KyDataStream::USAGE_VERTEX, positions);
    first->AddStream(KyFixedString("INDEX"), 0, KyDataStreamElement::F_UINT16_1, 3, access, KyDataStream::USAGE_INDEX,
                     indices);
    scene.shader->binding = KyDX9MeshMaterialBinding::Create(first, table, false);
    if (!scene.shader->binding) return false;
    scene.shader->binding->DecRefCount();
    for (uint32_t i = 0; i < kObjects; ++i) {
        KyPointer<KyMesh> mesh = i == 0 ? first : KyPointer<KyMesh>(new KyMesh());
        if (i != 0) {
            mesh->SetSubmeshCount(1, 0);
            for (uint32_t r = 0; r < first->GetStreamRefCount(); ++r)
                mesh->AddStreamRef(first->GetStreamRefAt(r)->GetDataStream(), first->GetStreamRefAt(r)->GetBinding(0).m_semantic,
                                   0);
        }
        mesh->SetTranslate({static_cast<float>(i % 40) * 0.02f - 0.4f, static_cast<float>(i / 40) * 0.02f - 0.25f, 0});
        mesh->Update(0.0f);
        scene.meshes.push_back(mesh);
        scene.objects.push_back(mesh);
    }
    return true;
}

struct Engine {
    // The simulating device when `simulated`, else the GL device headless.
    explicit Engine(bool simulated) {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        if (simulated)
            KyDX9Direct3D::UseSimulatedAdapters({TypicalSimulatedAdapter()});
        else
            KyDX9Direct3D::SetDeviceChoice(DeviceChoice());
        KyDX9CreationParameters settings;
        settings.m_uiWidth = 320;
        settings.m_uiHeight = 200;
        settings.m_uiDeviceKind = 1;
        settings.m_uiFlags = KyDX9Renderer::kFlagStencil;
        renderer = KyDX9Renderer::Create(settings);
        ready = renderer && MakeScene(scene);
    }
    ~Engine() {
        scene = Scene();
        renderer = nullptr;
        KyDX9Library::Shutdown();
        KyDX9Direct3D::ClearDeviceChoice();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    KyPointer<KyDX9Renderer> renderer;
    Scene scene;
    bool ready = false;
};

Engine* g_engine = nullptr;
struct RawGl;
RawGl* g_raw = nullptr;  // set once the GL side runs
double g_constantCallsPerDraw = 0.0;
std::string g_cacheFolder;

void FrameThroughTheShader() {
    KyDX9Renderer& renderer = *g_engine->renderer;
    renderer.BeginFrame();
    renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll);
    g_engine->scene.shader->RenderMeshes(g_engine->scene.objects.data(), kObjects);
    renderer.EndUsingRenderTargetGroup();
    renderer.EndFrame();
    renderer.DisplayFrame();
    // The GL device's context is current after its frame: wait for its draws.
    if (g_raw != nullptr) glFinish();
}

// The raw side: the same triangle, the same world matrices and constants,
// one program whose 26 registers are a uniform block written once a draw,
// a 320 x 200 target with depth and stencil cleared each frame.
struct RawGl {
    bool Open() {
        std::string error;
        context = gpu::detail::GlContext::CreateHeadless(&error);
        if (!context) {
            std::fprintf(stderr, "raw GL: %s\n", error.c_str());
            return false;
        }
        const std::string vertexText =
            "#version 450\nlayout(std140, binding = 0) uniform Registers { vec4 r[" + std::to_string(kRegisters) +
            "]; };\nlayout(location = 0) in vec3 p;\nlayout(location = 0) out vec4 v;\n"
            "void main() {\n"
            "    mat4 world = mat4(r[4], r[5], r[6], r[7]);\n"
            "    mat4 viewProj = mat4(r[0], r[1], r[2], r[3]);\n"
            "    gl_Position = vec4(p, 1.0) * world * viewProj;\n"
            "    vec4 sum = r[8];\n"
            "    for (int i = 9; i < " + std::to_string(kRegisters) + "; ++i) sum += r[i];\n"
            "    v = sum;\n}\n";
        const char* pixelText =
            "#version 450\nlayout(location = 0) in vec4 v;\nlayout(location = 0) out vec4 o;\n"
            "void main() { o = v; }\n";
        program = glCreateProgram();
        for (auto [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertexText.c_str()},
                                  std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, pixelText}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == 0) {
            std::fprintf(stderr, "raw GL: the program did not link\n");
            return false;
        }
        const float positions[9] = {0, 0, 0.5f, 0.01f, 0, 0.5f, 0, 0.01f, 0.5f};
        const uint16_t indices[3] = {0, 1, 2};
        glCreateBuffers(1, &vertices);
        glNamedBufferData(vertices, sizeof positions, positions, GL_STATIC_DRAW);
        glCreateBuffers(1, &elements);
        glNamedBufferData(elements, sizeof indices, indices, GL_STATIC_DRAW);
        glCreateBuffers(1, &registers);
        glNamedBufferData(registers, sizeof(float) * 4 * kRegisters, nullptr, GL_DYNAMIC_DRAW);
        glCreateVertexArrays(1, &array);
        glEnableVertexArrayAttrib(array, 0);
        glVertexArrayAttribFormat(array, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(array, 0, 0);
        glVertexArrayVertexBuffer(array, 0, vertices, 0, 12);
        glVertexArrayElementBuffer(array, elements);
        glCreateTextures(GL_TEXTURE_2D, 1, &colour);
        glTextureStorage2D(colour, 1, GL_RGBA8, 320, 200);
        glCreateRenderbuffers(1, &depth);
        glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, 320, 200);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, colour, 0);
        glNamedFramebufferRenderbuffer(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, 320, 200);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(program);
        glBindVertexArray(array);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, registers);
        return glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~RawGl() {
        if (!context) return;
        context->MakeCurrent();
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &colour);
        glDeleteVertexArrays(1, &array);
        glDeleteBuffers(1, &registers);
        glDeleteBuffers(1, &elements);
        glDeleteBuffers(1, &vertices);
        glDeleteProgram(program);
    }

    static constexpr uint32_t kRegisters = 8 + 1 + kConstants;
    std::unique_ptr<gpu::detail::GlContext> context;
    GLuint program = 0, vertices = 0, elements = 0, registers = 0, array = 0, colour = 0, depth = 0, framebuffer = 0;
};

// The same draws in raw GL: per object and pass, the registers (view and
// projection, world, diffuse, the 17 constants) in one buffer write and the
// indexed draw.
void FrameInRawGl() {
    RawGl& raw = *g_raw;
    Scene& scene = g_engine->scene;
    raw.context->MakeCurrent();
    float registers[RawGl::kRegisters * 4];
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (uint32_t i = 0; i < kObjects; ++i) {
        const D3DMATRIX world = KyDX9Renderer::MatrixFromTransform(scene.meshes[i]->GetWorldTransform());
        for (uint32_t p = 0; p < 2; ++p) {
            for (uint32_t k = 0; k < 16; ++k) registers[k] = k % 5 == 0 ? 1.0f : 0.0f;
            std::memcpy(registers + 16, world.m, 64);
            for (uint32_t k = 0; k < 4; ++k) registers[32 + k] = 1.0f;
            std::memcpy(registers + 36, scene.constants, sizeof(scene.constants));
            glNamedBufferSubData(raw.registers, 0, sizeof registers, registers);
            glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        }
    }
    glFinish();
}

// The two sides in turn, each iteration one frame of both, so that both
// are measured under the same load of a shared machine and in the same
// state (the other side's frame has just run, its context was current);
// each benchmark times its own side's frame.
template <bool kRenderer>
void FramesInTurn(benchmark::State& state) {
    for (auto _ : state) {
        if (kRenderer) FrameInRawGl();
        else FrameThroughTheShader();
        const auto start = std::chrono::steady_clock::now();
        if (kRenderer) FrameThroughTheShader();
        else FrameInRawGl();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kObjects * 2);
}

void BM_RenderMeshes1000Objects2Passes20Constants(benchmark::State& state) {
    FramesInTurn<true>(state);
    state.counters["constant_calls_per_draw"] = g_constantCallsPerDraw;
}

void BM_SameDrawsInRawGl(benchmark::State& state) { FramesInTurn<false>(state); }

// The two sides in alternating short rounds, registered so (main; the
// first comment says why). Each round runs both sides one after the other,
// the first side changing from round to round; the ratio is that of their
// medians.
constexpr int kFrameRounds = 41;

void RegisterFrameRounds() {
    for (int round = 0; round < kFrameRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 0))
                benchmark::RegisterBenchmark("BM_RenderMeshes1000Objects2Passes20Constants",
                                             BM_RenderMeshes1000Objects2Passes20Constants)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.05)
                    ->UseManualTime();
            else
                benchmark::RegisterBenchmark("BM_SameDrawsInRawGl", BM_SameDrawsInRawGl)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.05)
                    ->UseManualTime();
        }
    }
}

std::string PixelProgram(uint32_t i) {
    return "float4 Tint;\nfloat4 Main(float4 c : COLOR0) : COLOR { return c * Tint + " + std::to_string(i) +
           ".0 / 256.0; }\n";
}

void BM_Load200CachedPrograms(benchmark::State& state) {
    for (auto _ : state) {
        KyPointer<KyDX9GPUProgramCache> cache = new KyDX9GPUProgramCache(
            1, g_cacheFolder.c_str(), KyDX9GPUProgramCache::kPixel, "ps_3_0", "Bench", false, false, false, false, true);
        if (cache->GetProgramCount() != kPrograms) state.SkipWithError("the cache file lost programs");
    }
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_Load200CachedPrograms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Compile200Programs(benchmark::State& state) {
    for (auto _ : state) {
        KyPointer<KyDX9GPUProgramCache> cache = new KyDX9GPUProgramCache(
            1, nullptr, KyDX9GPUProgramCache::kPixel, "ps_3_0", "Bench", false, false, false, false, false);
        for (uint32_t i = 0; i < kPrograms; ++i) {
            KyMaterialResourceArray uniforms{0, 1};
            const std::string text = PixelProgram(i);
            if (cache->GenerateProgram(std::to_string(i).c_str(), text.c_str(), uniforms) == nullptr)
                state.SkipWithError("a program did not compile");
        }
    }
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_Compile200Programs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cache file the loading reads: the 200 programs compiled once.
bool WriteCacheFile() {
    // A folder of this run's own: two runs side by side would clear each other's.
    std::string name = "fv_bench_dx9_cache_";
    name += std::to_string(::getpid());
    g_cacheFolder = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::remove_all(g_cacheFolder);
    std::filesystem::create_directories(g_cacheFolder);
    KyPointer<KyDX9GPUProgramCache> cache = new KyDX9GPUProgramCache(
        1, g_cacheFolder.c_str(), KyDX9GPUProgramCache::kPixel, "ps_3_0", "Bench", false, false, false, false, false);
    for (uint32_t i = 0; i < kPrograms; ++i) {
        KyMaterialResourceArray uniforms{0, 1};
        const std::string text = PixelProgram(i);
        if (cache->GenerateProgram(std::to_string(i).c_str(), text.c_str(), uniforms) == nullptr) return false;
    }
    return cache->Save();
}

}  // namespace

int main(int argc, char** argv) {
    {
        // The constant-setting calls of one frame, counted on the simulating device.
        Engine counting(true);
        if (!counting.ready) return 1;
        g_engine = &counting;
        SimulatedDevice* sim = AsSimulated(counting.renderer->GetD3DDevice());
        sim->SetCallLogging(true);
        sim->ClearCallLog();
        FrameThroughTheShader();
        double constantCalls = 0.0, draws = 0.0;
        for (const CallRecord& record : sim->CallLog()) {
            if (record.text.find("ShaderConstant") != std::string::npos) ++constantCalls;
            if (record.text.rfind("DrawIndexedPrimitive", 0) == 0) ++draws;
        }
        g_constantCallsPerDraw = draws > 0 ? constantCalls / draws : 0.0;
        std::printf("constant-setting calls per draw: %.2f (%g draws)\n", g_constantCallsPerDraw, draws);
        g_engine = nullptr;
    }
    Engine engine(false);
    if (!engine.ready || !WriteCacheFile()) return 1;
    g_engine = &engine;
    RawGl raw;
    if (!raw.Open()) return 1;
    g_raw = &raw;
    RegisterFrameRounds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        g_raw = nullptr;
        g_engine = nullptr;
        std::filesystem::remove_all(g_cacheFolder);
        return 1;
    }
    // The shader evaluates twenty entries a pass and sends them through the
    // register cache and the device; raw GL writes them in one call. Loading
    // reads code the compiler made once.
    bench::RatioReporter reporter({{"BM_RenderMeshes1000Objects2Passes20Constants/min_time:0.050/manual_time",
                                    "BM_SameDrawsInRawGl/min_time:0.050/manual_time", 0.6},
                                   {"BM_Load200CachedPrograms/real_time", "BM_Compile200Programs/real_time", 2.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_raw = nullptr;
    g_engine = nullptr;
    std::filesystem::remove_all(g_cacheFolder);
    return 0;
}
