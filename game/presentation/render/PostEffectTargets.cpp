// The post-effect targets, the multisample resolve, the device reset and
// the depth pass.
#include "game/presentation/render/PostEffectTargets.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <typeinfo>

#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "runtime/tiv/render/VisualQuality.h"

using namespace post_effect_ids;

namespace {

PostEffectTargets* g_targets = nullptr;
ITQPostEffectDevice* g_device = nullptr;
bool g_depthEffectsEnabled = true;
bool g_crowdDepthEnabled = true;

// A multisample word of the device layer: the sample count in bits 8-15;
// none for 0 or 1 samples (the setting of a buffer without data is 256).
bool IsMultisampleWord(uint32_t word) { return ((word >> 8) & 0xFF) >= 2; }

uint32_t MultisampleOf(const KyRenderTargetGroup* group) {
    Ky2DBuffer* buffer = group != nullptr ? group->GetBuffer(0) : nullptr;
    const Ky2DBuffer::RendererData* data = buffer != nullptr ? buffer->GetRendererData() : nullptr;
    return data != nullptr ? data->GetMultisample() : Ky2DBuffer::kNoMultisampleSetting;
}

KyTexture::FormatRequest Request(uint32_t layout, uint32_t alpha, uint32_t mipmap) {
    KyTexture::FormatRequest request;
    request.m_ePixelLayout = layout;
    request.m_eAlphaFormat = alpha;
    request.m_eMipMapped = mipmap;
    return request;
}

Ky2DBuffer* BufferOf(KyTexture* texture) {
    auto* rendered = dynamic_cast<KyRenderedTexture*>(texture);
    return rendered != nullptr ? rendered->GetBuffer() : nullptr;
}

// Whether an object is a crowd mesh. A list holds long runs of one class,
// so the answer for the last class met is kept, keyed by the language's
// type of the object (read from its table without a call; the engine's
// class, a virtual call, is asked only when that type changes). The keeper
// lives on the caller's stack, in a list walk's registers: a per-thread
// record and the virtual call for every object were a third of the depth
// pass's time.
struct CrowdClassCache {
    const std::type_info* last = nullptr;
    bool lastIsCrowd = false;
    bool IsCrowdMesh(const KyRenderObject* object) {
        const std::type_info* type = &typeid(*object);
        if (type != last) {
            last = type;
            const KyRTTI* rtti = object->GetRTTI();
            lastIsCrowd =
                rtti != nullptr && std::strcmp(rtti->GetName(), PostEffectDepthListProcessor::kCrowdMeshClass) == 0;
        }
        return lastIsCrowd;
    }
};

}  // namespace

// ===========================================================================
// PostEffectDepthListProcessor
// ===========================================================================

const KyRTTI PostEffectDepthListProcessor::ms_RTTI("PostEffectDepthListProcessor",
                                                   &KyMaterialSwapProcessor::ms_RTTI);

PostEffectDepthListProcessor::PostEffectDepthListProcessor(KyMaterial* material, uint32_t materialExtraData,
                                                           bool onlyDepthWriters, bool forceDepthWrite)
    : KyMaterialSwapProcessor(material, materialExtraData),
      m_bOnlyDepthWriters(onlyDepthWriters),
      m_bForceDepthWrite(forceDepthWrite) {}

PostEffectDepthListProcessor::Decision PostEffectDepthListProcessor::Decide(KyRenderObject* object) const {
    if (object == nullptr) return Decision();
    KyPropertyState* state = object->GetPropertyState();
    auto* depth = state != nullptr ? static_cast<KyZBufferProperty*>(state->GetAt(KyProperty::kZBuffer)) : nullptr;
    auto* alpha = state != nullptr ? static_cast<KyAlphaProperty*>(state->GetAt(KyProperty::kAlpha)) : nullptr;
    return Decide(CrowdClassCache().IsCrowdMesh(object), depth, alpha);
}

