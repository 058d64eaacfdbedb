// Shadow techniques: the fragment names, formats and default biases of a
// family of shadow maps.
#include "engine/main/shadows/KyShadowTechnique.h"

#include <new>

#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/materials/KyVSMBlurMaterial.h"
#include "engine/main/shadows/materials/KyVSMBlurMaterialNodeLibrary.h"

// Maps light kinds to shader fragment names, sets the filter mode a technique's maps are sampled
// with, and for the VSM technique queues a two-pass blur of a finished map.
// AddPostProcessRenderClicks gets a shared blur target from PrepareBlurTarget, takes two
// screen-filling clicks from the click generator, readies their views through PrepareBlurView and
// adds them to the shadow manager's click list. The first pass writes the blur target and the
// second reads it back into the map, so their order matters. One blur target, material and
// fragment library serve all maps of the technique.
const KyRTTI KyShadowTechnique::ms_RTTI("KyShadowTechnique", nullptr);
const KyRTTI KyVSMShadowTechnique::ms_RTTI("KyVSMShadowTechnique", &KyShadowTechnique::ms_RTTI);

namespace {

// A function-local static, so the getters can return a reference that stays valid for a light kind
// out of range.
const KyFixedString& NoName() {
    static const KyFixedString empty;
    return empty;
}

}  // namespace

KyShadowTechnique::KyShadowTechnique() = default;

// The fragment arrays are filled in the order directional, point, spot, and the getters index them
// by light kind, so the numbering of the kinds must follow that order.
KyShadowTechnique::KyShadowTechnique(const char* name, const char* directionalRead, const char* pointRead,
                                     const char* spotRead, const char* directionalWrite, const char* pointWrite,
                                     const char* spotWrite, bool pointLightCapable, bool secondCapability)
    : m_kName(name),
      m_akReadFragments{KyFixedString(directionalRead), KyFixedString(pointRead), KyFixedString(spotRead)},
      m_akWriteFragments{KyFixedString(directionalWrite), KyFixedString(pointWrite), KyFixedString(spotWrite)},
      m_bSecondCapability(secondCapability),
      m_bPointLightCapable(pointLightCapable) {}

KyShadowTechnique::~KyShadowTechnique() = default;

// Two effect types, three apart, share each kind: 2 and 5 are point, 3 and 6 directional, 4 and 7
// spot. Other values, such as 0 or 1, have no kind.
int32_t KyShadowTechnique::GetLightKind(uint8_t effectType) {
    switch (effectType) {
        case 2: case 5: return kPoint;
        case 3: case 6: return kDirectional;
        case 4: case 7: return kSpot;
        default: return kNoLightKind;
    }
}

const KyFixedString& KyShadowTechnique::GetReadFragmentName(uint32_t lightKind) const {
    return lightKind < kLightKinds ? m_akReadFragments[lightKind] : NoName();
}

const KyFixedString& KyShadowTechnique::GetWriteFragmentName(uint32_t lightKind) const {
    return lightKind < kLightKinds ? m_akWriteFragments[lightKind] : NoName();
}

// Must run after the map's Initialize, which stores its own filter mode over whatever was set
// before.
void KyShadowTechnique::PrepareShadowMap(KyShadowMap* map) {
    if (map != nullptr) map->SetFilterMode(0);
}

void KyVSMShadowTechnique::PrepareShadowMap(KyShadowMap* map) {
    if (map != nullptr) map->SetFilterMode(1);
}

// The blur material is released before the fragment library it was built with.
KyVSMShadowTechnique::~KyVSMShadowTechnique() {
    m_spBlurTexture = nullptr;
    m_spBlurTargetGroup = nullptr;
    m_spBlurMaterial = nullptr;
    m_spBlurFragmentLibrary = nullptr;
}

KyVSMBlurMaterial* KyVSMShadowTechnique::GetBlurMaterial() const { return m_spBlurMaterial; }
KyMaterialNodeLibrary* KyVSMShadowTechnique::GetBlurFragmentLibrary() const { return m_spBlurFragmentLibrary; }

