// fv_kyf render: a scene file's frame of two view clicks through the
// Direct3D 9 renderer, boxes drawn by the tool's box shader.
#include "tools/rendercheck/RenderScene.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderedTexture.h"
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

// Draws a scene graph three times in one frame, the first time into a texture that the last click
// shows on a box, so the order in which clicks are appended matters. BoxShader turns each FVBox
// into a cube mesh cached by size and hands out the binding that belongs to that mesh.
// RenderSceneFile installs the shader, loads and updates the scene, builds the clicks around one
// shared view and sorter, and reads the back buffer before displaying it. The shader and the
// file's objects are let go at the end.
const char* const kBoxVertex =
    "float4x4 WorldViewProj;\n"
    "float4x4 World;\n"
    "float4 MaterialDiffuse;\n"
    "struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };\n"
    "struct VOut { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };\n"
    "VOut main(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = mul(float4(i.pos, 1.0), WorldViewProj);\n"
    "    o.uv = i.uv;\n"
    "    float3 n = normalize(mul(i.normal, (float3x3)World));\n"
    "    float lit = 0.45 + 0.55 * saturate(dot(n, normalize(float3(0.4, 0.7, -0.6))));\n"
    "    o.color = float4(MaterialDiffuse.rgb * lit, MaterialDiffuse.a);\n"
    "    return o;\n"
    "}\n";
// A box with a base map (TextureWeight 1) shows the map as it is, as a
// screen does; the others their lit colour.
const char* const kBoxPixel =
    "sampler2D BaseMap;\n"
    "float4 TextureWeight;\n"
    "float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR {\n"
    "    float4 map = float4(tex2D(BaseMap, uv).rgb, color.a);\n"
    "    return lerp(color, map, TextureWeight.x);\n"
    "}\n";

// Draws boxes: a box mesh per size, the box's world transform, its
// material colour and alpha, its properties (blending, depth) applied.
class BoxShader : public KyD3DShader {
public:
    // Builds the single pass: vertex layout, constant maps, the two compiled programs and texture
    // stage 0, with Initialize last, once the pass has been added. It has to succeed before the
    // renderer is given the shader.
    bool Build(std::string* error) {
        // The component counts match VIn in kBoxVertex: three floats, three floats, two floats.
        // GetRenderMesh binds its meshes with the same table, so a change to VIn has to be made
        // here too.
        FillAdapterTable(GetSemanticAdapterTable(), {{"POSITION", 3}, {"NORMAL", 3}, {"TEXCOORD", 2}});
        KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
        KyPointer<KyD3DRenderPass> pass = KyD3DRenderPass::Acquire();
        KyPointer<KyD3DShaderConstantMap> map = new KyD3DShaderConstantMap(KyGPUProgram::kVertexProgram);
        KyPointer<KyD3DShaderConstantMap> pixelMap = new KyD3DShaderConstantMap(KyGPUProgram::kPixelProgram);
        m_spStage = KyD3DTextureStage::Acquire();
        // The entry is given m_afWeight itself, 16 bytes for its four floats. UpdateObjectPipeline
        // later writes to that array and makes no other call to pass on a new weight.
        if (factory == nullptr || !pass || !m_spStage ||
            pixelMap->AddConstantEntry("TextureWeight", KyShaderConstantMapEntry::kPoint4, 0,
                                       KyShaderConstantMapEntry::kNoRegister, 1, "TextureWeight", 16, 16, m_afWeight,
                                       false) != 0) {
            *error = "no program factory or pass";
            return false;
        }
        KyD3DVertexShader* vertex = factory->CreateVertexShaderFromMemory(
            kBoxVertex, static_cast<uint32_t>(std::strlen(kBoxVertex)), "hlsl", "FVBox.vs", "main", "vs_2_0", nullptr,
            0, true);
        KyD3DPixelShader* pixel = factory->CreatePixelShaderFromMemory(
            kBoxPixel, static_cast<uint32_t>(std::strlen(kBoxPixel)), "hlsl", "FVBox.ps", "main", "ps_2_0", true);
        // The names tie the entries to the uniforms declared in kBoxVertex; renaming one there
        // means renaming it here. The null tests come first, so no entry is added when a program
        // failed to compile.
        if (vertex == nullptr || pixel == nullptr || map->AddPredefinedEntry("WorldViewProj", 0, "WorldViewProj") != 0 ||
            map->AddPredefinedEntry("World", 0, "World") != 0 ||
            map->AddPredefinedEntry("MaterialDiffuse", 0, "MaterialDiffuse") != 0) {
            *error = "the box programs could not be made";
            return false;
        }
        pass->SetVertexShader(vertex);
        pass->SetPixelShader(pixel);
        pass->SetVertexConstantMap(map);
        pass->SetPixelConstantMap(pixelMap);
        m_spStage->SetAddressModes(0);
        m_spStage->SetFilterModes(1);
        // BaseMap is the pixel program's only sampler, so it reads from stage 0.
        if (!pass->SetStage(0, m_spStage)) return false;
        SetUsesRenderState(true);
        return AddPass(pass) && Initialize();
    }
    // The box's base map, when it has one, for the stage and the weight.
    int32_t UpdateObjectPipeline(KyShaderCallContext& context) override {
        // Any link may be missing: the property list, the texturing property, its base map or the
        // map's texture. Each gap ends in a null texture. The cast is unchecked and relies on the
        // kTexturing slot holding nothing but a KyTexturingProperty.
        const auto* texturing = context.m_pkProperties != nullptr
                                    ? static_cast<const KyTexturingProperty*>(
                                          context.m_pkProperties->GetAt(KyProperty::kTexturing))
                                    : nullptr;
        const KyTexturingProperty::Map* base = texturing != nullptr ? texturing->GetBaseMap() : nullptr;
        KyTexture* texture = base != nullptr ? base->GetTexture() : nullptr;
        // Set for plain boxes too, with null, so that the map of a box drawn earlier does not stay
        // on the stage.
        m_spStage->SetTexture(texture);
        // The pixel program blends by this weight: lerp(color, map, 1) gives the map's colours
        // with the material's alpha, lerp(color, map, 0) the lit colour alone.
        m_afWeight[0] = texture != nullptr ? 1.0f : 0.0f;
        return 0;
    }
    // Boxes of equal half extents share one mesh, and the world transform written back puts it in
    // place. Objects of other kinds go to the base class.
    KyMesh* GetRenderMesh(KyRenderObject* object, KyTransform& world) override {
        const auto* box = KyDynamicCast<FVBox>(object);
        if (box == nullptr) return KyD3DShader::GetRenderMesh(object, world);
        world = object->GetWorldTransform();
        const KyPoint3& half = box->GetHalfExtents();
        const Key key{half.x, half.y, half.z};
        auto it = m_kBoxes.find(key);
        // The first box of a size makes the mesh and its binding together; later ones find both.
        // The map keeps its own references, so they outlive the local `made`.
        if (it == m_kBoxes.end()) {
            Box made;
            made.mesh = MakeCubeMesh(half);
            made.binding = KyDX9MeshMaterialBinding::Create(made.mesh, GetSemanticAdapterTable(), false);
            // The smart pointer has taken its own reference by now, so the count that came with
            // Create is given back and the cache is left as the holder.
            if (made.binding) made.binding->DecRefCount();
            it = m_kBoxes.emplace(key, made).first;
        }
        // Counts draws, not boxes: one box requested in all three clicks adds three.
        ++m_uiDrawn;
        return it->second.mesh;
    }
    // Only the mesh is passed in, so the cache is searched by mesh address instead of by size. A
    // mesh that did not come from this cache gives null.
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
    // Entries are never removed, which keeps the plain pointers handed out by the two lookups
    // valid as long as the shader lives. The map grows by one entry for each distinct size.
    std::map<Key, Box> m_kBoxes;
    uint32_t m_uiDrawn = 0;
    // Held here as well as by the pass, because the texture is exchanged for each object.
    KyPointer<KyD3DTextureStage> m_spStage;
    float m_afWeight[4] = {};
};