inline PostEffectDepthListProcessor::Decision PostEffectDepthListProcessor::Decide(bool crowd,
                                                                                   const KyZBufferProperty* depth,
                                                                                   const KyAlphaProperty* alpha) const {
    Decision decision;
    if (crowd && !PostEffectTargets::IsCrowdDepthEnabled()) return decision;
    if (depth != nullptr) {
        if (m_bOnlyDepthWriters && !depth->GetZBufferWrite()) return decision;
        if (m_bForceDepthWrite) decision.depthWriteOn = true;
        if (crowd) {
            decision.depthWriteOn = false;
            decision.depthWriteOff = true;
        }
    }
    if (alpha != nullptr && alpha->GetAlphaBlending()) {
        if (!crowd) return decision;
        decision.blendingOff = true;
    }
    decision.draw = true;
    return decision;
}

void PostEffectDepthListProcessor::BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray&, void*) {
    // Without its depth material the pass would draw the objects with their
    // own materials into the depth target; it draws nothing and leaves the
    // device's depth comparison alone.
    if (GetMaterial() == nullptr) return;
    if (ITQPostEffectDevice* device = PostEffectTargets::GetDevice()) device->SetDepthLessEqual();
    CrowdClassCache classes;
    // Asked once a list (no draw replaces the renderer) rather than by the
    // engine's draw for every object.
    KyRenderer* renderer = KyRenderer::GetRenderer();
    for (uint32_t i = 0; i < visible.GetCount(); ++i) {
        KyRenderObject* object = visible.GetAt(i);
        if (object == nullptr) continue;
        KyPropertyState* state = object->GetPropertyState();
        auto* depth = state != nullptr ? static_cast<KyZBufferProperty*>(state->GetAt(KyProperty::kZBuffer)) : nullptr;
        auto* alpha = state != nullptr ? static_cast<KyAlphaProperty*>(state->GetAt(KyProperty::kAlpha)) : nullptr;
        const bool crowd = classes.IsCrowdMesh(object);
        if (!crowd && !m_bForceDepthWrite) {
            // Most objects: without forced depth writing the rules change
            // neither flag of an object that is not a crowd mesh, so it
            // draws or not by its flags alone and nothing is given back
            // after, as Decide answers for it. Carrying the flags to give
            // back across every object's draw was a tenth to a sixth of the
            // pass's time.
            if (depth != nullptr && m_bOnlyDepthWriters && !depth->GetZBufferWrite()) continue;
            if (alpha != nullptr && alpha->GetAlphaBlending()) continue;
            DrawWithDepthMaterial(object, renderer);
            continue;
        }
        const Decision decision = Decide(crowd, depth, alpha);
        if (!decision.draw) continue;
        // Only what the pass changes is given back: most objects keep their
        // properties untouched.
        const bool formerWrite = depth != nullptr && depth->GetZBufferWrite();
        const bool formerBlend = alpha != nullptr && alpha->GetAlphaBlending();
        const bool writeChanged = depth != nullptr && ((decision.depthWriteOn && !formerWrite) ||
                                                       (decision.depthWriteOff && formerWrite));
        const bool blendChanged = alpha != nullptr && decision.blendingOff && formerBlend;
        if (writeChanged) depth->SetZBufferWrite(!formerWrite);
        if (blendChanged) alpha->SetAlphaBlending(false);
        DrawWithDepthMaterial(object, renderer);
        if (writeChanged) depth->SetZBufferWrite(formerWrite);
        if (blendChanged) alpha->SetAlphaBlending(formerBlend);
    }
}

inline void PostEffectDepthListProcessor::DrawWithDepthMaterial(KyRenderObject* object, KyRenderer* renderer) {
    // The object's own instance keeps its material alive through the draw
    // (applying the depth material only appends an instance), so the former
    // material is held without a reference of its own: two interlocked
    // counts an object were most of the pass's time.
    const KyMaterialInstance* active = object->GetActiveMaterialInstance();
    KyMaterial* former = active != nullptr ? active->GetMaterial() : nullptr;
    object->ApplyMaterialAndActivate(GetMaterial(), GetMaterialExtraData());
    if (renderer != nullptr) object->RenderImmediate(*renderer);
    object->SetActiveMaterial(former);
}

