// fv_rendercheck effects: the effect library over a folder, and a frame
// drawn through its shaders.
#include "tools/rendercheck/RenderEffects.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/dx9/effects/KyD3DXEffectShader.h"
#include "engine/dx9/effects/KyD3DXEffectShaderLibrary.h"
#include "engine/dx9/effects/KyD3DXEffectStateManager.h"
#include "engine/dx9/effects/KyD3DXEffectTechnique.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyD3DShaderFactory.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "tools/common/ToolCli.h"
#include "tools/image/ImageWriters.h"
#include "tools/meshgen/ModifierScenes.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/rendercheck/RenderShaders.h"

namespace rendercheck {
namespace {

// Loads a folder of effects into a shader library, draws a cube, a skinned arm and two quads
// through its shaders and judges the picture by a few pixels. DrawEffects does it in one pass:
// register the module, make and insert the library, build the scene, draw twice, read the back
// buffer, take everything down, then compare. The order matters at both ends, since materials look
// shaders up by name in the inserted library and must be gone before it is removed. The helpers
// describe shaders, pose the arm and place its points in the world, where the comparison looks for
// them.
constexpr uint32_t kEffectsBackground = 0x182030;
// Lives outside DrawEffects because the factory takes a plain function as its callback.
// DrawEffects sets it to 0 at the start of a run, so two runs must not overlap.
uint32_t s_errors = 0;

// The factory's reports go to standard output during the run (they are
// what the check is about) and are counted.
uint32_t PrintFactoryError(const char* text, uint32_t, uint32_t) {
    std::fputs(text, stdout);
    // Flushed at once so that the report is out before whatever the library does next.
    std::fflush(stdout);
    ++s_errors;
    return 0;
}

// The library's shaders in the order they were described: "Lit (2)" for
// one of two implementations.
std::string DescribeLibrary(const KyD3DXEffectShaderLibrary& library) {
    std::string text = Format("library: %u files, shaders", library.GetEffectFileCount());
    const KyShaderLibraryDesc* desc = library.GetShaderLibraryDesc();
    // A library without a description skips the loop, and the text ends after the file count.
    for (uint32_t i = 0; desc != nullptr && i < desc->GetDescriptionCount(); ++i) {
        const KyShaderDesc* shader = desc->GetDescriptionAt(i);
        if (shader == nullptr) continue;
        text += i == 0 ? " " : ", ";
        text += shader->GetName() != nullptr ? shader->GetName() : "";
        if (shader->GetImplementationCount() > 1) text += Format(" (%u)", shader->GetImplementationCount());
    }
    return text;
}

std::string DescribeShader(const char* object, KyShader* shader) {
    auto* effect = dynamic_cast<KyD3DXEffectShader*>(shader);
    // dynamic_cast of null is null, so a shader that was not found, one of another class and one
    // without a technique all give the same line.
    if (effect == nullptr || effect->GetTechnique() == nullptr) return Format("%s: no effect shader", object);
    return Format("%s: %s%s", object, effect->GetTechnique()->GetName().GetText(),
                  effect->GetBestImplementation() ? ", best" : "");
}

// The palette arm lies along x below the cube, its third bone turned up:
// skinned on the device, its last segment leaves the line it runs along in
// its bind pose.
constexpr float kEffectArmBend = 0.7f;  // radians
const KyPoint3 kEffectArmBase{-1.95f, -1.1f, 0.0f};
constexpr float kEffectArmScale = 0.4f;

KyPointer<KyNode> MakeEffectArm() {
    // The bone names follow from the name given here: "Arm" yields the "Arm_bone2" turned below
    // and the "Arm_bone3" that DrawEffects looks up.
    KyPointer<KyNode> arm = meshgen::BuildPaletteArm("Arm");
    arm->SetTranslate(kEffectArmBase);
    arm->SetScale(kEffectArmScale);
    // If the bone is not found the arm stays straight, and the bent-arm test in DrawEffects then
    // fails.
    if (auto* bone = KyDynamicCast<KyNode>(arm->GetObjectByName(KyFixedString("Arm_bone2")))) {
        KyMatrix3 bend;
        bend.MakeZRotation(kEffectArmBend);
        bone->SetRotate(bend);
    }
    return arm;
}

// A point in an object's space placed by its world transform.
KyPoint3 EffectPlaced(const KyAVObject& object, const KyPoint3& local) {
    // Rotates, then scales, then translates. The world transform is current only after the scene's
    // Update. For the unrotated arm at (-1.95, -1.1, 0) with scale 0.4, the local point (3.5, 0,
    // 0) lands at x = 3.5 * 0.4 - 1.95 = -0.55, y = -1.1.
    const KyTransform& world = object.GetWorldTransform();
    const KyPoint3 turned = world.rotate * local;
    return {turned.x * world.scale + world.translate.x, turned.y * world.scale + world.translate.y,
            turned.z * world.scale + world.translate.z};
}

}  // namespace

// Once the module is initialised, each way out shuts it down and restores the previous error
// callback. The pixel checks come after the teardown, as they need only the copied picture and the
// scene's transforms.
bool DrawEffects(KyDX9Renderer& renderer, const std::string& effectFolder, const std::string& given,
                 EffectsOutcome& outcome, std::vector<std::string>* report, std::string* error) {
    std::string folder;
    // Done before anything is registered, so a failure here has nothing to undo.
    if (!PrepareOutputFolder(given, folder, error)) return false;
    auto say = [report](const std::string& line) {
        if (report != nullptr) report->push_back(line);
    };
    KyD3DShaderFactory* factory = KyD3DShaderFactory::Get();
    if (factory == nullptr) {
        *error = "no shader factory (the renderer library is not started)";
        return false;
    }

    // ---- The library, through the creation function its module registered.
    KyD3DXEffectShaderModule::Init();
    const KyShaderFactory::ErrorCallback previous = factory->GetErrorCallback();
    KyShaderFactory::SetErrorCallback(&PrintFactoryError);
    // Reset before the library is created, because loading the effects can already report errors.
    s_errors = 0;
    const char* folders[] = {effectFolder.c_str()};
    KyShaderLibrary* made_library = nullptr;
    const bool created =
        KyShaderFactory::CreateLibraryByName(KyD3DXEffectShaderLibrary::kLibraryName, &renderer, 1, folders, false,
                                             made_library);
    // Keeps a reference of its own until the teardown; library below is just the same object seen
    // as its real class, null if the creation function made something else.
    KyPointer<KyShaderLibrary> held = made_library;
    auto* library = dynamic_cast<KyD3DXEffectShaderLibrary*>(made_library);
    if (!created || library == nullptr) {
        KyD3DXEffectShaderModule::Shutdown();
        KyShaderFactory::SetErrorCallback(previous);
        *error = "the effect library was not made";
        return false;
    }
    // Must come before the materials are created and the shaders retrieved, which find "Lit",
    // "Pulse" and "Skin" by name through the factory.
    factory->InsertLibrary(library);
    say(DescribeLibrary(*library));

    // ---- The scene: a lit, tinted, textured cube and two pulsing quads.
    const std::string texturePath = folder + "/effects-texture.bmp";
    // The picture goes through a file because the source texture is created from a path. Failing
    // here undoes the setup in the same order as the end of the function: library reference,
    // factory entry, state manager, module, callback.
    if (!toolcli::WriteFile(texturePath, imagegen::WriteBmp(imagegen::MakePicture(64, 64, 8), 24, false), error)) {
        held = nullptr;
        factory->RemoveLibrary(KyD3DXEffectShaderLibrary::kLibraryName);
        KyD3DXEffectStateManager::DestroyEffectStateManager();
        KyD3DXEffectShaderModule::Shutdown();
        KyShaderFactory::SetErrorCallback(previous);
        return false;
    }
    KyTexture::FormatRequest request;
    request.m_eMipMapped = KyTexture::MIPMAP_OFF;
    KyPointer<KySourceTexture> texture = KySourceTexture::Create(KyFixedString(texturePath.c_str()), request, true);

    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyMesh> cube = MakeCubeMesh({0.5f, 0.5f, 0.5f});
    KyMatrix3 yaw, pitch;
    yaw.MakeYRotation(0.6f);
    pitch.MakeXRotation(0.45f);
    cube->SetTranslate({-0.9f, 0.0f, 0.0f});
    // Vectors stand on the right of the matrix, as in EffectPlaced, so the yaw about y is applied
    // first and the pitch about x second.
    cube->SetRotate(pitch * yaw);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetBaseTexture(texture);
    cube->AttachProperty(texturing);
    // The cube's own value of the effect's Tint attribute.
    KyPointer<KyColorExtraData> tint = new KyColorExtraData();
    tint->SetName(KyFixedString("Tint"));
    tint->SetValue(1.0f, 0.6f, 0.3f, 1.0f);
    cube->AddExtraData(tint);
    // The arm's node holds its first bone, then the mesh.
    KyPointer<KyNode> arm = MakeEffectArm();
    // Index 1 depends on the order in which the arm was built. If that child is not a mesh,
    // armMesh is null, the guarded steps below are skipped and the missing arm is found by the
    // pixel check.
    KyPointer<KyMesh> armMesh = KyDynamicCast<KyMesh>(arm->GetAt(1));
    KyPointer<KyColorExtraData> armTint = new KyColorExtraData();
    armTint->SetName(KyFixedString("Tint"));
    armTint->SetValue(0.35f, 0.75f, 1.0f, 1.0f);
    if (armMesh) armMesh->AddExtraData(armTint);
    // The same shape and the same material for both quads: only the time given to each before the
    // second frame can make their colours differ.
    KyPointer<KyMesh> pulses[2] = {MakeCubeMesh({0.35f, 0.35f, 0.01f}), MakeCubeMesh({0.35f, 0.35f, 0.01f})};
    pulses[0]->SetTranslate({0.55f, 0.45f, 0.0f});
    pulses[1]->SetTranslate({0.55f, -0.45f, 0.0f});
    KyPointer<KyPointLight> light = new KyPointLight();
    light->SetTranslate({-2.0f, 2.0f, -3.0f});
    light->SetDiffuseColor({1.0f, 1.0f, 1.0f});
    light->SetDimmer(1.0f);
    root->AttachChild(light);
    root->AttachChild(cube);
    root->AttachChild(arm);
    root->AttachChild(pulses[0]);
    root->AttachChild(pulses[1]);
    // The light is both a child, which gives it a place in the world, and an effect of the root,
    // which makes it apply to the meshes below.
    root->AttachEffect(light);

    KyPointer<KyMaterial> lit = KySingleShaderMaterial::Create(KyFixedString("Lit"), true);
    KyPointer<KyMaterial> pulse = KySingleShaderMaterial::Create(KyFixedString("Pulse"), true);
    KyPointer<KyMaterial> skin = KySingleShaderMaterial::Create(KyFixedString("Skin"), true);
    cube->ApplyMaterialAndActivate(lit);
    if (armMesh) armMesh->ApplyMaterialAndActivate(skin);
    pulses[0]->ApplyMaterialAndActivate(pulse);
    pulses[1]->ApplyMaterialAndActivate(pulse);
    // Places the whole tree at time 0, the bones included, so it has to run before the modifiers
    // are completed and before EffectPlaced reads any transform. The next two calls carry the
    // attached texture and light to the meshes.
    root->Update(0.0f);
    root->UpdateProperties();
    root->UpdateEffects();
    // The bone matrices are made on the workers from the bones just placed.
    KyMesh::CompleteSceneGraphModifiers(root);

    // These raw pointers serve only the description lines; nothing uses them once the shader cache
    // is emptied.
    KyShader* litShader = factory->RetrieveShader(KyFixedString("Lit"), KySingleShaderMaterial::kAnyImplementation);
    KyShader* pulseShader =
        factory->RetrieveShader(KyFixedString("Pulse"), KySingleShaderMaterial::kAnyImplementation);
    say(DescribeShader("Lit", litShader));
    say(DescribeShader("Pulse", pulseShader));
    KyShader* skinShader = factory->RetrieveShader(KyFixedString("Skin"), KySingleShaderMaterial::kAnyImplementation);
    say(DescribeShader("Skin", skinShader));

    // ---- The frame, drawn twice: the first draw prepares the objects (the
    // quads' time controllers among them), the second shows their times.
    auto drawFrame = [&]() {
    // The frame is ended whenever it was begun, even if binding the target failed. The result
    // covers only those two steps; a mesh that draws nothing is noticed later by its pixels.
    bool drawn = renderer.BeginFrame();
    if (drawn) {
        renderer.SetBackgroundColor(ClearColour(kEffectsBackground));
        drawn = renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll);
        if (drawn) {
            SetFrontCamera(renderer);
            renderer.RenderMesh(cube);
            if (armMesh) renderer.RenderMesh(armMesh);
            renderer.RenderMesh(pulses[0]);
            renderer.RenderMesh(pulses[1]);
            renderer.EndUsingRenderTargetGroup();
        }
        renderer.EndFrame();
    }
    return drawn;
    };
    bool drawn = drawFrame();
    renderer.DisplayFrame();
    // The two quads at their own times: their time controllers write them.
    pulses[0]->Update(0.4f);
    // Only the quads are updated, so the cube and the arm keep the pose of the first frame.
    pulses[1]->Update(1.9f);
    // The updates may have started modifiers again, so they are completed before drawing.
    KyMesh::CompleteSceneGraphModifiers(root);
    // A failed first frame skips the second and is reported after the teardown.
    drawn = drawn && drawFrame();
    BackBuffer picture;
    // Reading and writing come before the DisplayFrame below, which may discard the back buffer.
    // Whichever of the two fails has already filled in the error.
    const bool written = drawn && ReadBackBuffer(renderer, picture, error) &&
                         WritePng(picture, folder + "/effects.png", error);
    renderer.DisplayFrame();
    // Teardown goes from user to owner: the meshes let go of their materials, the material
    // pointers are cleared, the cache drops its shaders, and only then is the library released and
    // removed.
    cube->ApplyMaterialAndActivate(nullptr);
    pulses[0]->ApplyMaterialAndActivate(nullptr);
    pulses[1]->ApplyMaterialAndActivate(nullptr);
    if (armMesh) armMesh->ApplyMaterialAndActivate(nullptr);
    lit = nullptr;
    pulse = nullptr;
    skin = nullptr;
    factory->EmptyShaderCache();
    held = nullptr;
    factory->RemoveLibrary(KyD3DXEffectShaderLibrary::kLibraryName);
    // The effects, their device and the state manager go before the renderer.
    KyD3DXEffectStateManager::DestroyEffectStateManager();
    KyD3DXEffectShaderModule::Shutdown();
    // Taken after the teardown, so reports made while shaders and library go away are counted as
    // well.
    outcome.reportedErrors = s_errors;
    KyShaderFactory::SetErrorCallback(previous);
    // Checked only now so that a failed draw goes through the same teardown as a good one.
    if (!drawn) {
        *error = "the frame could not be drawn";
        return false;
    }
    if (!written) return false;

