// links: tiv kyf imagegen
// The scene-graph service's two costs: the update of 1,000 shown entity
// scene graphs (the gem scene each) batched from one root node, as the
// service updates them, against each root updated with its own update
// process; and 50 scene-graph files sharing four textures read by the KYF
// factory on the asset loader thread, against the same reads on the main
// thread.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Foundation/tov/tests/AssetLoading/AssetLoadingHarness.h"
#include "bench/KyEngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "runtime/tiv/scenegraph/KYFFactory.h"
#include "tools/image/ImageWriters.h"
#include "tools/kyf/MeshScene.h"

using namespace assetloadtest;

namespace {

constexpr int kSceneGraphs = 1000;
constexpr int kFiles = 50;
constexpr int kTextures = 4;

// The requester hears the KYF factory's answers too.
const tov::MessageHandler<tov::AssetLoadResponse, Requester> s_kyfAnswer(
    KYFFactoryResponse::kClassID, &Requester::OnResponse);

// The shown scene graphs under the service's root node, each at its place.
struct ShownSceneGraphs {
    // The batched benchmark updates through this node, the other one walks the graphs vector; both
    // point at the same attached graphs.
    KyPointer<KyNode> root = new KyNode();
    std::vector<KyPointer<KyNode>> graphs;
    ShownSceneGraphs() {
        for (int i = 0; i < kSceneGraphs; ++i) {
            KyPointer<KyNode> graph = kyf::BuildMeshScene();
            // Lays the graphs out in 25 rows of 40: i = 85 lands at x = 5, y = 2.
            graph->SetTranslate({static_cast<float>(i % 40), static_cast<float>(i / 40), 0});
            root->AttachChild(graph);
            graphs.push_back(graph);
        }
    }
};

// Each iteration is one frame with a fixed order: one pass over the whole tree, then the submit of
// what that pass batched, then the completion of the modifiers under the root. Completing inside
// the loop charges a frame for its own work.
void BM_BatchedFromTheRootNode(benchmark::State& state) {
    ShownSceneGraphs shown;
    KyPointer<KyBatchedUpdateProcess> process = new KyBatchedUpdateProcess(nullptr);
    float time = 0;
    for (auto _ : state) {
        process->m_fTime = time += 1.0f / 60.0f;
        shown.root->Update(*process);
        process->SubmitBatchedTasks();
        KyMesh::CompleteSceneGraphModifiers(shown.root);
    }
    // Counts graphs, not frames, so the rate compares directly with the benchmark below.
    state.SetItemsProcessed(state.iterations() * kSceneGraphs);
}
BENCHMARK(BM_BatchedFromTheRootNode)->Unit(benchmark::kMicrosecond);

// One process object serves all the graphs, and its time is set once per frame, so every graph in
// a frame sees the same time. The common root is never updated here.
void BM_EachRootWithItsOwnUpdate(benchmark::State& state) {
    ShownSceneGraphs shown;
    KyPointer<KyMeshUpdateProcess> process = new KyMeshUpdateProcess(nullptr);
    float time = 0;
    for (auto _ : state) {
        process->m_fTime = time += 1.0f / 60.0f;
        for (const KyPointer<KyNode>& graph : shown.graphs) {
            graph->Update(*process);
            // Completed graph by graph, where the batched benchmark completes once for the whole
            // tree.
            KyMesh::CompleteSceneGraphModifiers(graph);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSceneGraphs);
}
BENCHMARK(BM_EachRootWithItsOwnUpdate)->Unit(benchmark::kMicrosecond);

// 50 files of a node with the gem and two of the four textures each.
struct SharedTextureFiles {
    // A member and not a local of the constructor, so that it lives as long as the paths it gave
    // out.
    TempFiles files;
    std::vector<std::string> paths;
    SharedTextureFiles() {
        std::vector<std::string> images;
        for (int t = 0; t < kTextures; ++t) {
            const std::vector<uint8_t> tga =
                imagegen::WriteTga(imagegen::MakePicture(64, 64, 4 + t), {2, 24});
            images.push_back(
                files.Write("t" + std::to_string(t) + ".tga", std::string(tga.begin(), tga.end())));
        }
        // A class-wide setting, not one per texture, made ahead of the Create calls below.
        KySourceTexture::SetPreload(false);
        for (int f = 0; f < kFiles; ++f) {
            KyStream stream;
            stream.InsertObject(kyf::BuildMeshScene());
            // Neighbouring files overlap in one texture and the index wraps: file 0 takes textures
            // 0 and 1, file 3 takes 3 and 0. That makes 100 references to four images.
            for (int t = 0; t < 2; ++t)
                stream.InsertObject(KySourceTexture::Create(
                    KyFixedString(images[(f + t) % kTextures].c_str()), {}));
            const std::string path = files.Path("f" + std::to_string(f) + ".kyf");
            stream.Save(path.c_str());
            paths.push_back(path);
        }
    }
};

// Written on the first call and shared by both file benchmarks, so they read identical files. The
// first call has to come after main has started the libraries, since the constructor builds mesh
// scenes.
SharedTextureFiles& Files() {
    static SharedTextureFiles files;
    return files;
}

void BM_FiftyFilesOnTheLoaderThread(benchmark::State& state) {
    SharedTextureFiles& files = Files();
    // Shared with the factory and also kept here, so the benchmark can purge the table between
    // iterations and count its textures at the end.
    KyPointer<KySharedTextureTable> textures = new KySharedTextureTable(false);
    tov::SmartPointer<KYFFactory> factory = new KYFFactory(textures);
    LoadingHarness harness(8);  // the application's idle sleep
    // The factory is registered only if the harness started, since the test stops at the first
    // failure.
    if (!harness.Start() ||
        !tov::AssetFactoryManager::RegisterAssetFactory(LoadingHarness::kResponses, factory)) {
        state.SkipWithError("the asset factory manager did not start");
        return;
    }
    for (auto _ : state) {
        // The old answers go first: what they still hold counts as used, and PurgeUnused would
        // leave those textures in the table, sparing the next iteration their reads.
        harness.requester->answers.clear();
        textures->PurgeUnused();
        for (int f = 0; f < kFiles; ++f) harness.Send(files.paths[f], files.paths[f]);
        if (!harness.RunUntilAnswers(kFiles)) state.SkipWithError("the files did not arrive");
    }
    // Looks at the last iteration only. The empty test guards back(), and a count other than four
    // means the files didn't share their textures as intended.
    if (harness.requester->answers.empty() ||
        harness.requester->answers.back().result != kKYFReadWhole ||
        textures->GetCount() != kTextures)
        state.SkipWithError("the files were not read whole with their four textures");
    harness.requester->answers.clear();
    // Undoes the registration above before the local factory and harness go out of scope.
    tov::AssetFactoryManager::UnregisterAssetFactory(LoadingHarness::kResponses);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
// Wall-clock time, because the CPU time of the main thread would miss the work of the loader
// thread. It also adds the /real_time suffix to the name, which the ratio table in main has to
// match.
BENCHMARK(BM_FiftyFilesOnTheLoaderThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FiftyFilesOnTheMainThread(benchmark::State& state) {
    SharedTextureFiles& files = Files();
    KyPointer<KySharedTextureTable> textures = new KySharedTextureTable(false);
    tov::SmartPointer<KYFFactory> factory = new KYFFactory(textures);
    // Keeps the 50 responses until the next iteration, as the requester keeps its answers in the
    // loader-thread benchmark.
    std::vector<tov::SmartPointer<tov::AssetLoadResponse>> loaded(kFiles);
    for (auto _ : state) {
        // Released before the purge for the same reason as the answers above, and inside the
        // timing there as here.
        for (auto& response : loaded) response = nullptr;
        textures->PurgeUnused();
        for (int f = 0; f < kFiles; ++f) {
            tov::SmartPointer<tov::AssetLoadRequest> request(
                new tov::AssetLoadRequest(files.paths[f].c_str(), tov::Category(),
                                          files.paths[f].c_str(), true, false, false));
            // Calls the factory directly, with no manager, messages or frames in between, so this
            // measures the bare reads.
            factory->LoadAsset(nullptr, request, &loaded[f]);
        }
    }
    // The responses of the last iteration are still held here, so their textures are still in the
    // table to be counted.
    if (textures->GetCount() != kTextures) state.SkipWithError("the textures were not shared");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_FiftyFilesOnTheMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    // Started before the mesh library and shut down after it; keep the two pairs nested this way.
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    // Batching saves a pass per root; the loader thread adds hand-overs
    // and frames to the same reads. The floors are loose marks against
    // regressions.
    const int result =
        bench::RunWithRatios(argc, argv,
                             {{"BM_BatchedFromTheRootNode", "BM_EachRootWithItsOwnUpdate", 0.5},
                              {"BM_FiftyFilesOnTheLoaderThread/real_time",
                               "BM_FiftyFilesOnTheMainThread/real_time", 0.2}});
    // The result is held in a variable so that both libraries shut down after the benchmarks and
    // while the engine scope is still alive.
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    return result;
}