// ===========================================================================
// PostEffectTargets
// ===========================================================================

uint32_t PostEffectTargets::Shifted(uint32_t size, uint32_t shift) { return std::max<uint32_t>(1, size >> shift); }

void PostEffectTargets::SetQualitySwitches(bool on) {
    g_depthEffectsEnabled = on;
    g_crowdDepthEnabled = on;
}
bool PostEffectTargets::AreDepthEffectsEnabled() { return g_depthEffectsEnabled; }
void PostEffectTargets::SetDevice(ITQPostEffectDevice* device) { g_device = device; }
ITQPostEffectDevice* PostEffectTargets::GetDevice() { return g_device; }
bool PostEffectTargets::IsCrowdDepthEnabled() { return g_crowdDepthEnabled; }

PostEffectTargets::PostEffectTargets(bool depthEffect, tov::ServiceManager* services)
    : m_pkServices(services), m_bDepthEffect(depthEffect) {}

PostEffectTargets::~PostEffectTargets() {
    if (m_bResetRegistered && g_device != nullptr) g_device->RemoveResetNotification(&PostEffectTargets::OnDeviceReset);
}

bool PostEffectTargets::Create(bool depthEffect, tov::ServiceManager* services) {
    if (g_targets != nullptr) return true;
    auto* targets = new (std::nothrow) PostEffectTargets(depthEffect, services);
    if (targets == nullptr) return false;
    g_targets = targets;
    if (!targets->Initialise()) {
        g_targets = nullptr;
        delete targets;
        return false;
    }
    return true;
}

PostEffectTargets* PostEffectTargets::Get() { return g_targets; }

void PostEffectTargets::Destroy() {
    delete g_targets;
    g_targets = nullptr;
}

