// links: uikit moviegen platformgpu
// The stand-in kit renderer on the GL device (headless): a menu frame of
// 50 texts, 20 rectangles and 4 images drawn from its display list, as a
// share of a 16.7 ms frame (the goal: at most 5 %), against the same
// quads drawn with raw device calls (the floor: the same textures,
// triangles and filters in the same draw calls, made straight to the
// device after the same states, as every frame must set them again after
// the engine's drawing; the kit's frame should come within 1.3x of it, a
// rate ratio of at least 0.77).
//
// Where it stands: Release (-O2, no sanitizers) on Mesa's llvmpipe, a
// shared machine under load, medians of five: the frame is 1,165 quads in
// 6 draw calls and takes about 0.5 ms of the main thread, 3.0 to 3.6 % of
// a 16.7 ms frame (the goal met); against the floor 0.69x to 0.76x (1.3x
// to 1.45x its time), at or just below the goal.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "RatioReporter.h"
#include "platform/gpu/D3D9Device.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/ImageFiles.h"
#include "platform/uikit/Kit.h"
#include "platform/uikit/standin/KitRenderer.h"
#include "tools/movie/MovieWriter.h"

namespace {

using gpu::Ref;
using uikit::Ptr;

constexpr gpu::UINT kWidth = 1280, kHeight = 720;
constexpr double kFrameSeconds = 0.0167;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Scene {
    Ref<gpu::IDirect3D9> d3d;
    Ref<gpu::IDirect3DDevice9> device;
    gpu::D3DPRESENT_PARAMETERS parameters;
    Ptr<uikit::standin::KitRenderer> renderer;
    Ptr<uikit::RenderConfig> config;
    std::unique_ptr<uikit::Loader> loader;
    Ptr<uikit::MovieView> view;
    std::filesystem::path folder;
    std::string error;
    bool ready = false;
};

Scene& GetScene() {
    static Scene scene;
    return scene;
}

void WriteImage(const std::string& path, uint32_t tint) {
    gpu::ImageData image;
    image.format = gpu::D3DFMT_A8R8G8B8;
    image.width = image.height = 64;
    image.images.emplace_back(64 * 64 * 4);
    for (size_t i = 0; i < 64 * 64; ++i) {
        const uint32_t texel = tint ^ static_cast<uint32_t>(i * 2654435761u & 0x003F3F3F);
        std::memcpy(&image.images[0][i * 4], &texel, 4);
    }
    std::vector<uint8_t> bytes;
    gpu::EncodeImageFile(image, gpu::D3DXIFF_PNG, &bytes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

bool Prepare() {
    Scene& s = GetScene();
    if (s.ready) return true;
    if (!s.error.empty()) return false;
    gpu::DeviceChoice choice;
    choice.kind = gpu::DeviceKind::GL;
    s.d3d = Ref<gpu::IDirect3D9>::Adopt(gpu::OpenDirect3D(choice, &s.error));
    if (!s.d3d) return false;
    s.parameters.BackBufferWidth = kWidth;
    s.parameters.BackBufferHeight = kHeight;
    s.parameters.BackBufferFormat = gpu::D3DFMT_A8R8G8B8;
    if (s.d3d->CreateDevice(0, gpu::D3DDEVTYPE_HAL, 0, gpu::D3DCREATE_HARDWARE_VERTEXPROCESSING, &s.parameters,
                            s.device.Out()) != gpu::D3D_OK) {
        s.error = "no device";
        return false;
    }
    s.renderer = Ptr<uikit::standin::KitRenderer>::Adopt(new uikit::standin::KitRenderer());
    s.renderer->SetDependentVideoMode(s.device.Get(), &s.parameters, 1, nullptr);
    s.config = Ptr<uikit::RenderConfig>::Adopt(new uikit::RenderConfig(s.renderer.Get(), 0));
    s.loader = std::make_unique<uikit::Loader>();
    s.loader->SetState(uikit::kStateRenderConfig, s.config.Get());
    Ptr<uikit::SupportState> png = Ptr<uikit::SupportState>::Adopt(uikit::CreateSupportState(uikit::kStatePngSupport));
    s.loader->SetState(uikit::kStatePngSupport, png.Get());
    s.folder = std::filesystem::temp_directory_path() / "fv_bench_kitdraw";
    std::filesystem::create_directories(s.folder);
    for (int i = 0; i < 4; ++i) WriteImage((s.folder / ("cover" + std::to_string(i) + ".png")).string(), 0xFF204080u * (i + 1));
    // A song list: 20 row backgrounds, 50 texts (titles, artists, a header),
    // 4 covers.
    const std::string script =
        "local menu = _root.createEmptyMovieClip('menu', 1)\n"
        "for i = 1, 20 do\n"
        "  local row = menu.createEmptyMovieClip('row' .. i, i)\n"
        "  row._x = 40; row._y = 20 + i * 32\n"
        "  row.drawRect(0, 0, 800, 28, 0x203040, 80)\n"
        "end\n"
        "for i = 1, 50 do\n"
        "  local t = menu.createTextField('text' .. i, 100 + i, 50 + (i % 2) * 400, 24 + (i // 2) * 26, 380, 24)\n"
        "  t.text = 'SONG NUMBER ' .. i .. ' - ARTIST'; t.size = 18; t.textColor = 0xFFFFFF\n"
        "end\n"
        "for i = 1, 4 do\n"
        "  local c = menu.createEmptyMovieClip('cover' .. i, 200 + i)\n"
        "  c._x = 900; c._y = i * 150 - 120\n"
        "  c.loadImage('cover' .. (i - 1) .. '.png', 128, 128)\n"
        "end\n";
    moviegen::MovieDescription movie;
    movie.width = kWidth;
    movie.height = kHeight;
    const std::string path = (s.folder / "songs.swf").string();
    if (!moviegen::WriteMovieFiles(path, movie, script, &s.error)) return false;
    Ptr<uikit::MovieDef> definition = Ptr<uikit::MovieDef>::Adopt(s.loader->CreateMovie(path.c_str()));
    if (!definition) {
        s.error = "the movie does not load";
        return false;
    }
    s.view = Ptr<uikit::MovieView>::Adopt(definition->CreateInstance(uikit::MemoryParams(), true));
    s.view->SetBackgroundAlpha(0.0f);
    s.ready = true;
    return true;
}

void DrawKitFrame(Scene& s) {
    s.device->BeginScene();
    s.renderer->BeginDisplay();
    s.view->Display();
    s.renderer->EndDisplay();
    s.device->EndScene();
}

void BM_KitMenuFrame(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError(GetScene().error.c_str());
        return;
    }
    Scene& s = GetScene();
    DrawKitFrame(s);  // the textures are made once
    s.renderer->ClearCounts();
    const double start = ThreadSeconds();
    for (auto _ : state) DrawKitFrame(s);
    const double perFrame = (ThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["frame_share_pct"] = perFrame / kFrameSeconds * 100.0;
    state.counters["quads"] = static_cast<double>(s.renderer->GetQuadCount()) / static_cast<double>(state.iterations());
    state.counters["draws"] =
        static_cast<double>(s.renderer->GetDrawCallCount()) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void BM_RawQuadsFrame(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError(GetScene().error.c_str());
        return;
    }
    Scene& s = GetScene();
    std::vector<uikit::standin::KitRenderer::Batch> batches;
    s.renderer->CaptureBatches(&batches);
    DrawKitFrame(s);  // leaves the kit's states set, as the floor wants them
    s.renderer->CaptureBatches(nullptr);
    gpu::RECT all{0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};
    gpu::IDirect3DDevice9* device = s.device.Get();
    for (auto _ : state) {
        device->BeginScene();
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetFVF(gpu::D3DFVF_XYZRHW | gpu::D3DFVF_DIFFUSE | gpu::D3DFVF_TEX1);
        const std::pair<gpu::D3DRENDERSTATETYPE, gpu::DWORD> states[] = {
            {gpu::D3DRS_ZENABLE, 0}, {gpu::D3DRS_ZWRITEENABLE, 0}, {gpu::D3DRS_CULLMODE, gpu::D3DCULL_NONE},
            {gpu::D3DRS_LIGHTING, 0}, {gpu::D3DRS_FOGENABLE, 0}, {gpu::D3DRS_STENCILENABLE, 0},
            {gpu::D3DRS_ALPHATESTENABLE, 0}, {gpu::D3DRS_COLORWRITEENABLE, 0xF}, {gpu::D3DRS_ALPHABLENDENABLE, 1},
            {gpu::D3DRS_SRCBLEND, gpu::D3DBLEND_SRCALPHA}, {gpu::D3DRS_DESTBLEND, gpu::D3DBLEND_INVSRCALPHA},
            {gpu::D3DRS_SEPARATEALPHABLENDENABLE, 1}, {gpu::D3DRS_SRCBLENDALPHA, gpu::D3DBLEND_ONE},
            {gpu::D3DRS_DESTBLENDALPHA, gpu::D3DBLEND_INVSRCALPHA}, {gpu::D3DRS_SCISSORTESTENABLE, 1}};
        for (const auto& [name, value] : states) device->SetRenderState(name, value);
        device->SetScissorRect(&all);
        device->SetTextureStageState(0, gpu::D3DTSS_COLOROP, gpu::D3DTOP_MODULATE);
        device->SetTextureStageState(0, gpu::D3DTSS_COLORARG1, gpu::D3DTA_TEXTURE);
        device->SetTextureStageState(0, gpu::D3DTSS_COLORARG2, gpu::D3DTA_DIFFUSE);
        device->SetTextureStageState(0, gpu::D3DTSS_ALPHAOP, gpu::D3DTOP_MODULATE);
        device->SetTextureStageState(0, gpu::D3DTSS_ALPHAARG1, gpu::D3DTA_TEXTURE);
        device->SetTextureStageState(0, gpu::D3DTSS_ALPHAARG2, gpu::D3DTA_DIFFUSE);
        device->SetTextureStageState(1, gpu::D3DTSS_COLOROP, gpu::D3DTOP_DISABLE);
        device->SetTextureStageState(1, gpu::D3DTSS_ALPHAOP, gpu::D3DTOP_DISABLE);
        device->SetSamplerState(0, gpu::D3DSAMP_ADDRESSU, gpu::D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, gpu::D3DSAMP_ADDRESSV, gpu::D3DTADDRESS_CLAMP);
        for (const auto& batch : batches) {
            const gpu::DWORD filter = batch.pointFilter ? gpu::D3DTEXF_POINT : gpu::D3DTEXF_LINEAR;
            device->SetSamplerState(0, gpu::D3DSAMP_MINFILTER, filter);
            device->SetSamplerState(0, gpu::D3DSAMP_MAGFILTER, filter);
            device->SetTexture(0, batch.texture);
            device->DrawPrimitiveUP(gpu::D3DPT_TRIANGLELIST, static_cast<gpu::UINT>(batch.vertices.size() / 3),
                                    batch.vertices.data(), sizeof(batch.vertices[0]));
        }
        device->SetTexture(0, nullptr);
        device->EndScene();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_KitMenuFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawQuadsFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const int result = bench::RunWithRatios(argc, argv, {{"BM_KitMenuFrame", "BM_RawQuadsFrame", 0.77}});
    Scene& s = GetScene();
    s.view.Reset();
    if (s.renderer) s.renderer->ResetVideoMode();
    if (!s.folder.empty()) std::filesystem::remove_all(s.folder);
    return result;
}
