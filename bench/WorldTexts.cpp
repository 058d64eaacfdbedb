// links: presentation kytestsupport fontgen
// A frame of 63 live world texts, aged and drawn (each text rendered into
// its texture and its quad's streams rewritten), against the same 63 quads
// whose streams are rewritten with fixed text: what the texts' rendering
// and fading cost on top of moving the quads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProcessTemp.h"
#include "RatioReporter.h"
#include "bench/KyEngineScope.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/data/KyDataStreamRef.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "game/presentation/tests/HeldLocator.h"
#include "game/presentation/texts/WorldTextManager.h"
#include "tools/font/FontWriter.h"
#include "tov/Services/ServiceManager.h"

// Measures two ways of rewriting the vertex streams of the same 63 quads and reports them as a
// pair. Each benchmark builds its own Scene, whose constructor brings up a text manager with a
// freshly built font and fills it with texts, then draws one frame before timing starts. The first
// benchmark ages and draws through the manager in every iteration, while the second bypasses it
// and locks the quads' streams itself. main pairs the two by name, so the strings there have to
// match the registered functions.
TOV_IMPLEMENT_CLASS(wttest::HeldLocator, tov::IAssetLocatorService)

namespace {

constexpr int32_t kTexts = 63;

// The manager with its font located and 63 texts drifting and fading.
struct Scene {
    // The steps depend on each other: the message and locator services are registered before the
    // manager that is given them is initialised, and the font is on disk before its path is sent
    // as an answer.
    Scene() {
        renderer = new kytest::RecordingRenderer();
        services = new tov::ServiceManager();
        messages = new tov::MessageService();
        locator = new wttest::HeldLocator();
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
        services->RegisterSystemService(tov::kAssetLocatorServiceClassID, locator, 2110);
        fontgen::FontFiles files;
        std::string error;
        fontgen::BuildFont(fontgen::FontOptions(), files, error);
        fontPath = bench::ProcessTempPath("fv_bench_worldtexts", ".kff").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to the manager.
        std::ofstream(fontPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(files.font.data()),
                   std::streamsize(files.font.size()));
        manager = new TQWorldTextManager(services, nullptr);
        manager->Init(tov::AssetID("urn:uuid:00000000-0000-0000-0000-0000000000f0"));
        manager->Update(0.0f);
        // The query can only be answered once the manager has made it, hence one Update before the
        // answer and another after it, ahead of the first AddText.
        if (!locator->queries.empty())
            wttest::AnswerLocation(*messages, locator->queries[0].reply, fontPath);
        manager->Update(0.0f);
        // The texts run from "+100" at (0, 0) to "+6300" at (8, 6), a grid of nine columns and
        // seven rows.
        for (int32_t i = 0; i < kTexts; ++i) {
            const std::string text = "+" + std::to_string(100 * (i + 1));
            manager->AddText(text.c_str(), {float(i % 9), float(i / 9), 0.0f}, {0, 0, 1}, {0, 1, 0},
                             1.0f, TQMakeColor(255, 255, 255, 0), TQMakeColor(255, 220, 0, 255),
                             TQMakeColor(255, 0, 0, 0), 0.5f, 0.5f, 1e6f, {0.0f, 0.1f, 0.0f},
                             false);
        }
    }
    // The manager is let go before the services it was given shut down. The error code overload
    // keeps a failed removal from throwing out of the destructor.
    ~Scene() {
        manager = nullptr;
        services->ShutdownAndWait();
        std::error_code ignored;
        std::filesystem::remove(fontPath, ignored);
    }

    // Declared first, so it is constructed before the pointers below and destroyed after them.
    bench::KyEngineScope engine;
    KyPointer<kytest::RecordingRenderer> renderer;
    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<wttest::HeldLocator> locator;
    std::string fontPath;
    tov::SmartPointer<TQWorldTextManager> manager;
};

void DrawFrame(Scene& scene) {
    scene.renderer->BeginFrame();
    scene.renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll);
    scene.manager->Draw();
    scene.renderer->EndUsingRenderTargetGroup();
    scene.renderer->EndFrame();
}

void BM_WorldTextsFrame(benchmark::State& state) {
    Scene scene;
    if (!scene.manager->IsCreated()) {
        state.SkipWithError("the world texts made no resources");
        return;
    }
    DrawFrame(scene);  // the quads' streams exist from here on
    for (auto _ : state) {
        // A fixed step ages the texts equally in each iteration, however long the iteration really
        // took.
        scene.manager->Update(1.0f / 60.0f);
        DrawFrame(scene);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
}
BENCHMARK(BM_WorldTextsFrame)->Unit(benchmark::kMicrosecond);

// The same quads: positions moved, colour and coordinates written as they
// are, no text rendered.
void BM_FixedTextQuads(benchmark::State& state) {
    Scene scene;
    if (!scene.manager->IsCreated()) {
        state.SkipWithError("the world texts made no resources");
        return;
    }
    DrawFrame(scene);
    float drift = 0.0f;
    for (auto _ : state) {
        drift += 0.001f;
        // Slots are counted from 1 here, so the 63 texts use slots 1 to 63.
        for (int32_t slot = 1; slot <= kTexts; ++slot) {
            KyMesh* quad = scene.manager->GetQuad(slot);
            for (const char* semantic : {"POSITION", "COLOR", "TEXCOORD"}) {
                KyDataStreamRef* ref = quad->FindStreamRef(KyFixedString(semantic), 0);
                KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
                auto* data = stream != nullptr
                                 ? static_cast<float*>(stream->Lock(KyDataStream::LOCK_WRITE))
                                 : nullptr;
                // Covers both a stream that was not found and a lock that gave nothing; the Unlock
                // below is reached only after a successful lock.
                if (data == nullptr) continue;
                // A position is three floats, so 3 * v + 1 picks floats 1, 4, 7, 10, 13 and 16,
                // the second coordinate of the six vertices. The other two streams are locked and
                // unlocked with their contents left alone.
                if (std::strcmp(semantic, "POSITION") == 0)
                    for (int v = 0; v < 6; ++v) data[3 * v + 1] += drift;
                stream->Unlock(KyDataStream::LOCK_WRITE);
            }
            // The positions have just changed, so the bound is computed again from them.
            quad->RecomputeBound();
            quad->Update(0.0f);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTexts);
}
BENCHMARK(BM_FixedTextQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_WorldTextsFrame", "BM_FixedTextQuads", 0.02}});
}
