// The error shader.
#include "engine/dx9/defaults/KyDX9ErrorShader.h"

#include <vector>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "tov/Math/Random.h"

using namespace gpu;

// Draws objects as flat, randomly coloured and slightly displaced shapes through one
// fixed-function pass that the constructor builds. RenderMeshes first drops every object for which
// GetFallbackBinding yields nothing and hands the rest to the base class; UpdateObjectPipeline
// then puts a fresh colour into the texture factor that the pass's stage reads, and
// SetupObjectTransforms shifts the world position. Initialize has to succeed first, because the
// bindings are made from its adapter table. Bindings made here live in m_kOwnBindings until
// BeginFrame empties it.
const KyRTTI KyDX9ErrorShader::ms_RTTI("KyDX9ErrorShader", &KyD3DShader::ms_RTTI);

namespace {

// A channel of 128 + [0, 127] from one draw of 0..32767.
uint32_t Channel() {
    // Multiplying before dividing keeps the integer result from collapsing to 0. A draw of 16384
    // gives 2080768 / 32767 = 63, so 191; only the top draw, 32767, reaches 255.
    return 128u + static_cast<uint32_t>(tov::Rand()) * 127u / 32767u;
}

}  // namespace

KyDX9ErrorShader::KyDX9ErrorShader() {
    SetName(KyFixedString("KyDX9ErrorShader"));
    SetImplementation(1);
    SetBestImplementation(true);
    KyD3DRenderPass* pass = KyD3DRenderPass::Acquire();
    if (pass == nullptr) return;
    // A counted reference for the rest of the constructor; the early return below, when no stage
    // can be had, gives it back and leaves the shader without a pass.
    KyPointer<KyD3DRenderPass> heldPass = pass;
    KyD3DTextureStage* stage = KyD3DTextureStage::Acquire();
    if (stage == nullptr) return;
    KyPointer<KyD3DTextureStage> heldStage = stage;
    KyD3DStageStateGroup* states = stage->GetStateGroup();
    // Colour and alpha both select the texture factor alone, so neither a texture nor a vertex
    // colour influences the result. UpdateObjectPipeline supplies the factor.
    states->SetStageState(D3DTSS_COLOROP, D3DTOP_SELECTARG1, false);
    states->SetStageState(D3DTSS_COLORARG1, D3DTA_TFACTOR, false);
    states->SetStageState(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, false);
    states->SetStageState(D3DTSS_ALPHAARG1, D3DTA_TFACTOR, false);
    states->SetStageState(D3DTSS_TEXCOORDINDEX, 0, false);
    states->SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE, false);
    states->SetSamplerState(KyD3DStageStateGroup::kAddressU, D3DTADDRESS_CLAMP, false, false);
    states->SetSamplerState(KyD3DStageStateGroup::kAddressV, D3DTADDRESS_CLAMP, false, false);
    states->SetSamplerState(KyD3DStageStateGroup::kMagFilter, D3DTEXF_LINEAR, false, false);
    states->SetSamplerState(KyD3DStageStateGroup::kMinFilter, D3DTEXF_LINEAR, false, false);
    states->SetSamplerState(KyD3DStageStateGroup::kMipFilter, D3DTEXF_NONE, false, false);
    pass->SetStage(0, stage);
    AddPass(pass);
}

KyDX9ErrorShader::~KyDX9ErrorShader() = default;

bool KyDX9ErrorShader::Initialize() {
    if (!KyD3DShader::Initialize()) return false;
    KyPointer<KyShaderDeclaration> declaration = KyShaderDeclaration::Create(1, 1);
    // Any failing step makes the whole initialization fail, so the table is never built from a
    // declaration whose entry was refused.
    if (!declaration || !declaration->SetEntryByKind(0, 0, 2, 0)) return false;
    return CreateSemanticAdapterTable(declaration);
}