// Clamps first, then rounds odd sizes up, so the result is even and at most 16: 5 becomes 6, 15
// becomes 16 and 17 becomes 16. Zero stays zero and turns the blur off.
void KyVSMShadowTechnique::SetBlurKernelSize(uint32_t size) {
    if (size > 16) size = 16;
    if ((size & 1u) != 0) ++size;
    m_uiBlurKernelSize = size;
}

bool KyVSMShadowTechnique::PrepareBlurTarget(KyShadowMap* map) {
    if (m_bBlurDisabled || map == nullptr || map->GetTexture() == nullptr) return false;
    const float width = static_cast<float>(map->GetTexture()->GetWidth());
    const float height = static_cast<float>(map->GetTexture()->GetHeight());
    // When either side is too small, both are taken from this map, not the larger of each: a 1024
    // x 512 target that meets a 512 x 1024 map becomes 512 x 1024. After this step the map fits
    // the target, so the ratios computed by the caller are at most 1.
    if (width > m_fBlurTargetWidth || height > m_fBlurTargetHeight) {
        m_fBlurTargetWidth = width;
        m_fBlurTargetHeight = height;
        m_spBlurTexture = nullptr;
        m_spBlurTargetGroup = nullptr;
    }
    // A group that outlived the size check above is large enough for this map and is shared with
    // it.
    if (m_spBlurTargetGroup != nullptr) return true;

    KyRenderer* renderer = KyRenderer::GetRenderer();
    m_spBlurTexture = KyRenderedTexture::Create(static_cast<uint32_t>(m_fBlurTargetWidth),
                                                static_cast<uint32_t>(m_fBlurTargetHeight), renderer,
                                                GetShadowMapFormat());
    if (m_spBlurTexture == nullptr) return false;
    m_spBlurTargetGroup = KyRenderTargetGroup::Create(m_spBlurTexture->GetBuffer(), renderer, false, false);
    if (m_spBlurTargetGroup == nullptr) {
        // Without its group the texture is of no use; the next map tries both again.
        m_spBlurTexture = nullptr;
        return false;
    }
    // Material and library do not depend on the target's size, so they are kept when the target is
    // made again.
    if (m_spBlurMaterial == nullptr || m_spBlurFragmentLibrary == nullptr) {
        m_spBlurFragmentLibrary = KyVSMBlurMaterialNodeLibrary::CreateMaterialNodeLibrary();
        m_spBlurMaterial = m_spBlurFragmentLibrary != nullptr
                               ? new (std::nothrow) KyVSMBlurMaterial(m_spBlurFragmentLibrary, false)
                               : nullptr;
        if (m_spBlurMaterial == nullptr) return false;
        if (renderer != nullptr) renderer->SetUpProgramCache(m_spBlurMaterial);
    }
    return true;
}

// Adds a depth or stencil property only when the view lacks one, and sets the states on each call,
// so a reused view ends up the same as a new one.
void KyVSMShadowTechnique::PrepareBlurView(KyScreenFillingRenderView& view) {
    auto* zbuffer = dynamic_cast<KyZBufferProperty*>(view.GetProperty(KyProperty::kZBuffer));
    if (zbuffer == nullptr) {
        KyPointer<KyZBufferProperty> made = new (std::nothrow) KyZBufferProperty();
        if (made) view.AttachProperty(made);
        // The raw pointer is used after the local owner is gone, so it relies on the view holding
        // the property.
        zbuffer = made;
    }
    if (zbuffer != nullptr) {
        // The quad has to cover every texel whatever depth the target holds, and must leave that
        // depth unchanged.
        zbuffer->SetZBufferTest(false);
        zbuffer->SetZBufferWrite(false);
    }
    auto* stencil = dynamic_cast<KyStencilProperty*>(view.GetProperty(KyProperty::kStencil));
    if (stencil == nullptr) {
        KyPointer<KyStencilProperty> made = new (std::nothrow) KyStencilProperty();
        if (made) view.AttachProperty(made);
        stencil = made;
    }
    // With both faces drawn, the quad's winding does not matter.
    if (stencil != nullptr) stencil->SetDrawMode(KyStencilProperty::kDrawBoth);
    if (KyRenderObject* quad = view.GetScreenQuad()) {
        if (m_bBlurMaterialsChanged) quad->SetMaterialNeedsUpdate(true);
        // Comes last, so that the quad picks up the properties attached above.
        quad->UpdateProperties();
    }
}

