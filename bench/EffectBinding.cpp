// links: kydx9
// The effect library's draw-time binding on the simulating device:
//   a technique of 20 parameters (the frame's matrices with inverses, two
//   point lights' values, nine attributes, time, the base map) bound per
//   draw through each parameter's SetParameter and the effect's
//   CommitChanges into the renderer's state and register caches, the
//   registers flushed to the device; against computing the same values by
//   hand and setting them on the device one constant at a time (the
//   floor). Goal: at most 3 times the floor.
//   Before the timing, one draw is repeated and the device's call log is
//   read: the first draw sets the pass's states, a repeated draw forwards no state call (render and
//   sampler states, textures, programs) to the device; otherwise the run fails.
// Both rows run in 21 alternating rounds of 0.05 s, the ratio the median of
// each binding run's rate over that of the floor's run next to it: run once
// each, a second apart, they met different load on the shared machine
// (0.30x to 0.69x from one build), whose speed also flips between runs.
// Where it stands (Release, core 2, load 7-12, in rounds): 0.41x to 0.46x
// (0.37x to 0.39x before the effect found a handle by one probe of a table
// instead of a binary search whose guessed branches a draw's twenty setters
// each paid for, and before the time parameters stopped interning the time
// extra data's name twice a draw). The rest above the floor: the two
// matrix inverses both sides make, the effect's register image built anew
// from every parameter at each commit and the parameters' own dispatch.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/KyDX9EngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/effects/KyD3DXEffectStateManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/dx9/state/KyD3DConstantRegisterCache.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/textures/KyDX9TextureManager.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/image/KyPixelData.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/gpu/D3DXMath.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace gpu;

constexpr int kAttributes = 9;

std::string EffectText() {
    std::string text =
        "float4x4 WorldViewProj : WorldViewProjection;\n"
        "float4x4 InvWorldViewProjT : InvWorldViewProjTranspose;\n"
        "float4x4 World : World;\n"
        "float4x4 InvWorld : InvWorld;\n"
        "float4 LightPos0 < string Object = \"PointLight\"; string ObjectProperty = "
        "\"WorldPosition\"; "
        "string Space = \"Model\"; >;\n"
        "float4 LightPos1 < string Object = \"PointLight\"; string ObjectProperty = "
        "\"WorldPosition\"; "
        "string Space = \"Model\"; >;\n"
        "float4 LightColour0 < string Object = \"PointLight\"; string ObjectProperty = "
        "\"Diffuse\"; "
        "int LightRef = 0; >;\n"
        "float4 LightColour1 < string Object = \"PointLight\"; string ObjectProperty = "
        "\"Diffuse\"; "
        "int LightRef = 1; >;\n";
    for (int i = 0; i < kAttributes; ++i)
        text += "float4 Attribute" + std::to_string(i) + " < string VarType = \"ATTRIBUTE\"; >;\n";
    text +=
        "float Time : time;\n"
        "float4 TimeSinCosTan : time_sin_cos_tan;\n"
        "texture BaseMap : DIFFUSEMAP;\n"
        "sampler BaseSampler = sampler_state { Texture = <BaseMap>; MinFilter = Linear; MagFilter "
        "= Linear; };\n"
        "struct VOut { float4 pos : POSITION; float4 colour : COLOR0; float2 uv : TEXCOORD0; };\n"
        "VOut Main(float4 p : POSITION) {\n"
        "    VOut o;\n"
        "    o.pos = mul(p, WorldViewProj) + mul(p, InvWorldViewProjT) + mul(p, World) + mul(p, "
        "InvWorld);\n"
        "    float4 c = LightPos0 + LightPos1 + LightColour0 + LightColour1 + TimeSinCosTan * "
        "Time;\n";
    for (int i = 0; i < kAttributes; ++i) text += "    c += Attribute" + std::to_string(i) + ";\n";
    text +=
        "    o.colour = c;\n    o.uv = p.xy;\n    return o;\n}\n"
        "float4 Colour(float4 c : COLOR0, float2 uv : TEXCOORD0) : COLOR { return c * "
        "tex2D(BaseSampler, uv); }\n"
        "technique Draw { pass { ZEnable = true; CullMode = None;\n"
        "    VertexShader = compile vs_2_0 Main(); PixelShader = compile ps_2_0 Colour(); } }\n";
    return text;
}

