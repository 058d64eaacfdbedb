// links: application
// A three-ribbon trail taking one point a frame (the ribbons rebuilt
// through AddPoint) against writing the same vertices into the same three
// meshes directly from precomputed positions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "RatioReporter.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/effects/EffectWorld.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"
#include "game/presentation/effects/TrailEffect.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Strings/InternedString.h"

namespace {

// Measures a trail's AddPoint against plain writes into the meshes of an identical trail. Engine
// brings up the libraries and installs this stub world, which accepts every request and does
// nothing. Since Locate therefore brings no answer, MakeTrail hands the trail its texture location
// itself. Both benchmarks declare the engine before the trail, so the trail is destroyed while the
// libraries are still up.
class QuietWorld : public ITQEffectWorld {
public:
    bool Subscribe(tov::IBase*, const tov::Category&) override { return true; }
    void Unsubscribe(tov::IBase*, const tov::Category&) override {}
    bool Locate(const tov::utf8string&, const tov::Category&) override { return true; }
    uint32_t AddSceneGraph(KyAVObject*, const TQSceneSwitches&) override { return 1; }
    void RemoveSceneGraph(uint32_t) override {}
};

// Shuts down in the reverse order of starting, with the material library released while the mesh
// library and the main system still run. The world member is constructed before the constructor's
// body, so its address is valid when it is installed.
struct Engine {
    Engine() {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWith(nullptr);
        KyMeshLibrary::Init();
        TQSetEffectWorld(&world);
    }
    ~Engine() {
        TQSetEffectWorld(nullptr);
        TQEffectMaterialLibrary::Release();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    QuietWorld world;
};

// A started three-ribbon trail with its texture, taking points.
TQTrailEffectPtr MakeTrail() {
    TQTrailEffectPtr trail(new TQTrailEffect(3));
    trail->Start(tov::utf8string("urn:trail"), 0.5f, 0.5f);
    tov::AssetLocatorResponse answer;
    answer.SetCategory(trail->GetResponseCategory());
    tov::AssetLocation location;
    location.path = tov::utf8string("trail.dds");
    answer.AddLocation(tov::utf8string("1"), location);
    // Delivered by hand under the trail's own response category, after Start, in place of the
    // reply a real locator would send.
    trail->HandleMessage(&answer, trail->GetResponseCategory());
    trail->enabled = true;
    return trail;
}

// Depends on the frame number alone, so both trails follow the same path: 0.1 units forward a
// frame with a sideways swing of up to 2. Frame 60 gives {0, 6, 0.28}.
KyPoint3 PointAt(int64_t frame) {
    const float t = static_cast<float>(frame) / 60.0f;
    return {0.0f, t * 6.0f, 2.0f * std::sin(t * 3.0f)};
}

void BM_TrailAddPoint(benchmark::State& state) {
    Engine engine;
    TQTrailEffectPtr trail = MakeTrail();
    int64_t frame = 0;
    for (auto _ : state) trail->AddPoint(PointAt(frame++), 1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrailAddPoint);

// The same three meshes written from positions computed once: the floor
// of what a rebuild must at least do.
void BM_DirectRibbonWrites(benchmark::State& state) {
    Engine engine;
    TQTrailEffectPtr trail = MakeTrail();
    // Feeds 200 points, about 3.3 s of movement, before the point count is read, so that the
    // direct writes cover a trail already grown.
    for (int64_t frame = 0; frame < 200; ++frame) trail->AddPoint(PointAt(frame), 1.0f / 60.0f);
    // Two vertices a point: 30 points would make 60 vertices, with 180 position floats and 120
    // coordinates.
    const uint32_t vertices = 2 * trail->GetMeshPointCount();
    std::vector<float> positions(3 * vertices, 0.5f), coordinates(2 * vertices, 0.25f);
    for (auto _ : state) {
        for (uint32_t slot = 3; slot < 6; ++slot) {
            KyMesh* mesh = trail->GetMesh(slot);
            KyDataStreamLock p(mesh, KySemantic::Position(), 0, 0, KyDataStream::LOCK_WRITE);
            KyDataStreamLock t(mesh, KySemantic::TexCoord(), 0, 0, KyDataStream::LOCK_WRITE);
            const KyDataStreamLock::Range pr = p.GetElementRange(0), tr = t.GetElementRange(0);
            // Capped by the position range's count, so a mesh with fewer vertices is not overrun;
            // the texture coordinate range has to be at least as long.
            for (uint32_t v = 0; v < vertices && v < pr.m_count; ++v) {
                // Steps by the range's own stride, so the write does not depend on the vertices
                // being tightly packed.
                auto* out = reinterpret_cast<float*>(pr.m_pointer + v * pr.m_stride);
                out[0] = positions[3 * v], out[1] = positions[3 * v + 1], out[2] = positions[3 * v + 2];
                auto* uv = reinterpret_cast<float*>(tr.m_pointer + v * tr.m_stride);
                uv[0] = coordinates[2 * v], uv[1] = coordinates[2 * v + 1];
            }
            // A constant bound, so this side does no work to compute one.
            mesh->SetModelBound(KyBound{KyPoint3{positions[0], positions[1], positions[2]}, 1.0f});
        }
        // Makes the compiler treat the written memory as read, so the stores cannot be left out.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectRibbonWrites);

}  // namespace

int main(int argc, char** argv) {
    // The names are matched as text against the registered benchmarks, so renaming a function
    // means changing it here too.
    return bench::RunWithRatios(argc, argv, {{"BM_TrailAddPoint", "BM_DirectRibbonWrites", 0.3}});
}