bool PostEffectTargets::Initialise() {
    // Known before the main targets, whose scene surfaces depend on it.
    KyRenderer* renderer = KyRenderer::GetRenderer();
    m_bMultisampled = renderer != nullptr && IsMultisampleWord(MultisampleOf(renderer->GetDefaultRenderTargetGroup()));
    if (!CreateMainTargets(m_bDepthEffect)) return false;
    m_spQuad = new (std::nothrow) KyMeshScreenElements(false, false, 1, 1, 1, 4, 4, 2, 2);
    if (!m_spQuad) return false;
    m_spQuad->SetName(KyFixedString("PostEffectQuad"));
    const int32_t handle = m_spQuad->Insert(4);
    if (handle < 0) return false;
    m_spQuad->SetRectangle(handle, 0.0f, 0.0f, 1.0f, 1.0f);
    m_spQuad->SetTextureRectangle(handle, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    m_spQuad->UpdateBound();
    m_spQuadTexturing = new (std::nothrow) KyTexturingProperty();
    if (!m_spQuadTexturing) return false;
    for (uint32_t map = 0; map < 8; ++map) {
        auto* shaderMap = new (std::nothrow) KyTexturingProperty::ShaderMap();
        if (shaderMap == nullptr) return false;
        shaderMap->SetFlags(static_cast<uint16_t>(shaderMap->GetFlags() & ~0x3F00u));
        m_spQuadTexturing->SetShaderMap(map, shaderMap);
    }
    m_spQuad->AttachProperty(m_spQuadTexturing);
    m_spQuad->UpdateProperties();
    m_spQuad->UpdateEffects();
    if (g_device != nullptr) {
        g_device->AddResetNotification(&PostEffectTargets::OnDeviceReset, this);
        m_bResetRegistered = true;
    }
    return true;
}

bool PostEffectTargets::IsQuadStateCurrent() const {
    const KyMeshScreenElements* quad = m_spQuad;
    const KyPropertyState* state = quad != nullptr ? quad->GetPropertyState() : nullptr;
    if (state == nullptr || quad->GetParent() != nullptr) return false;
    // What a push from no parent gives: a new state of the defaults and a
    // custom property of its own, the quad's properties over it in list
    // order.
    KyProperty* expected[KyProperty::kTypeCount];
    for (int32_t type = 0; type < KyProperty::kTypeCount; ++type) expected[type] = KyProperty::GetDefault(type);
    bool ownCustom = false;
    for (auto* node = quad->GetPropertyList().GetHead(); node != nullptr; node = node->next) {
        const int32_t type = node->item->Type();
        if (type < 0 || type >= KyProperty::kTypeCount) continue;
        expected[type] = node->item;
        ownCustom = ownCustom || type == KyProperty::kCustom;
    }
    for (int32_t type = 0; type < KyProperty::kCustom; ++type)
        if (state->GetAt(type) != expected[type]) return false;
    // Without one of the quad's own, any custom property the last push made
    // stands for the new one a push would make (both empty: nothing writes
    // into the quad's).
    return ownCustom ? state->GetAt(KyProperty::kCustom) == expected[KyProperty::kCustom]
                     : state->GetAt(KyProperty::kCustom) != nullptr;
}

void PostEffectTargets::PrepareQuad() {
    if (!m_spQuad) return;
    const KyMaterialInstance* active = m_spQuad->GetActiveMaterialInstance();
    const KyMaterial* material = active != nullptr ? active->GetMaterial() : nullptr;
    // A push made two new states a pass (and a custom property), the same
    // properties in them each time.
    if (!IsQuadStateCurrent()) {
        m_spQuad->UpdateProperties();
    } else if (active == nullptr || active != m_pkLastPassInstance || material != m_pkLastPassMaterial ||
               material->GetRTTI() != &KySingleShaderMaterial::ms_RTTI) {
        // Not choosing again only leaves the instance's own mark: one set
        // by anyone else is still honoured at the draw.
        m_spQuad->SetMaterialNeedsUpdate(true);
    }
    m_pkLastPassInstance = active;
    m_pkLastPassMaterial = material;
}

KyRenderTargetGroup* PostEffectTargets::GetGroup(uint32_t id) const {
    auto found = m_kTargets.find(id);
    return found != m_kTargets.end() ? found->second.group.Get() : nullptr;
}

KyTexture* PostEffectTargets::GetTexture(uint32_t id) const {
    auto found = m_kTargets.find(id);
    return found != m_kTargets.end() ? found->second.texture.Get() : nullptr;
}

void PostEffectTargets::Register(uint32_t id, KyTexture* texture, KyRenderTargetGroup* group) {
    Target& target = m_kTargets[id];
    target.texture = texture;
    target.group = group;
}

void PostEffectTargets::Release(uint32_t id) { m_kTargets.erase(id); }

bool PostEffectTargets::MakePlain(uint32_t id, uint32_t width, uint32_t height) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return false;
    KyPointer<KyRenderedTexture> texture =
        KyRenderedTexture::Create(width, height, renderer, Request(KyTexture::LAYOUT_COLOR_32, KyTexture::ALPHA_FULL,
                                                                    KyTexture::MIPMAP_OFF));
    if (!texture || texture->GetBuffer() == nullptr) return false;
    KyPointer<KyRenderTargetGroup> group = KyRenderTargetGroup::Create(texture->GetBuffer(), renderer, false, false);
    if (!group) return false;
    Register(id, texture, group);
    return true;
}

KyPointer<Ky2DBuffer> PostEffectTargets::SceneColorBuffer(KyTexture* texture, uint32_t multisample) {
    Ky2DBuffer* own = BufferOf(texture);
    if (own == nullptr) return nullptr;
    if (!m_bMultisampled) return own;
    // The venue draws multisampled and is resolved into the texture.
    if (g_device != nullptr) return g_device->CreateMultisampledBuffer(texture, multisample);
    // A renderer without a device keeps only the setting.
    KyPointer<Ky2DBuffer> buffer = Ky2DBuffer::Create(own->GetWidth(), own->GetHeight());
    if (!buffer) return nullptr;
    buffer->SetRendererData(new Ky2DBuffer::RendererData(own->GetPixelFormat(), multisample));
    return buffer;
}

