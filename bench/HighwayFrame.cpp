// links: presentation highwaykit
// One frame of a built note highway (every string's update with dimming on,
// two bends running, and 100 string-position queries) against the same node
// reads and material writes made directly (goal 0.02: at most 50 times);
// and a rebuild of the highway from warm pools, which must spawn no new
// entity. Where it stands (Release, one core, load 8-11): 0.067x-0.069x,
// 1.36-1.39 us a frame against 94 ns (it was 0.023x, 3.9-4.1 us, while every
// frame walked each string's scene for its meshes and built the bend names
// as heap strings). Of what is left, about 0.4 us is checking that the six
// scenes' trees are unchanged and about 0.2 us the test world's look-up of
// the bend sequences by name.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "KyEngineScope.h"
#include "PooledKitWorld.h"
#include "RatioReporter.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/highway/NotewayStrings.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/StringSet.h"

namespace {

using PooledWorld = bench::PooledKitWorld;

using Engine = bench::KyMeshEngineScope;

std::unique_ptr<TQNotewayVisuals> Build(hwtest::KitWorld& world) {
    auto visuals = std::make_unique<TQNotewayVisuals>(world);
    visuals->BindGameEntity(world.game);
    visuals->StartBuild();
    for (int i = 0; i < 200 && visuals->Build() != 0; ++i) {
    }
    return visuals;
}

void BM_HighwayFrame(benchmark::State& state) {
    Engine engine;
    hwtest::KitWorld world;
    auto visuals = Build(world);
    if (visuals->GetStage() != 9) {
        state.SkipWithError("the highway was not built");
        return;
    }
    TQNotewayStrings& strings = visuals->GetStrings();
    TQStringSet& frets = visuals->GetFrets();
    strings.EnableDimming();
    world.delta = 1.0f / 60.0f;
    float sum = 0.0f;
    for (auto _ : state) {
        for (int s : {1, 4}) {
            if (strings.GetStringVisual(s)->bendFret == -1) strings.StartBend(s, 5, 1.0f, false, 0.5f);
        }
        strings.Update();
        tov::Point3 at;
        for (int q = 0; q < 100; ++q) {
            frets.GetStringFretPosition(1 + q % 24, 1 + q % 6, q % 3, at);
            sum += at.x;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HighwayFrame);

// The same work by hand: the world translations of the 100 nodes and the
// six strings' material writes.
void BM_DirectFrame(benchmark::State& state) {
    Engine engine;
    hwtest::KitWorld world;
    auto visuals = Build(world);
    if (visuals->GetStage() != 9) {
        state.SkipWithError("the highway was not built");
        return;
    }
    std::vector<KyAVObject*> nodes;
    std::vector<KyMaterialProperty*> materials;
    for (int q = 0; q < 100; ++q) {
        const tun::EntityID string = visuals->GetStrings().GetStringVisual(q % 6)->entity;
        const std::string name = "Locator_String_Fret" + std::to_string(1 + q % 24) + "_M";
        nodes.push_back(world.GetActorRoot(string)->GetObjectByName(KyFixedString(name.c_str())));
    }
    for (int s = 0; s < 6; ++s) {
        KyNode* scene = world.GetActorRoot(visuals->GetStrings().GetStringVisual(s)->entity);
        auto* mesh = KyDynamicCast<KyMesh>(scene->GetObjectByName(KyFixedString("StringBaseShape")));
        materials.push_back(static_cast<KyMaterialProperty*>(mesh->GetProperty(KyProperty::kMaterial)));
    }
    float sum = 0.0f, shade = 0.0f;
    for (auto _ : state) {
        shade = shade > 1.0f ? 0.0f : shade + 0.01f;
        for (KyMaterialProperty* material : materials) {
            material->SetEmittance({shade, 0.0f, 0.0f});
            material->SetAlpha(1.0f);
        }
        for (KyAVObject* node : nodes) sum += node->GetWorldTransform().translate.x;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DirectFrame);

void BM_RebuildFromWarmPools(benchmark::State& state) {
    Engine engine;
    PooledWorld world;
    auto visuals = Build(world);
    const int first = world.created;
    for (auto _ : state) {
        visuals->Destroy();
        visuals->StartBuild();
        for (int i = 0; i < 200 && visuals->Build() != 0; ++i) {
        }
    }
    if (world.created != first) state.SkipWithError("a rebuild spawned new entities");
    state.counters["new_entities"] = world.created - first;
}
BENCHMARK(BM_RebuildFromWarmPools)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_HighwayFrame", "BM_DirectFrame", 0.02}});
}
