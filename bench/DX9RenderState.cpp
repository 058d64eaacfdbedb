// links: kydx9
// The render state manager: 1,000 objects alternating two property sets
// through ApplyPropertyState (only changed values reach the device), against
// the peer, the same states sent straight to the device layer for every
// object: the manager reads every property and compares each value, so it
// should at least keep up with sending them all. On the simulating device
// (/device:0), which counts the calls each side forwards, and on the GL
// device headless (/device:1), where each object ends with a one-point draw
// (the same on both sides) so that the states reach GL through the device's
// render-state pass, and each pass waits for the GPU. Measured (Release,
// shared machine): 2.96-4.95x on the simulating device, 0.65-1.30x on the
// GL device, where llvmpipe's slow path on every blending change (some
// 17 us a draw) weighs on both sides alike.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>

#include "bench/KyDX9EngineScope.h"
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

struct Engine : bench::KyDX9DeviceScope {
    explicit Engine(bool simulated) : KyDX9DeviceScope(simulated) {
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
    // Released before the renderer and the libraries go.
    KyPointer<KyPropertyState> first, second;
};

std::unique_ptr<Engine> g_engine;

Engine* EngineFor(const benchmark::State& state) { return bench::DeviceEngineFor(g_engine, state); }

struct PointVertex {
    float x, y, z, rhw;
};

// On the GL device: the object's one-point draw, which sends its states.
void DrawObject(IDirect3DDevice9* device) {
    if (g_engine->simulated) return;
    static const PointVertex kPoint = {4, 4, 0.5f, 1};
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &kPoint, sizeof kPoint);
}

void BeginPass(IDirect3DDevice9* device) {
    if (g_engine->simulated) return;
    device->SetFVF(D3DFVF_XYZRHW);
    device->BeginScene();
}

// Waits for the GPU: the pass counts once drawn.
void EndPass(IDirect3DDevice9* device) {
    if (g_engine->simulated) return;
    device->EndScene();
    glFinish();
}

// Device calls one pass makes, counted once outside the timing.
template <typename Pass>
double CallsOfOnePass(Pass pass) {
    SimulatedDevice* sim = AsSimulated(g_engine->renderer->GetD3DDevice());
    if (sim == nullptr) return 0.0;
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
    IDirect3DDevice9* d = g_engine->renderer->GetD3DDevice();
    BeginPass(d);
    for (int i = 0; i < kObjects; ++i) {
        state->ApplyPropertyState(i % 2 == 0 ? g_engine->first : g_engine->second);
        DrawObject(d);
    }
    EndPass(d);
}

// What ApplyPropertyState sets for the two sets, each time, without a cache.
void StraightToTheDevice() {
    IDirect3DDevice9* d = g_engine->renderer->GetD3DDevice();
    BeginPass(d);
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
        DrawObject(d);
    }
    EndPass(d);
}

void BM_ApplyPropertyStateThroughTheCache(benchmark::State& state) {
    if (EngineFor(state) == nullptr) {
        state.SkipWithError("no renderer on this device");
        return;
    }
    for (auto _ : state) ThroughTheManager();
    state.SetItemsProcessed(state.iterations() * kObjects);
    if (g_engine->simulated) state.counters["device_calls"] = CallsOfOnePass(ThroughTheManager);
}
BENCHMARK(BM_ApplyPropertyStateThroughTheCache)->ArgName("device")->Arg(0)->Arg(1)->UseRealTime();

void BM_SameStatesStraightToTheDevice(benchmark::State& state) {
    if (EngineFor(state) == nullptr) {
        state.SkipWithError("no renderer on this device");
        return;
    }
    for (auto _ : state) StraightToTheDevice();
    state.SetItemsProcessed(state.iterations() * kObjects);
    if (g_engine->simulated) state.counters["device_calls"] = CallsOfOnePass(StraightToTheDevice);
}
BENCHMARK(BM_SameStatesStraightToTheDevice)->ArgName("device")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The cache reads every property and compares each value: it should at
    // least keep up with sending them all. On the GL device both sides also
    // pay the same draws.
    bench::RatioReporter reporter(
        {{"BM_ApplyPropertyStateThroughTheCache/device:0/real_time", "BM_SameStatesStraightToTheDevice/device:0/real_time", 0.5},
         {"BM_ApplyPropertyStateThroughTheCache/device:1/real_time", "BM_SameStatesStraightToTheDevice/device:1/real_time", 0.5}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_engine.reset();
    return 0;
}