bool PostEffectTargets::CreateMainTargets(bool depthEffect) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    KyRenderTargetGroup* main = renderer != nullptr ? renderer->GetDefaultRenderTargetGroup() : nullptr;
    if (main == nullptr) return false;
    m_uiWidth = std::max<uint32_t>(1, main->GetWidth(0));
    m_uiHeight = std::max<uint32_t>(1, main->GetHeight(0));
    const uint32_t multisample = MultisampleOf(main);
    if (GetGroup(kPingPongA) == nullptr && !MakePlain(kPingPongA, m_uiWidth, m_uiHeight)) return false;
    if (GetGroup(kPingPongB) == nullptr && !MakePlain(kPingPongB, m_uiWidth, m_uiHeight)) return false;
    KyTexture* sceneTexture = GetTexture(kPingPongA);
    KyPointer<Ky2DBuffer> color = SceneColorBuffer(sceneTexture, multisample);
    if (!color) return false;
    KyRenderTargetGroup* existing = GetGroup(kScene);
    if (existing != nullptr) {
        existing->AttachBuffer(color, 0);
        existing->AttachDepthStencilBuffer(renderer->GetDefaultDepthStencilBuffer());
        Register(kScene, sceneTexture, existing);
    } else {
        KyPointer<KyRenderTargetGroup> group = KyRenderTargetGroup::Create(color, renderer, true, false);
        if (!group) return false;
        Register(kScene, sceneTexture, group);
    }
    if (!depthEffect) return true;
    KyPointer<KyRenderedTexture> depth = KyRenderedTexture::Create(
        m_uiWidth, m_uiHeight, renderer,
        Request(KyTexture::LAYOUT_COLOR_32, KyTexture::ALPHA_AUTO, KyTexture::MIPMAP_AUTO));
    if (!depth) return false;
    KyPointer<Ky2DBuffer> depthColor = SceneColorBuffer(depth, multisample);
    if (!depthColor) return false;
    KyPointer<KyRenderTargetGroup> depthGroup = KyRenderTargetGroup::Create(depthColor, renderer, true, false);
    if (!depthGroup) return false;
    Register(kDepth, depth, depthGroup);
    return true;
}

bool PostEffectTargets::CreateEffectTargets() {
    for (uint32_t id = kQuarterA; id <= kPegGlowWork; ++id)
        if (id != kGlowHalf && id != kStripB) Release(id);
    const uint32_t w = m_uiWidth, h = m_uiHeight;
    struct Size {
        uint32_t id, width, height;
    };
    const Size sizes[] = {
        {kObjectsHalf, Shifted(w, 1), Shifted(h, 1)}, {kObjectsQuarter, Shifted(w, 2), Shifted(h, 2)},
        {kQuarterA, Shifted(w, 2), Shifted(h, 2)},    {kQuarterB, Shifted(w, 2), Shifted(h, 2)},
        {kEighthA, Shifted(w, 3), Shifted(h, 3)},     {kEighthB, Shifted(w, 3), Shifted(h, 3)},
        {kGlow, w, h},                                {kGlowHalf, Shifted(w, 1), Shifted(h, 1)},
        {kStripA, w, kStripHeight},                   {kStripB, w, kStripHeight},
        {kPegGlow, w, h},                             {kPegGlowWork, Shifted(w, 1), Shifted(h, 1)},
    };
    for (const Size& size : sizes) {
        if ((size.id == kGlowHalf || size.id == kStripB) && GetGroup(size.id) != nullptr) continue;
        if (!MakePlain(size.id, size.width, size.height)) return false;
    }
    return true;
}

