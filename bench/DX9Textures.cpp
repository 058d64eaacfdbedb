// links: kydx9
// The Direct3D 9 renderer's textures and fixed-function passes on the GL
// device, headless:
//   Uploading a 1024 x 1024 A8R8G8B8 texture with its mipmaps through
//   CopyDataToSurface, against locking each level by hand and copying its
//   rows (the anchor: the copy loop alone).
//   The default shader's UpdateObjectPipeline for 1,000 objects with a base
//   map, two clipped projected lights and fog (four passes each: a light a
//   pass, the base map, the fog colour), against the whole
//   frame that draws them; the ratio printed is the frame's time over the
//   pass building's, so its inverse is the pass building's share.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/dx9/defaults/KyD3DDefaultShader.h"
#include "engine/dx9/defaults/KyDX9Defaults.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/dx9/textures/KyDX9TextureData.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace gpu;

// The top level alone is 1024 * 1024 * 4 = 4,194,304 bytes.
constexpr uint32_t kEdge = 1024;
constexpr uint32_t kObjects = 1000;

// Owns all that the four benchmarks share and builds it once, before timing starts. The
// constructor brings the libraries up, then the renderer, then the upload pair and the scene.
// `ready` stays false as soon as one of these fails, and main then leaves without running
// anything. The benchmarks reach the instance through g_engine and change none of its scene, so
// each iteration does the same work.
struct Engine {
    Engine() {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        converter = new KyDevImageConverter();
        KyImageConverter::SetImageConverter(converter);
        // The choice has to stand before Create asks for a device. It is process-wide, so the
        // destructor clears it again once the renderer is gone.
        KyDX9Direct3D::SetDeviceChoice(DeviceChoice());
        KyDX9CreationParameters settings;
        settings.m_uiWidth = 320;
        settings.m_uiHeight = 200;
        settings.m_uiDeviceKind = 1;
        settings.m_uiFlags = KyDX9Renderer::kFlagStencil;
        renderer = KyDX9Renderer::Create(settings);
        ready = renderer && MakeUpload() && MakeObjects();
    }
    // Member destructors run only after this body, when the libraries are already down, so every
    // engine handle is emptied here by hand. The order is the reverse of the set-up: scene,
    // textures and pixels first, then the renderer, then the libraries.
    ~Engine() {
        // The material belongs to the renderer's defaults, so the meshes let go of it while the
        // renderer still exists.
        for (KyPointer<KyMesh>& mesh : meshes) mesh->ApplyMaterialAndActivate(nullptr);
        meshes.clear();
        root = nullptr;
        effects.clear();
        base = nullptr;
        pixels = nullptr;
        texture.Reset();
        renderer = nullptr;
        KyImageConverter::InstallDefault();
        converter = nullptr;
        KyDX9Library::Shutdown();
        KyDX9Direct3D::ClearDeviceChoice();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    bool MakeUpload() {
        pixels = KyPixelData::Create(kEdge, kEdge, KyPixelFormat::FMT_A8R8G8B8, 0);
        if (!pixels) return false;
        // One fill from the start of level 0 covers every level, which relies on the levels lying
        // back to back in one block. The value has no bearing on the copies.
        std::memset(pixels->GetPixels(0, 0), 0x5A,
                    static_cast<size_t>(pixels->GetTotalSizeInBytes()));
        // The level count comes from the pixel data, so a loop over the levels of `pixels` finds
        // each one in the texture too. The managed pool lets LockRect work on it; a plain
        // default-pool texture cannot be locked.
        return SUCCEEDED(renderer->GetD3DDevice()->CreateTexture(
            kEdge, kEdge, pixels->GetNumMipmapLevels(), 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
            texture.Out()));
    }
    bool MakeObjects() {
        // Preload is a global setting: it is switched off for this one texture and put back before
        // the first return below.
        const bool preload = KySourceTexture::GetPreload();
        KySourceTexture::SetPreload(false);
        base = KySourceTexture::Create(KyPixelData::Create(16, 16, KyPixelFormat::FMT_A8R8G8B8, 1),
                                       {}, false);
        KySourceTexture::SetPreload(preload);
        KyMaterial* fixed = KyDX9Defaults::GetDefaultMaterial(*renderer);
        if (!base || fixed == nullptr) return false;
        root = new KyNode();
        // Both lights hang on the root rather than on the meshes, so one pair serves all the
        // objects once UpdateEffects has run.
        for (int i = 0; i < 2; ++i) {
            KyPointer<KyTextureEffect> light = new KyTextureEffect();
            light->SetTextureType(0);
            light->SetEffectTexture(base);
            light->SetClippingPlaneEnable(true);
            root->AttachEffect(light);
            effects.push_back(light);
        }
        // A right triangle with legs of 0.01, half the grid step used below, so neighbouring
        // objects do not overlap.
        const float positions[9] = {0, 0, 0.5f, 0.01f, 0, 0.5f, 0, 0.01f, 0.5f};
        const float coordinates[6] = {0, 0, 1, 0, 0, 1};
        const uint16_t indices[3] = {0, 1, 2};
        const uint8_t access = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;
        // One texturing and one fog property are shared by all the meshes, so every object asks
        // the shader for the same passes.
        KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
        texturing->SetBaseTexture(base);
        KyPointer<KyFogProperty> fog = new KyFogProperty();
        fog->SetFog(true);
        for (uint32_t i = 0; i < kObjects; ++i) {
            KyPointer<KyMesh> mesh = new KyMesh();
            mesh->SetSubmeshCount(1, 0);
            mesh->AddStream(KyFixedString("POSITION"), 0, KyDataStreamElement::F_FLOAT32_3, 3,
                            access, KyDataStream::USAGE_VERTEX, positions);
            mesh->AddStream(KyFixedString("TEXCOORD"), 0, KyDataStreamElement::F_FLOAT32_2, 3,
                            access, KyDataStream::USAGE_VERTEX, coordinates);
            mesh->AddStream(KyFixedString("INDEX"), 0, KyDataStreamElement::F_UINT16_1, 3, access,
                            KyDataStream::USAGE_INDEX, indices);
            mesh->AttachProperty(texturing);
            mesh->AttachProperty(fog);
            // Lays the objects out in 25 rows of 40. For i = 41 the column is 1 and the row, by
            // integer division, is 1, giving x = -0.38 and y = -0.23. The last object, i = 999,
            // lands at x = 0.38, y = 0.23.
            mesh->SetTranslate({static_cast<float>(i % 40) * 0.02f - 0.4f,
                                static_cast<float>(i / 40) * 0.02f - 0.25f, 0});
            root->AttachChild(mesh);
            meshes.push_back(mesh);
            // A raw pointer: `meshes` keeps the object alive, so the two lists must be filled
            // together.
            objects.push_back(mesh);
        }
        // These run once the tree is complete, since a mesh attached later would miss the root's
        // lights. The pass benchmark reads the resulting property and effect states directly.
        root->Update(0.0f);
        root->UpdateProperties();
        root->UpdateEffects();
        for (KyPointer<KyMesh>& mesh : meshes)
            if (!mesh->ApplyMaterialAndActivate(fixed)) return false;
        return true;
    }

    KyPointer<KyImageConverter> converter;
    KyPointer<KyDX9Renderer> renderer;
    KyPointer<KyPixelData> pixels;
    Ref<IDirect3DTexture9> texture;
    KyPointer<KyTexture> base;
    KyPointer<KyNode> root;
    std::vector<KyPointer<KyTextureEffect>> effects;
    std::vector<KyPointer<KyMesh>> meshes;
    std::vector<KyRenderObject*> objects;
    bool ready = false;
};

// Borrowed from main's local Engine. The benchmarks use it without a check, so it must be set
// before they run.
Engine* g_engine = nullptr;

void BM_CopyDataToSurface1024WithMipmaps(benchmark::State& state) {
    for (auto _ : state)
        if (!KyDX9SourceTextureData::CopyDataToSurface(g_engine->texture.Get(), *g_engine->pixels,
                                                       0))
            state.SkipWithError("CopyDataToSurface failed");
    // Both upload benchmarks count the same bytes per iteration, so their rates compare directly.
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * g_engine->pixels->GetTotalSizeInBytes()));
}
BENCHMARK(BM_CopyDataToSurface1024WithMipmaps)->Unit(benchmark::kMillisecond);