// Goes through the objects in stream order and returns the first that casts to T, or null when
// none does. The result is a plain pointer that takes no reference.
template <typename T>
T* FirstOf(KyStream& stream) {
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i)
        if (T* found = KyDynamicCast<T>(stream.GetObjectAt(i))) return found;
    return nullptr;
}

}  // namespace

// Needs a fresh outcome, since the clicks are added to whatever count it holds. `report` may be
// null; `error` must not be.
bool RenderSceneFile(KyDX9Renderer& renderer, const std::string& scenePath, const std::string& pngPath,
                     SceneOutcome& outcome, std::vector<std::string>* report, std::string* error,
                     float time) {
    KyPointer<BoxShader> boxes = new BoxShader();
    if (!boxes->Build(error)) return false;
    renderer.SetErrorShader(boxes);

    KyStream file;
    if (!file.Load(scenePath.c_str())) {
        *error = scenePath + ": " + file.GetLastErrorMessage();
        return false;
    }
    // Both pointers are borrowed from the stream, so `file` must keep its objects until the frame
    // has been drawn and read.
    KyNode* scene = FirstOf<KyNode>(file);
    KyCamera* camera = FirstOf<KyCamera>(file);
    if (scene == nullptr || camera == nullptr) {
        *error = scenePath + ": the file holds no scene node and camera";
        return false;
    }
    // The scene's controllers run once, at the time asked for, before the
    // world transforms and bounds are computed.
    KyPointer<KyUpdateProcess> update = new KyUpdateProcess();
    update->m_fTime = time;
    scene->Update(*update);
    scene->UpdateProperties();
    scene->UpdateEffects();
    // The camera found in the file need not hang below the scene node, so it is updated by itself.
    // Its world transform places the screen box further down.
    camera->Update(*update);

    KyPointer<KyRenderFrame> frame = new KyRenderFrame();
    KyPointer<KyDefaultClickRenderStep> step = new KyDefaultClickRenderStep();
    frame->AppendRenderStep(step);
    // One sorter and one view serve all three clicks, so each picture comes from the same scene,
    // camera and sorting.
    KyPointer<KyShaderSortProcessor> sorter = new KyShaderSortProcessor(32, 37, 512, 128);
    KyPointer<Ky3DRenderView> view = new Ky3DRenderView(camera, new KyFrustumCullingProcess(nullptr));
    view->AppendScene(scene);

    // First the scene into a rendered texture, which a screen box in front
    // of the camera shows in the right half.
    KyPointer<KyRenderedTexture> target = KyRenderedTexture::Create(256, 256, &renderer);
    // Without a texture there is no buffer to ask for, so the group is left null and one test
    // below covers both failures.
    KyPointer<KyRenderTargetGroup> group = target ? KyRenderTargetGroup::Create(target->GetBuffer(), &renderer) : nullptr;
    if (!target || !group) {
        *error = "no render-target texture";
        return false;
    }
    {
        KyPointer<KyViewRenderClick> offscreen = new KyViewRenderClick();
        // The order is left, right, top, bottom, with the top at 1, so this covers the whole
        // texture. The left half of the back buffer is {0, 0.5, 1, 0} in the same order.
        offscreen->SetViewport(KyRect{0.0f, 1.0f, 1.0f, 0.0f});
        offscreen->SetBackgroundColor(KyColorA{0.3f, 0.3f, 0.35f, 1.0f});
        offscreen->SetFlags(KyRenderClick::kActive);
        offscreen->SetClearAllBuffers(true);
        offscreen->SetProcessor(sorter);
        offscreen->AppendRenderView(view);
        // Sends this click's picture to the texture. The two later clicks set no group and go to
        // the back buffer.
        offscreen->SetRenderTargetGroup(group);
        step->AppendRenderClick(offscreen);
        ++outcome.clicks;
    }
    // The screen box has a root of its own so that it stays out of the shared view. Inside it, the
    // box would also be drawn by the first click, sampling the texture being rendered to.
    KyPointer<KyNode> screenScene = new KyNode();
    // Half extents: a slab 0.1 thick along its local x axis and 1.8 by 1.8 across.
    KyPointer<FVBox> screen = new FVBox({0.05f, 0.9f, 0.9f});
    screen->SetName(KyFixedString("Screen"));
    const KyTransform& eye = camera->GetWorldTransform();
    // Columns of the camera's rotation: column 0 is its viewing direction, column 2 its right. An
    // unrotated camera looks along (1, 0, 0) with (0, 0, 1) to its right.
    const KyPoint3 forward{eye.rotate.m[0][0], eye.rotate.m[1][0], eye.rotate.m[2][0]};
    const KyPoint3 right{eye.rotate.m[0][2], eye.rotate.m[1][2], eye.rotate.m[2][2]};
    // Six units ahead and 1.2 to the right: for an unrotated camera at the origin this is (6, 0,
    // 1.2).
    screen->SetTranslate({eye.translate.x + forward.x * 6.0f + right.x * 1.2f,
                          eye.translate.y + forward.y * 6.0f + right.y * 1.2f,
                          eye.translate.z + forward.z * 6.0f + right.z * 1.2f});
    // With the camera's own rotation the slab's thin x axis lies along the view, so a broad face
    // is turned to the camera.
    screen->SetRotate(eye.rotate);
    renderer.ApplyDefaultMaterial(screen);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetBaseTexture(target);
    screen->AttachProperty(texturing);
    screenScene->AttachChild(screen);
    // This root is not below the file's scene, so it needs its own update before the frame is
    // drawn, or the box would lack its world transform.
    screenScene->Update(*update);
    screenScene->UpdateProperties();
    screenScene->UpdateEffects();
    KyPointer<Ky3DRenderView> screenView = new Ky3DRenderView(camera, new KyFrustumCullingProcess(nullptr));
    screenView->AppendScene(screenScene);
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
        // Only the right half starts above 0 (at 0.5), so only it gets the screen box, appended
        // after the scene.
        if (half.viewport.m_left > 0.0f) click->AppendRenderView(screenView);
        step->AppendRenderClick(click);
        ++outcome.clicks;
    }
    frame->Draw();
    BackBuffer picture;
    // Read before Display, since a Direct3D 9 back buffer need not keep its contents once
    // presented. A failure is held in `written` so that the clean-up below still runs.
    const bool written = ReadBackBuffer(renderer, picture, error) && WritePng(picture, pngPath, error);
    frame->Display();
    outcome.boxesDrawn = boxes->GetDrawnCount();
    if (report != nullptr) {
        report->push_back(std::to_string(outcome.clicks) +
                          " clicks (a rendered texture, the two halves of the back buffer, the right one with a "
                          "screen box showing the texture), " +
                          std::to_string(step->GetNumObjectsDrawn()) + " objects drawn, " +
                          std::to_string(outcome.boxesDrawn) + " box draws");
    }
    // The renderer outlives this call and must not go on using a shader made for it.
    renderer.SetErrorShader(nullptr);
    file.RemoveAllObjects();
    return written;
}

}  // namespace rendercheck