// The engine on the simulating device, one drawn object with its lights,
// attributes, time and base map, and the effect with its parameters.
struct Scene {
    bool ready = false;
    std::string error;
    // First, so it goes last: the libraries outlive every object below.
    bench::KyDX9EngineScope engine{64, 64, KyDX9Renderer::kFlagStencil};
    KyPointer<KyDX9Renderer>& renderer = engine.renderer;
    KyPointer<KyMesh> mesh;
    KyPointer<KyPropertyState> properties;
    KyPointer<KyDynamicEffectState> effects;
    KyPointer<KyTimeSyncController> clock;
    KyPointer<KyPointLight> lights[2];
    KyPointer<KyTexture> texture;
    KyShaderCallContext call;
    Ref<ID3DXEffect> effect;
    KyD3DXEffectParser parser;
    KyD3DXEffectAttributeList attributes;
    std::vector<std::unique_ptr<KyD3DXEffectParameter>> parameters;

    Scene() { ready = renderer && Build(); }
    ~Scene() {
        parameters.clear();
        effect = {};
        call = KyShaderCallContext();
        clock = nullptr;
        mesh = nullptr;
        properties = nullptr;
        effects = nullptr;
        lights[0] = lights[1] = nullptr;
        texture = nullptr;
        KyD3DXEffectStateManager::DestroyEffectStateManager();
    }

    bool Build() {
        mesh = new KyMesh();
        mesh->SetSubmeshCount(1, 0);
        for (int i = 0; i < kAttributes; ++i) {
            const float value[4] = {0.01f * float(i), 0.5f, 0.25f, 1.0f};
            KyPointer<KyFloatsExtraData> extra = new KyFloatsExtraData(4, value);
            extra->SetName(KyFixedString(("Attribute" + std::to_string(i)).c_str()));
            if (!mesh->AddExtraData(extra)) return Fail("attribute extra data");
        }
        clock = new KyTimeSyncController();
        clock->SetTarget(mesh);
        clock->Update(1.25f);
        effects = new KyDynamicEffectState();
        for (int i = 0; i < 2; ++i) {
            lights[i] = new KyPointLight();
            lights[i]->SetTranslate({5.0f + float(i), 2.0f, 3.0f});
            lights[i]->SetDiffuseColor({0.25f, 0.5f, 1.0f});
            lights[i]->SetDimmer(1.0f);
            lights[i]->Update(0.0f);
            effects->AddEffect(lights[i]);
        }
        KyPointer<KyPixelData> pixels = KyPixelData::Create(4, 4, KyPixelFormat::FMT_A8R8G8B8, 1);
        KySourceTexture::SetPreload(false);
        texture = KySourceTexture::Create(pixels, KyTexture::FormatRequest(), false);
        KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
        texturing->SetBaseTexture(texture);
        properties = new KyPropertyState();
        properties->SetAt(KyProperty::kTexturing, texturing);
        call.m_pkObject = mesh;
        call.m_pkMesh = mesh;
        call.m_pkProperties = properties;
        call.m_pkEffects = effects;
        call.m_kWorld.translate = KyPoint3{1.0f, 2.0f, 3.0f};
        call.m_kWorld.scale = 2.0f;
        renderer->SetModelTransform(call.m_kWorld, false);
        KyFrustum frustum;
        frustum.Set(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f, false);
        renderer->SetCameraData({0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f},
                                {1.0f, 0.0f, 0.0f}, frustum, KyRect{0.0f, 1.0f, 1.0f, 0.0f});

        const std::string text = EffectText();
        Ref<ID3DXBuffer> errors;
        if (FAILED(D3DXCreateEffect(renderer->GetD3DDevice(), text.data(),
                                    static_cast<UINT>(text.size()), nullptr, nullptr, 0, nullptr,
                                    effect.Out(), errors.Out())))
            return Fail(errors ? static_cast<const char*>(errors->GetBufferPointer())
                               : "no effect");
        KyD3DXEffectStateManager* manager =
            KyD3DXEffectStateManager::GetEffectStateManager(renderer);
        if (manager == nullptr) return Fail("no state manager");
        effect->SetStateManager(manager);
        D3DXEFFECT_DESC desc;
        effect->GetDesc(&desc);
        const D3DXHANDLE technique = effect->GetTechnique(0);
        for (uint32_t i = 0; i < desc.Parameters; ++i) {
            const D3DXHANDLE handle = effect->GetParameter(nullptr, i);
            D3DXPARAMETER_DESC p;
            effect->GetParameterDesc(handle, &p);
            const KyD3DXEffectParameterDesc* parsed = parser.ParseParameter(effect.Get(), i);
            if (parsed == nullptr) continue;  // the sampler
            auto parameter = std::make_unique<KyD3DXEffectParameter>();
            if (!parameter->InitFromDesc(*parsed, attributes))
                return Fail(std::string("parameter ") + p.Name);
            if (!effect->IsParameterUsed(handle, technique))
                return Fail(std::string("unused ") + p.Name);
            parameter->m_hParameter = handle;
            parameters.push_back(std::move(parameter));
        }
        if (parameters.size() != 20)
            return Fail("not 20 parameters: " + std::to_string(parameters.size()));
        return true;
    }
    bool Fail(const std::string& why) {
        error = why;
        return false;
    }