void KyVSMShadowTechnique::AddPostProcessRenderClicks(KyShadowMap* map, KyShadowClickGenerator* clickGenerator) {
    if (map == nullptr || clickGenerator == nullptr || map->GetRTTI()->IsKindOf(&KyShadowCubeMap::ms_RTTI)) return;
    // The kernel size is tested first, so a technique with its blur off never creates a target.
    if (m_uiBlurKernelSize == 0 || !PrepareBlurTarget(map)) return;
    KyShadowManager* manager = KyShadowManager::Get();
    KyShadowRenderClick* own = map->GetRenderClick();
    if (manager == nullptr || own == nullptr) return;
    // The share of the blur target this map covers: a 512 x 512 map in a 1024 x 1024 target gives
    // u = v = 0.5, and the first pass then draws to the viewport left 0, right 0.5, top 1, bottom
    // 0.5.
    const float u = static_cast<float>(map->GetTexture()->GetWidth()) / m_fBlurTargetWidth;
    const float v = static_cast<float>(map->GetTexture()->GetHeight()) / m_fBlurTargetHeight;
    // Gives the click's first view when it really is a screen-filling one; the type check is what
    // makes the static cast valid. A null click or one without views gives null.
    auto viewOf = [](KyViewRenderClick* click) -> KyScreenFillingRenderView* {
        KyRenderView* view = click != nullptr && click->GetRenderViews().GetCount() > 0
                                 ? click->GetRenderViews().GetAt(0)
                                 : nullptr;
        return view != nullptr && view->GetRTTI()->IsKindOf(&KyScreenFillingRenderView::ms_RTTI)
                   ? static_cast<KyScreenFillingRenderView*>(view)
                   : nullptr;
    };

    // Horizontally, from the map into the target's top-left u x v.
    KyViewRenderClick* first =
        clickGenerator->AcquireScreenFillingClick(map->GetTexture(), m_spBlurTargetGroup, m_spBlurMaterial);
    KyScreenFillingRenderView* firstView = viewOf(first);
    if (firstView == nullptr) return;
    first->SetViewport(KyRect{0.0f, u, 1.0f, 1.0f - v});
    if (auto* texturing = dynamic_cast<KyTexturingProperty*>(firstView->GetProperty(KyProperty::kTexturing)))
        texturing->SetApplyMode(0);
    PrepareBlurView(*firstView);
    // Queued before the second click, which samples the texture this one renders.
    manager->AddRenderClick(first);

    // Vertically, back into the map's own target. A pooled click keeps the
    // viewport of its last use, so it is set to the whole target here.
    KyViewRenderClick* second = clickGenerator->AcquireScreenFillingClick(
        m_spBlurTexture, own->GetRenderTargetGroup(), m_spBlurMaterial);
    KyScreenFillingRenderView* secondView = viewOf(second);
    // The first click is already queued by now; without the second, nothing is written back into
    // the map.
    if (secondView == nullptr) return;
    second->SetViewport(KyRect{0.0f, 1.0f, 1.0f, 0.0f});
    if (auto* texturing = dynamic_cast<KyTexturingProperty*>(secondView->GetProperty(KyProperty::kTexturing))) {
        texturing->SetApplyMode(KyTexturingProperty::kDefaultApplyMode);
        KyTexturingProperty::Map* base = texturing->GetBaseMap();
        KyTextureTransform* transform = base != nullptr ? base->GetTextureTransform() : nullptr;
        // A view used before may already carry a transform, which is then reused. The scale is set
        // again each time because the last map may have covered another share of the target; with
        // u = v = 0.5 it is 0.5 by -0.5.
        if (transform == nullptr) {
            transform = new (std::nothrow) KyTextureTransform();
            if (transform != nullptr && !texturing->SetBaseTextureTransform(transform)) transform = nullptr;
        }
        // Only the part of the blur target the map covers, upside down
        // again (the first pass turned it over).
        if (transform != nullptr) transform->SetScale(u, -v);
    }
    PrepareBlurView(*secondView);
    manager->AddRenderClick(second);
    // Cleared only after both views are prepared, since each of the two quads has to see the flag.
    m_bBlurMaterialsChanged = false;
}