bool PostEffectTargets::ResolveMultisample(KyRenderStep*, void* data) {
    auto* targets = static_cast<PostEffectTargets*>(data);
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (targets == nullptr || renderer == nullptr || !targets->m_bMultisampled) return true;
    if (renderer->GetCurrentRenderTargetGroup() != nullptr) renderer->EndUsingRenderTargetGroup();
    for (uint32_t id : {kScene, kDepth}) {
        KyRenderTargetGroup* group = targets->GetGroup(id);
        Ky2DBuffer* from = group != nullptr ? group->GetBuffer(0) : nullptr;
        Ky2DBuffer* to = BufferOf(targets->GetTexture(id));
        if (from != nullptr && to != nullptr && from != to) renderer->Copy(from, to, nullptr, nullptr, 0);
    }
    return true;
}

bool PostEffectTargets::OnDeviceReset(bool before, void* data) {
    auto* targets = static_cast<PostEffectTargets*>(data);
    return targets == nullptr || targets->HandleDeviceReset(before);
}

bool PostEffectTargets::HandleDeviceReset(bool before) {
    if (before) {
        if (m_bMultisampled) {
            for (uint32_t id : {kScene, kDepth})
                if (KyRenderTargetGroup* group = GetGroup(id)) {
                    group->AttachBuffer(nullptr, 0);
                    group->AttachDepthStencilBuffer(nullptr);
                }
        }
        Release(kPingPongA);
        Release(kPingPongB);
        return true;
    }
    KyRenderer* renderer = KyRenderer::GetRenderer();
    m_bMultisampled = renderer != nullptr && IsMultisampleWord(MultisampleOf(renderer->GetDefaultRenderTargetGroup()));
    // The depth target comes back only when the frame was built with it:
    // its step and the depth-based effects expect nothing else.
    const bool made = CreateMainTargets(m_bDepthEffect);
    if (m_pkDepthSource != nullptr) RebuildDepthViews(m_pkDepthSource);
    return made;
}

KyDefaultClickRenderStep* PostEffectTargets::CreateDepthStep(KyRenderStep* source) {
    KyRenderTargetGroup* output = GetGroup(kDepth);
    if (output == nullptr) return nullptr;
    KyPointer<KyViewRenderClick> click = new (std::nothrow) KyViewRenderClick();
    if (!click) return nullptr;
    click->SetName(KyFixedString(kDepthClick));
    click->SetActive(true);
    click->SetClearMode(7);
    KyPointer<KyMaterial> material = KySingleShaderMaterial::Create(KyFixedString(kDepthMaterial), true);
    KyPointer<PostEffectDepthListProcessor> processor =
        new (std::nothrow) PostEffectDepthListProcessor(material, 0, true, false);
    if (!processor) return nullptr;
    click->SetProcessor(processor);
    m_spDepthClick = click;
    RebuildDepthViews(source);
    auto* step = new (std::nothrow) KyDefaultClickRenderStep();
    if (step == nullptr) return nullptr;
    step->SetName(KyFixedString(kDepthStep));
    step->SetActive(true);
    step->AppendRenderClick(click);
    step->SetOutputRenderTargetGroup(output);
    return step;
}

void PostEffectTargets::RebuildDepthViews(KyRenderStep* source) {
    m_pkDepthSource = source;
    if (!m_spDepthClick) return;
    m_spDepthClick->GetRenderViews().RemoveAll();
    auto* clickStep = dynamic_cast<KyClickRenderStep*>(source);
    if (clickStep == nullptr || !AreDepthEffectsEnabled()) return;
    KyRenderClickList& clicks = clickStep->GetRenderClicks();
    for (uint32_t i = 0; i < clicks.GetCount(); ++i) {
        auto* viewClick = dynamic_cast<KyViewRenderClick*>(clicks.GetAt(i));
        if (viewClick == nullptr) continue;
        KyTCountedList<KyRenderView>& views = viewClick->GetRenderViews();
        for (uint32_t v = 0; v < views.GetCount(); ++v)
            if (auto* view = dynamic_cast<Ky3DRenderView*>(views.GetAt(v))) m_spDepthClick->AppendRenderView(view);
    }
}