    // One draw's binding: every parameter's value, then the pass's values
    // into the caches and the dirty registers to the device.
    bool Bind() {
        bool all = true;
        for (auto& parameter : parameters)
            if (parameter->SetParameter(call, effect.Get(), true) != KyD3DXEffectParameter::kSet)
                all = false;
        if (FAILED(effect->CommitChanges())) all = false;
        renderer->GetRenderState()->GetConstantRegisterCache()->Flush();
        return all;
    }
};

Scene* g_scene = nullptr;
std::string g_checkError;  // why the repeated-draw check could not run
uint32_t g_firstStateCalls = 0;
uint32_t g_repeatedStateCalls = 0;

// Device calls other than constants in the log.
uint32_t StateCalls(const SimulatedDevice& device) {
    uint32_t calls = 0;
    for (const CallRecord& record : device.CallLog())
        if (record.text.rfind("SetVertexShaderConstant", 0) != 0 &&
            record.text.rfind("SetPixelShaderConstant", 0) != 0)
            ++calls;
    return calls;
}

// A draw made twice: the first sets the pass's states (the log must see
// them, or it proves nothing), the second none.
bool CountRepeatedStateCalls(std::string* error) {
    SimulatedDevice* device = AsSimulated(g_scene->renderer->GetD3DDevice());
    if (device == nullptr) return *error = "not the simulating device", false;
    UINT passes = 0;
    g_scene->effect->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    device->SetCallLogging(true);
    for (int draw = 0; draw < 2; ++draw) {
        device->ClearCallLog();
        g_scene->effect->BeginPass(0);
        if (!g_scene->Bind()) return *error = "a parameter was not set", false;
        g_scene->effect->EndPass();
        (draw == 0 ? g_firstStateCalls : g_repeatedStateCalls) = StateCalls(*device);
    }
    device->SetCallLogging(false);
    device->ClearCallLog();
    g_scene->effect->End();
    if (g_firstStateCalls == 0) return *error = "the first draw logged no state call", false;
    return true;
}

void BM_EffectBinding(benchmark::State& state) {
    if (!g_scene->ready) {
        state.SkipWithError(g_scene->error.c_str());
        return;
    }
    if (!g_checkError.empty()) {
        state.SkipWithError(g_checkError.c_str());
        return;
    }
    state.counters["first_draw_state_calls"] = g_firstStateCalls;
    state.counters["repeated_draw_state_calls"] = g_repeatedStateCalls;
    if (g_repeatedStateCalls != 0) {
        state.SkipWithError("a repeated draw forwarded state calls to the device");
        return;
    }
    UINT passes = 0;
    g_scene->effect->Begin(&passes, D3DXFX_DONOTSAVESTATE);
    g_scene->effect->BeginPass(0);
    float time = 1.25f;
    for (auto _ : state) {
        g_scene->clock->Update(time += 0.001f);
        if (!g_scene->Bind()) state.SkipWithError("a parameter was not set");
    }
    g_scene->effect->EndPass();
    g_scene->effect->End();
    state.SetItemsProcessed(state.iterations());
}

