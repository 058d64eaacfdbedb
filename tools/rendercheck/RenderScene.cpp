// fv_kyf render: a scene file's frame of two view clicks through the
// Direct3D 9 renderer, boxes drawn by the tool's box shader.
#include "tools/rendercheck/RenderScene.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/render/processors/KyShaderSortProcessor.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "tools/kyf/FVBox.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/rendercheck/RenderShaders.h"

namespace rendercheck {
namespace {

using namespace gpu;

const char* const kBoxVertex =
    "float4x4 WorldViewProj;\n"
    "float4x4 World;\n"
    "float4 MaterialDiffuse;\n"
    "struct VIn { float3 pos : POSITION; float3 normal : NORMAL; };\n"
    "struct VOut { float4 pos : POSITION; float4 color : COLOR0; };\n"
    "VOut main(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = mul(float4(i.pos, 1.0), WorldViewProj);\n"
    "    float3 n = normalize(mul(i.normal, (float3x3)World));\n"
    "    float lit = 0.45 + 0.55 * saturate(dot(n, normalize(float3(0.4, 0.7, -0.6))));\n"
    "    o.color = float4(MaterialDiffuse.rgb * lit, MaterialDiffuse.a);\n"
    "    return o;\n"
    "}\n";
const char* const kBoxPixel = "float4 main(float4 color : COLOR0) : COLOR { return color; }\n";

// Draws boxes: a box mesh per size, the box's world transform, its
// material colour and alpha, its properties (blending, depth) applied.
class BoxShader : public KyD3DShader {
public:
    bool Build(std::string* error) {
        FillAdapterTable(GetSemanticAdapterTable(), {{"POSITION", 3}, {"NORMAL", 3}});
        KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
        KyPointer<KyD3DRenderPass> pass = KyD3DRenderPass::Acquire();
        KyPointer<KyD3DShaderConstantMap> map = new KyD3DShaderConstantMap(KyGPUProgram::kVertexProgram);
        if (factory == nullptr || !pass) {
            *error = "no program factory or pass";
            return false;
        }
        KyD3DVertexShader* vertex = factory->CreateVertexShaderFromMemory(
            kBoxVertex, static_cast<uint32_t>(std::strlen(kBoxVertex)), "hlsl", "FVBox.vs", "main", "vs_2_0", nullptr,
            0, true);
        KyD3DPixelShader* pixel = factory->CreatePixelShaderFromMemory(
            kBoxPixel, static_cast<uint32_t>(std::strlen(kBoxPixel)), "hlsl", "FVBox.ps", "main", "ps_2_0", true);
        if (vertex == nullptr || pixel == nullptr || map->AddPredefinedEntry("WorldViewProj", 0, "WorldViewProj") != 0 ||
            map->AddPredefinedEntry("World", 0, "World") != 0 ||
            map->AddPredefinedEntry("MaterialDiffuse", 0, "MaterialDiffuse") != 0) {
            *error = "the box programs could not be made";
            return false;
        }
        pass->SetVertexShader(vertex);
        pass->SetPixelShader(pixel);
        pass->SetVertexConstantMap(map);
        SetUsesRenderState(true);
        return AddPass(pass) && Initialize();
    }
    KyMesh* GetRenderMesh(KyRenderObject* object, KyTransform& world) override {
        const auto* box = KyDynamicCast<FVBox>(object);
        if (box == nullptr) return KyD3DShader::GetRenderMesh(object, world);
        world = object->GetWorldTransform();
        const KyPoint3& half = box->GetHalfExtents();
        const Key key{half.x, half.y, half.z};
        auto it = m_kBoxes.find(key);
        if (it == m_kBoxes.end()) {
            Box made;
            made.mesh = MakeCubeMesh(half);
            made.binding = KyDX9MeshMaterialBinding::Create(made.mesh, GetSemanticAdapterTable(), false);
            if (made.binding) made.binding->DecRefCount();
            it = m_kBoxes.emplace(key, made).first;
        }
        ++m_uiDrawn;
        return it->second.mesh;
    }
    KyDX9MeshMaterialBinding* GetFallbackBinding(KyRenderObject*, KyMesh* mesh) override {
        for (auto& [key, box] : m_kBoxes)
            if (box.mesh == mesh) return box.binding;
        return nullptr;
    }
    uint32_t GetDrawnCount() const { return m_uiDrawn; }

private:
    using Key = std::tuple<float, float, float>;
    struct Box {
        KyPointer<KyMesh> mesh;
        KyPointer<KyDX9MeshMaterialBinding> binding;
    };
    std::map<Key, Box> m_kBoxes;
    uint32_t m_uiDrawn = 0;
};

template <typename T>
T* FirstOf(KyStream& stream) {
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i)
        if (T* found = KyDynamicCast<T>(stream.GetObjectAt(i))) return found;
    return nullptr;
}

}  // namespace