void BM_RawLockRectCopies(benchmark::State& state) {
    IDirect3DTexture9* texture = g_engine->texture.Get();
    const KyPixelData& pixels = *g_engine->pixels;
    for (auto _ : state) {
        for (uint32_t level = 0; level < pixels.GetNumMipmapLevels(); ++level) {
            D3DLOCKED_RECT locked;
            if (FAILED(texture->LockRect(level, &locked, nullptr, 0))) continue;
            // Four bytes a pixel: 4096 for level 0, 2048 for level 1. The source rows are packed
            // at this width, while the locked rows lie Pitch bytes apart, which may be more; hence
            // a copy per row instead of one per level.
            const uint32_t rowBytes = pixels.GetWidth(level) * 4;
            const uint8_t* from = pixels.GetPixels(level, 0);
            auto* to = static_cast<uint8_t*>(locked.pBits);
            for (uint32_t row = 0; row < pixels.GetHeight(level); ++row)
                std::memcpy(to + size_t{row} * static_cast<uint32_t>(locked.Pitch),
                            from + size_t{row} * rowBytes, rowBytes);
            texture->UnlockRect(level);
        }
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * pixels.GetTotalSizeInBytes()));
}
BENCHMARK(BM_RawLockRectCopies)->Unit(benchmark::kMillisecond);