// The floor: the same twenty values computed by hand from the same
// sources and set on the device a constant at a time, the base map's
// texture at its stage.
void BM_ConstantsByHand(benchmark::State& state) {
    if (!g_scene->ready) {
        state.SkipWithError(g_scene->error.c_str());
        return;
    }
    Scene& scene = *g_scene;
    KyDX9Renderer& renderer = *scene.renderer;
    IDirect3DDevice9* device = renderer.GetD3DDevice();
    KyFixedString names[kAttributes];
    for (int i = 0; i < kAttributes; ++i)
        names[i] = KyFixedString(("Attribute" + std::to_string(i)).c_str());
    const KyFixedString timeName(KyTimeSyncController::kTimeExtraDataName);
    KyTexture* base =
        static_cast<KyTexturingProperty*>(scene.properties->GetAt(KyProperty::kTexturing))
            ->GetBaseMap()
            ->GetTexture();
    float time = 1.25f;
    for (auto _ : state) {
        scene.clock->Update(time += 0.001f);
        D3DMATRIX wv, wvp, inverse, transposed, inverseWorld;
        D3DXMatrixMultiply(&wv, &renderer.GetWorldMatrix(), &renderer.GetViewMatrix());
        D3DXMatrixMultiply(&wvp, &wv, &renderer.GetProjectionMatrix());
        D3DXMatrixInverse(&inverse, nullptr, &wvp);
        D3DXMatrixTranspose(&transposed, &inverse);
        D3DXMatrixInverse(&inverseWorld, nullptr, &renderer.GetWorldMatrix());
        device->SetVertexShaderConstantF(0, &wvp.m[0][0], 4);
        device->SetVertexShaderConstantF(4, &transposed.m[0][0], 4);
        device->SetVertexShaderConstantF(8, &renderer.GetWorldMatrix().m[0][0], 4);
        device->SetVertexShaderConstantF(12, &inverseWorld.m[0][0], 4);
        UINT reg = 16;
        for (const KyPointer<KyPointLight>& light : scene.lights) {
            // The light in the object's frame, and its colour.
            const KyPoint3 p = light->GetWorldTransform().translate;
            const KyTransform& world = scene.call.m_kWorld;
            const float position[4] = {(p.x - world.translate.x) / world.scale,
                                       (p.y - world.translate.y) / world.scale,
                                       (p.z - world.translate.z) / world.scale, 1.0f};
            const KyColor& c = light->GetDiffuseColor();
            const float colour[4] = {c.r * light->GetDimmer(), c.g * light->GetDimmer(),
                                     c.b * light->GetDimmer(), 1};
            device->SetVertexShaderConstantF(reg++, position, 1);
            device->SetVertexShaderConstantF(reg++, colour, 1);
        }
        for (const KyFixedString& name : names) {
            auto* extra = static_cast<KyFloatsExtraData*>(scene.mesh->GetExtraData(name));
            device->SetVertexShaderConstantF(reg++, extra->GetArray(), 1);
        }
        const float t =
            static_cast<KyFloatExtraData*>(scene.mesh->GetExtraData(timeName))->GetValue();
        const float timeValue[4] = {t, 0.0f, 0.0f, 0.0f};
        const float tsct[4] = {t, std::sin(t), std::cos(t), std::tan(t)};
        device->SetVertexShaderConstantF(reg++, timeValue, 1);
        device->SetVertexShaderConstantF(reg++, tsct, 1);
        bool created = false, changed = false, recreated = false;
        device->SetTexture(0, renderer.GetTextureManager()->PrepareTextureForRendering(
                                  base, created, changed, recreated));
        benchmark::DoNotOptimize(reg);
    }
    state.SetItemsProcessed(state.iterations());
}


}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    Scene scene;
    g_scene = &scene;
    // Once, before any timing: later runs find the states in place.
    if (scene.ready) CountRepeatedStateCalls(&g_checkError);
    // The binding and its floor in alternating short rounds (see the top).
    const int result = bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_EffectBinding", BM_EffectBinding},
                             {"BM_ConstantsByHand", BM_ConstantsByHand}, 1.0 / 3.0, 21, kRoundTime,
                             benchmark::kNanosecond)});
    g_scene = nullptr;
    return result;
}
