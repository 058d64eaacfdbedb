// The distortion step.
#include "game/presentation/render/PostEffectDistortion.h"

#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "game/presentation/render/PostEffectTargets.h"
#include "game/presentation/render/ShaderSortDirectionProcessor.h"

using namespace post_effect_ids;

namespace {

// A material whose shader the factory cannot give would draw the objects
// with nothing; such a step stays off.
KyPointer<KyMaterial> MaterialWithShader(const char* name) {
    // The shader is looked up before the material is created. The null returned on failure is what
    // the constructor turns into SetUnusable.
    KyShaderFactory* factory = KyShaderFactory::GetInstance();
    if (factory == nullptr || factory->RetrieveShader(KyFixedString(name), KySingleShaderMaterial::kAnyImplementation) == nullptr) {
        return nullptr;
    }
    return KySingleShaderMaterial::Create(KyFixedString(name), true);
}

}  // namespace

TQDistortionStep::TQDistortionStep(PostEffectsStep* step, PostEffectTargets* targets) : PostEffect(step, targets) {
    SetName(kName);
    m_spMaskMaterial = MaterialWithShader(kMaskMaterial);
    m_spMaterial = MaterialWithShader(kMaterial);
    if (!m_spMaskMaterial || !m_spMaterial) SetUnusable();
    // The mask has no target of its own: it borrows kGlow, which the glow effect draws into as
    // well. Its contents therefore count only between RenderMask and the draw in Apply.
    if (targets == nullptr || targets->GetGroup(kGlow) == nullptr) SetUnusable();
}

void TQDistortionStep::OnEnableChanged() {
    // Passes the switch on to the shared effect passes, whose distortion lists this step reads.
    m_pkTargets->GetEffectPasses().SetDistortionEnabled(IsEnabled());
}

bool TQDistortionStep::IsPassThrough() const {
    if (m_pkTargets == nullptr) return true;
    TQEffectPasses& passes = m_pkTargets->GetEffectPasses();
    // Stops at the first object found. Null entries do not count, just as DrawMaskObjects skips
    // them.
    for (uint32_t r = 0; r < passes.GetCount(); ++r)
        for (const KyPointer<KyRenderObject>& object : passes.GetAt(r).distortion)
            if (object) return false;
    return true;
}

uint32_t TQDistortionStep::DrawMaskObjects(KyMaterial* material, TQEffectPasses& passes) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr || material == nullptr) return 0;
    uint32_t drawn = 0;
    for (uint32_t r = 0; r < passes.GetCount(); ++r) {
        const TQEffectPassRecord& record = passes.GetAt(r);
        // Each record brings its own camera, so it is set once per record, before that record's
        // objects. Outside an open frame the camera stays as it is, but the objects are still
        // drawn and counted.
        if (renderer->GetFrameState() == KyRenderer::kFrameOpen)
            renderer->SetCameraData(record.location, record.direction, record.up, record.right, record.frustum,
                                    record.viewport);
        for (const KyPointer<KyRenderObject>& object : record.distortion) {
            if (!object) continue;
            const KyMaterialInstance* active = object->GetActiveMaterialInstance();
            // Read before the mask material is applied, because afterwards the active instance is
            // no longer the object's own. An object without an active instance gets null back.
            KyPointer<KyMaterial> former = active != nullptr ? active->GetMaterial() : nullptr;
            object->ApplyMaterialAndActivate(material);
            object->RenderImmediate(*renderer);
            ++drawn;
            object->SetActiveMaterial(former);
        }
    }
    return drawn;
}

void TQDistortionStep::RenderMask() {
    // Cleared before the early returns, so a frame whose mask was not drawn reports 0 and not the
    // previous count.
    m_uiMaskObjects = 0;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return;
    // The mask binds a target of its own: whatever group is current ends.
    if (renderer->GetCurrentRenderTargetGroup() != nullptr) renderer->EndUsingRenderTargetGroup();
    if (!BeginTarget(m_pkTargets->GetGroup(kGlow), 7)) return;
    m_uiMaskObjects = DrawMaskObjects(m_spMaskMaterial, m_pkTargets->GetEffectPasses());
    // Ends the mask's group before Apply begins the next target and reads kGlow as a texture.
    renderer->EndUsingRenderTargetGroup();
}

void TQDistortionStep::Apply(KyTexture* input) {
    if (!IsUsable()) return;
    RenderMask();
    if (!BeginNextTarget()) return;
    ApplyMaterial(m_spMaterial);
    SetTexture(0, input);
    SetTexture(1, m_pkTargets->GetTexture(kGlow));
    Draw();
    // kGlow is a render target again at the next mask pass, so it must not stay bound as an input.
    SetTexture(1, nullptr);
}