    const float aspect = static_cast<float>(picture.width) / static_cast<float>(picture.height);
    // Inverts SetFrontCamera for points on the plane z = 0, where the view is 4 units high and 4 *
    // aspect wide, with y flipped. On 800x600 the quad centre (0.55, 0.45) gives x = (0.5 + 0.55 /
    // 5.333) * 800 = 482 and y = (0.5 - 0.1125) * 600 = 232. Points off that plane would land
    // elsewhere.
    auto at = [&](float x, float y) {
        return picture.At(static_cast<int32_t>((0.5f + x / (4.0f * aspect)) * static_cast<float>(picture.width)),
                          static_cast<int32_t>((0.5f - y / 4.0f) * static_cast<float>(picture.height)));
    };
    const uint32_t cubePixel = at(-0.9f, 0.0f), first = at(0.55f, 0.45f), second = at(0.55f, -0.45f);
    // Black counts as missing too, so a cube that came out without light or colour does not pass.
    outcome.cubeDrawn = cubePixel != kEffectsBackground && cubePixel != 0;
    // The arm's first segment, its last one where the bent bone put it, and
    // where the last one lies in the bind pose.
    uint32_t armRoot = kEffectsBackground, armTip = kEffectsBackground, bindTip = kEffectsBackground;
    // Without the bone all three samples keep the background colour and armBent comes out false.
    if (auto* last = arm->GetObjectByName(KyFixedString("Arm_bone3"))) {
        const KyPoint3 rootPoint = EffectPlaced(*arm, {0.5f, 0.0f, 0.0f});
        const KyPoint3 tipPoint = EffectPlaced(*last, {0.5f, 0.0f, 0.0f});
        // Taken in the arm's own space, which the bend leaves alone: 3.5 along x is where the last
        // segment would lie if the bones had no effect.
        const KyPoint3 bindPoint = EffectPlaced(*arm, {3.5f, 0.0f, 0.0f});
        armRoot = at(rootPoint.x, rootPoint.y);
        armTip = at(tipPoint.x, tipPoint.y);
        bindTip = at(bindPoint.x, bindPoint.y);
    }
    // All three samples are needed: the root shows that the arm was drawn, the tip that the last
    // segment followed its bone, and the empty bind position that it did not stay behind.
    outcome.armBent = armRoot != kEffectsBackground && armRoot != 0 && armTip != kEffectsBackground &&
                      armTip != 0 && bindTip == kEffectsBackground;
    // Equal colours mean the quads were drawn with one time. The two times must therefore be ones
    // at which the effect gives different colours.
    outcome.pulsesDiffer = first != second && first != kEffectsBackground && second != kEffectsBackground;
    // Reported before the verdict so that a failed run also shows the sampled colours.
    say(Format("cube centre 0x%06X, pulse at 0.4 s 0x%06X, at 1.9 s 0x%06X, arm root 0x%06X, bent tip 0x%06X, "
               "unbent tip 0x%06X, background 0x%06X",
               cubePixel, first, second, armRoot, armTip, bindTip, kEffectsBackground));
    if (!outcome.cubeDrawn || !outcome.pulsesDiffer || !outcome.armBent) {
        *error = "the cube, the bent arm or a quad is missing from the picture, or the quads show one time";
        return false;
    }
    return true;
}

}  // namespace rendercheck