bool RenderSceneFile(KyDX9Renderer& renderer, const std::string& scenePath, const std::string& pngPath,
                     SceneOutcome& outcome, std::vector<std::string>* report, std::string* error) {
    KyPointer<BoxShader> boxes = new BoxShader();
    if (!boxes->Build(error)) return false;
    renderer.SetErrorShader(boxes);

    KyStream file;
    if (!file.Load(scenePath.c_str())) {
        *error = scenePath + ": " + file.GetLastErrorMessage();
        return false;
    }
    KyNode* scene = FirstOf<KyNode>(file);
    KyCamera* camera = FirstOf<KyCamera>(file);
    if (scene == nullptr || camera == nullptr) {
        *error = scenePath + ": the file holds no scene node and camera";
        return false;
    }
    KyPointer<KyUpdateProcess> update = new KyUpdateProcess();
    scene->Update(*update);
    scene->UpdateProperties();
    scene->UpdateEffects();
    camera->Update(*update);

    KyPointer<KyRenderFrame> frame = new KyRenderFrame();
    KyPointer<KyDefaultClickRenderStep> step = new KyDefaultClickRenderStep();
    frame->AppendRenderStep(step);
    KyPointer<KyShaderSortProcessor> sorter = new KyShaderSortProcessor(32, 37, 512, 128);
    KyPointer<Ky3DRenderView> view = new Ky3DRenderView(camera, new KyFrustumCullingProcess(nullptr));
    view->AppendScene(scene);
    // Two viewports, each click clearing its half in its own colour.
    const struct {
        KyRect viewport;
        KyColorA background;
    } halves[2] = {{{0.0f, 0.5f, 1.0f, 0.0f}, {0.12f, 0.16f, 0.24f, 1.0f}},
                   {{0.5f, 1.0f, 1.0f, 0.0f}, {0.24f, 0.16f, 0.12f, 1.0f}}};
    for (const auto& half : halves) {
        KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
        click->SetViewport(half.viewport);
        click->SetBackgroundColor(half.background);
        click->SetFlags(KyRenderClick::kActive);
        click->SetClearAllBuffers(true);
        click->SetProcessor(sorter);
        click->AppendRenderView(view);
        step->AppendRenderClick(click);
        ++outcome.clicks;
    }
    frame->Draw();
    BackBuffer picture;
    const bool written = ReadBackBuffer(renderer, picture, error) && WritePng(picture, pngPath, error);
    frame->Display();
    outcome.boxesDrawn = boxes->GetDrawnCount();
    if (report != nullptr) {
        report->push_back(std::to_string(outcome.clicks) + " clicks (the two halves of the back buffer), " +
                          std::to_string(step->GetNumObjectsDrawn()) + " objects drawn, " +
                          std::to_string(outcome.boxesDrawn) + " box draws");
    }
    renderer.SetErrorShader(nullptr);
    file.RemoveAllObjects();
    return written;
}

}  // namespace rendercheck
