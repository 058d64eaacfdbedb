// Shadow click generators: their type records and the preparation by light kind.
#include "engine/main/shadows/KyShadowClickGenerator.h"

#include <new>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowTechnique.h"

// Keeps a pool of screen-filling clicks that is refilled by position each frame, and routes each
// shadow generator to the hook for its light's kind. AcquireScreenFillingClick hands out the slot
// at m_uiPooledClicksInUse and advances it; ResetPooledClicks sets it back to zero, so it has to
// run between frames or the pool keeps growing. The hooks are virtual and do nothing in the base
// class, so derived generators decide what preparation means.
const KyRTTI KyShadowClickGenerator::ms_RTTI("KyShadowClickGenerator", nullptr);
const KyRTTI KyDefaultShadowClickGenerator::ms_RTTI("KyDefaultShadowClickGenerator",
                                                    &KyShadowClickGenerator::ms_RTTI);
const KyRTTI KyPSSMShadowClickGenerator::ms_RTTI("KyPSSMShadowClickGenerator",
                                                 &KyDefaultShadowClickGenerator::ms_RTTI);

KyShadowClickGenerator::KyShadowClickGenerator(const KyFixedString& name) : m_kName(name) {}

KyShadowClickGenerator::~KyShadowClickGenerator() = default;

// Walks the whole pool, not just the clicks in use, so no idle click holds on to a render target
// group. The clicks themselves stay for reuse.
void KyShadowClickGenerator::ResetPooledClicks() {
    for (uint32_t i = 0; i < m_kPooledClicks.GetSize(); ++i)
        if (KyViewRenderClick* click = m_kPooledClicks.GetAt(i)) click->SetRenderTargetGroup(nullptr);
    m_uiPooledClicksInUse = 0;
}

uint32_t KyShadowClickGenerator::GetPooledClickCount() const { return m_kPooledClicks.GetSize(); }

// With two pooled clicks both in use, the index 2 equals the size, so a third is made and stored
// at 2; after a reset the next call gets click 0 again. The count advances only on success, so a
// failed allocation leaves the slot for the next call.
KyViewRenderClick* KyShadowClickGenerator::AcquireScreenFillingClick(KyTexture* source, KyRenderTargetGroup* group,
                                                                     KyMaterial* material) {
    KyViewRenderClick* click =
        m_uiPooledClicksInUse < m_kPooledClicks.GetSize() ? m_kPooledClicks.GetAt(m_uiPooledClicksInUse) : nullptr;
    if (click == nullptr) {
        KyPointer<KyViewRenderClick> made = new (std::nothrow) KyViewRenderClick();
        KyPointer<KyScreenFillingRenderView> view = KyScreenFillingRenderView::Create();
        KyPointer<KyTexturingProperty> texturing = new (std::nothrow) KyTexturingProperty();
        auto* base = new (std::nothrow) KyTexturingProperty::Map();
        // SetMap comes last in the chain, so the delete below is reached only while the map has
        // not been handed over; the counted pointers release the rest.
        if (!made || !view || !texturing || base == nullptr || !texturing->SetMap(KyTexturingProperty::kBase, base)) {
            delete base;
            return nullptr;
        }
        view->AttachProperty(texturing);
        made->AppendRenderView(view);
        made->SetClearMode(7);
        m_kPooledClicks.SetAt(m_uiPooledClicksInUse, made);
        // The pool's reference keeps the click alive after `made` goes out of scope; callers get a
        // borrowed pointer.
        click = made;
    }
    KyRenderView* first = click->GetRenderViews().GetCount() > 0 ? click->GetRenderViews().GetAt(0) : nullptr;
    if (first == nullptr || !first->GetRTTI()->IsKindOf(&KyScreenFillingRenderView::ms_RTTI)) return nullptr;
    auto* view = static_cast<KyScreenFillingRenderView*>(first);
    // Material, texture and target are set on every call, because a reused click still carries the
    // material and texture of its previous use.
    if (KyRenderObject* quad = view->GetScreenQuad()) quad->ApplyMaterialAndActivate(material);
    if (auto* texturing = dynamic_cast<KyTexturingProperty*>(view->GetProperty(KyProperty::kTexturing)))
        if (KyTexturingProperty::Map* base = texturing->GetBaseMap()) base->SetTexture(source);
    click->SetRenderTargetGroup(group);
    ++m_uiPooledClicksInUse;
    return click;
}

void KyShadowClickGenerator::PrepareShadowGenerator(KyShadowGenerator* generator) {
    const KyDynamicEffect* light = generator != nullptr ? generator->GetDynamicEffect() : nullptr;
    if (light == nullptr) return;
    // The hooks' results are dropped, so a false from one does not reach the caller.
    switch (KyShadowTechnique::GetLightKind(light->GetEffectType())) {
        case KyShadowTechnique::kSpot: PrepareSpotShadowGenerator(generator); break;
        case KyShadowTechnique::kPoint: PreparePointShadowGenerator(generator); break;
        case KyShadowTechnique::kDirectional: PrepareDirectionalShadowGenerator(generator); break;
        default: break;
    }
}

void KyShadowClickGenerator::PrepareShadowGenerators(const GeneratorList& generators) {
    for (uint32_t i = 0; i < generators.GetCount(); ++i)
        if (KyShadowGenerator* generator = generators.GetAt(i)) PrepareShadowGenerator(generator);
}