void BM_UpdateObjectPipeline1000Objects(benchmark::State& state) {
    KyD3DDefaultShader* shader = KyDX9Defaults::GetDefaultShader(*g_engine->renderer);
    uint32_t passes = 0;
    for (auto _ : state) {
        shader->BeginFrame();
        for (KyRenderObject* object : g_engine->objects) {
            KyShaderCallContext context;
            context.m_pkObject = object;
            // The downcast holds because MakeObjects puts nothing but KyMesh objects in the list.
            context.m_pkMesh = static_cast<KyMesh*>(object);
            context.m_pkProperties = object->GetPropertyState();
            context.m_pkEffects = object->GetEffectState();
            shader->UpdateObjectPipeline(context);
        }
        // Overwritten each iteration, so the counter reports the last object's passes; with shared
        // properties and lights that stands for the others. Two lights, the base map and the fog
        // give 4.
        passes = shader->GetPassCount();
    }
    state.counters["passes_per_object"] = passes;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
}
BENCHMARK(BM_UpdateObjectPipeline1000Objects)->Unit(benchmark::kMillisecond);

// Draws the same objects with the material applied in MakeObjects. Presenting the frame is inside
// the timed loop, so its cost counts towards the frame's side of the ratio.
void BM_DrawFrameOf1000Objects(benchmark::State& state) {
    KyDX9Renderer& renderer = *g_engine->renderer;
    for (auto _ : state) {
        renderer.BeginFrame();
        renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll);
        for (KyRenderObject* object : g_engine->objects) renderer.RenderMesh(object);
        renderer.EndUsingRenderTargetGroup();
        renderer.EndFrame();
        renderer.DisplayFrame();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
}
BENCHMARK(BM_DrawFrameOf1000Objects)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Built before the benchmarks start, so no set-up is timed, and destroyed when main returns,
    // also on the early exit.
    Engine engine;
    if (!engine.ready) return 1;
    g_engine = &engine;
    benchmark::Initialize(&argc, argv);
    // The upload adds the device layer's surface and lock calls to the same
    // copies; the pass building should stay under a third of the frame.
    bench::RatioReporter reporter(
        {{"BM_CopyDataToSurface1024WithMipmaps", "BM_RawLockRectCopies", 0.8},
         {"BM_UpdateObjectPipeline1000Objects", "BM_DrawFrameOf1000Objects", 3.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_engine = nullptr;
    return 0;
}