uint32_t KyDX9ErrorShader::NextColor() {
    // Separate statements fix the order of the draws; inside one expression the compiler could
    // evaluate the three calls in any order. Channels 200, 128 and 255 give 0xFFC880FF.
    const uint32_t red = Channel();
    const uint32_t green = Channel();
    const uint32_t blue = Channel();
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

int32_t KyDX9ErrorShader::UpdateObjectPipeline(KyShaderCallContext&) {
    KyD3DRenderPass* pass = GetPass(0);
    KyD3DRenderStateGroup* group = pass != nullptr ? pass->GetOrCreateRenderStateGroup() : nullptr;
    if (group == nullptr) return 0;
    group->SetRenderState(D3DRS_TEXTUREFACTOR, NextColor(), true);
    // Specular would be added on top of the flat colour, while blending, alpha test and stencil
    // could hide the object, so whatever earlier drawing left in these states is overridden.
    group->SetRenderState(D3DRS_SPECULARENABLE, 0, true);
    group->SetRenderState(D3DRS_ALPHABLENDENABLE, 0, true);
    group->SetRenderState(D3DRS_ALPHATESTENABLE, 0, true);
    group->SetRenderState(D3DRS_STENCILENABLE, 0, true);
    return 0;
}

int32_t KyDX9ErrorShader::SetupObjectTransforms(KyShaderCallContext& context) {
    // Without an object the radius is 0 and the position stays put, though three random numbers
    // are still drawn.
    const float radius =
        context.m_pkObject != nullptr ? context.m_pkObject->GetWorldBound().radius : 0.0f;
    KyTransform jittered = context.m_kWorld;
    float* components[3] = {&jittered.translate.x, &jittered.translate.y, &jittered.translate.z};
    // Each axis gets its own draw, mapped from 0..32767 to -1..1. With a radius of 50, a draw of 0
    // moves the axis by -5 and 32767 by +5.
    for (float* component : components)
        *component += static_cast<float>((2.0 * tov::Rand() / 32767.0 - 1.0) * 0.1 * radius);
    // The jitter goes into a copy, so the caller's world transform is unchanged and offsets do not
    // add up from one call to the next.
    KyShaderCallContext copy = context;
    copy.m_kWorld = jittered;
    return KyD3DShader::SetupObjectTransforms(copy);
}

void KyDX9ErrorShader::BeginFrame() {
    // Dropping the entries releases both the objects and their bindings. Pointers that
    // GetFallbackBinding returned from this list must not be used past this point.
    m_kOwnBindings.clear();
}

KyDX9MeshMaterialBinding* KyDX9ErrorShader::GetFallbackBinding(KyRenderObject* object,
                                                               KyMesh* mesh) {
    if (mesh == nullptr || object == nullptr) return nullptr;
    KyMaterialInstance* instance = object->GetActiveMaterialInstance();
    // Shader data already attached to the active material instance takes precedence; it is
    // returned as it is and not entered in the list.
    if (instance != nullptr && instance->GetShaderData() != nullptr)
        return static_cast<KyDX9MeshMaterialBinding*>(instance->GetShaderData());
    for (const OwnBinding& own : m_kOwnBindings)
        if (own.object == object) return own.binding;
    KyDX9MeshMaterialBinding* made =
        KyDX9MeshMaterialBinding::Create(mesh, GetSemanticAdapterTable(), false);
    if (made == nullptr) return nullptr;
    m_kOwnBindings.push_back(
        {KyPointer<KyRenderObject>(object), KyPointer<KyDX9MeshMaterialBinding>(made)});
    made->DecRefCount();  // the creation's reference: the list holds it now
    return made;
}

void KyDX9ErrorShader::RenderMeshes(KyRenderObject* const* objects, uint32_t count) {
    // Meshes without a binding leave the list (the last one takes their
    // place); their pending modifier work still completes.
    std::vector<KyRenderObject*> drawn;
    drawn.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        KyRenderObject* object = objects[i];
        if (object == nullptr) continue;
        KyTransform world;
        KyMesh* mesh = GetRenderMesh(object, world);
        if (mesh != nullptr && GetFallbackBinding(object, mesh) != nullptr) {
            // The check above has also created the binding where one was needed, so later lookups
            // in this frame find it. Kept objects stay in the caller's order.
            drawn.push_back(object);
            continue;
        }
        if (mesh != nullptr)
            mesh->CompleteModifierTasks({KySync::SYNC_ANY, KySync::SYNC_RENDER, nullptr, nullptr});
    }
    if (!drawn.empty())
        KyD3DShader::RenderMeshes(drawn.data(), static_cast<uint32_t>(drawn.size()));
}
