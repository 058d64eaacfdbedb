// links: kydx9
// The render state manager: 1,000 objects alternating two property sets
// through ApplyPropertyState (only changed values reach the device), against
// the same states sent straight to the device layer for every object. The
// simulating device counts the calls each side forwards.
#include <benchmark/benchmark.h>

#include "bench/RatioReporter.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace gpu;

constexpr int kObjects = 1000;

struct Engine {
    Engine() {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Direct3D::Init();
        KyDX9Direct3D::UseSimulatedAdapters({TypicalSimulatedAdapter()});
        KyDX9CreationParameters settings;
        settings.m_uiWidth = settings.m_uiHeight = 16;
        settings.m_uiDeviceKind = 1;
        renderer = KyDX9Renderer::Create(settings);
        first = new KyPropertyState();
        second = new KyPropertyState();
        KyPointer<KyAlphaProperty> blend = new KyAlphaProperty();
        blend->SetAlphaBlending(true);
        blend->SetAlphaTesting(true);
        KyPointer<KyZBufferProperty> depth = new KyZBufferProperty();
        depth->SetZBufferTest(true);
        depth->SetZBufferWrite(false);
        first->SetAt(KyProperty::kAlpha, blend);
        second->SetAt(KyProperty::kZBuffer, depth);
    }
    ~Engine() {
        first = nullptr;
        second = nullptr;
        renderer = nullptr;
        KyDX9Direct3D::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    KyPointer<KyDX9Renderer> renderer;
    KyPointer<KyPropertyState> first, second;
};

Engine* g_engine = nullptr;

// Device calls one pass makes, counted once outside the timing.
template <typename Pass>
double CallsOfOnePass(Pass pass) {
    SimulatedDevice* sim = AsSimulated(g_engine->renderer->GetD3DDevice());
    sim->SetCallLogging(true);
    sim->ClearCallLog();
    pass();
    const double calls = static_cast<double>(sim->CallLog().size());
    sim->SetCallLogging(false);
    sim->ClearCallLog();
    return calls;
}

void ThroughTheManager() {
    KyDX9RenderState* state = g_engine->renderer->GetRenderState();
    for (int i = 0; i < kObjects; ++i) state->ApplyPropertyState(i % 2 == 0 ? g_engine->first : g_engine->second);
}

// What ApplyPropertyState sets for the two sets, each time, without a cache.
void StraightToTheDevice() {
    IDirect3DDevice9* d = g_engine->renderer->GetD3DDevice();
    for (int i = 0; i < kObjects; ++i) {
        const bool blend = i % 2 == 0;
        d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        if (blend) {
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        d->SetRenderState(D3DRS_ALPHATESTENABLE, blend);
        if (blend) {
            d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
            d->SetRenderState(D3DRS_ALPHAREF, 0);
        }
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_ZFUNC, blend ? D3DCMP_LESSEQUAL : D3DCMP_LESSEQUAL);
        d->SetRenderState(D3DRS_ZWRITEENABLE, blend);
        d->SetRenderState(D3DRS_DITHERENABLE, FALSE);
        d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }
}

void BM_ApplyPropertyStateThroughTheCache(benchmark::State& state) {
    for (auto _ : state) ThroughTheManager();
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["device_calls"] = CallsOfOnePass(ThroughTheManager);
}
BENCHMARK(BM_ApplyPropertyStateThroughTheCache);

void BM_SameStatesStraightToTheDevice(benchmark::State& state) {
    for (auto _ : state) StraightToTheDevice();
    state.SetItemsProcessed(state.iterations() * kObjects);
    state.counters["device_calls"] = CallsOfOnePass(StraightToTheDevice);
}
BENCHMARK(BM_SameStatesStraightToTheDevice);

}  // namespace

int main(int argc, char** argv) {
    Engine engine;
    g_engine = &engine;
    if (!engine.renderer) return 1;
    benchmark::Initialize(&argc, argv);
    // The cache reads every property and compares each value: it should at
    // least keep up with sending them all.
    bench::RatioReporter reporter(
        {{"BM_ApplyPropertyStateThroughTheCache", "BM_SameStatesStraightToTheDevice", 0.5}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_engine = nullptr;
    return 0;
}
