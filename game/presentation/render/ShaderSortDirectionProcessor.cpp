// The game's shader sort processor, its render-list hook and the frame's
// effect-pass records.
//
//   [SECTION] Hook and effect passes
//   [SECTION] The list: hook, camera, sorting into groups and arrays
//   [SECTION] Drawing: groups, deferred objects, blended objects
#include "game/presentation/render/ShaderSortDirectionProcessor.h"

#include <algorithm>

#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/processors/KyDepthSort.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShader.h"
#include "game/presentation/render/AlphaSortingProperty.h"
#include "game/presentation/render/ClipFadeEffect.h"
#include "game/presentation/render/ObjectEffectProperty.h"

const KyRTTI KyShaderSortDirectionProcessor::ms_RTTI("KyShaderSortDirectionProcessor",
                                                     &KyShaderSortProcessor::ms_RTTI);

// ===========================================================================
// [SECTION] Hook and effect passes
// ===========================================================================

void TQRenderListHook::Collect(KyRenderObject* object) {
    if (object == nullptr) return;
    if (std::find(m_collected.begin(), m_collected.end(), object) == m_collected.end())
        m_collected.push_back(object);
}

TQEffectPassRecord& TQEffectPasses::Append() {
    if (m_count == m_records.size()) m_records.emplace_back();
    return m_records[m_count++];
}

void TQEffectPasses::Clear() {
    for (uint32_t i = 0; i < m_count; ++i) {
        m_records[i].glow.clear();
        m_records[i].distortion.clear();
    }
    m_count = 0;
}

// ===========================================================================
// [SECTION] The list: hook, camera, sorting into groups and arrays
// ===========================================================================

namespace {

// The object's own property of the type, or null.
template <typename T>
T* OwnProperty(const KyRenderObject* object, int32_t type) {
    return KyDynamicCast<T>(object->GetProperty(type));
}

// The texturing property the object draws with: its state's, else its own.
const KyTexturingProperty* TexturingOf(const KyRenderObject* object) {
    if (const KyPropertyState* state = object->GetPropertyState())
        if (auto* texturing =
                KyDynamicCast<KyTexturingProperty>(state->GetAt(KyProperty::kTexturing)))
            return texturing;
    return OwnProperty<KyTexturingProperty>(object, KyProperty::kTexturing);
}

bool HasMap(const KyTexturingProperty* texturing, uint32_t slot) {
    return texturing != nullptr && slot < texturing->GetMapCount() &&
           texturing->GetMap(slot) != nullptr;
}

// Binds the object to its clip-fade slot when it takes part in clip fades.
void BindClipFade(KyRenderObject* object) {
    if (object->GetProperty(KyProperty::kCustom) != nullptr)
        TQClipFadeEffect::Get().BindNodeToSlot(object);
}

bool InsideFrame(const KyRenderer& renderer) {
    const KyRenderer::FrameState state = renderer.GetFrameState();
    return (state == KyRenderer::kFrameOpen || state == KyRenderer::kFrameRenderOnly) &&
           renderer.IsRenderTargetGroupBound();
}

}  // namespace

KyShaderSortDirectionProcessor::KyShaderSortDirectionProcessor()
    : KyShaderSortProcessor(32, 37, 512, 128) {}

template <typename T>
uint32_t KyShaderSortDirectionProcessor::Take(std::vector<T>& pool, uint32_t& count) {
    if (count == pool.size()) pool.resize(pool.empty() ? 16 : pool.size() * 2);
    return count++;
}

void KyShaderSortDirectionProcessor::ReleaseCaches() {
    KyShaderSortProcessor::ReleaseCaches();
    ResetList();
    for (auto* pool : {&m_alpha, &m_deferred, &m_batch}) std::vector<KyRenderObject*>().swap(*pool);
    std::vector<Group>().swap(m_groups);
    std::vector<uint32_t>().swap(m_stateSlots);
    std::vector<StateRun>().swap(m_runs);
    std::vector<Node>().swap(m_nodes);
    std::vector<float>().swap(m_keys);
    std::vector<KyPointer<KyRenderObject>>().swap(m_glow);
    std::vector<KyPointer<KyRenderObject>>().swap(m_distortion);
}

void KyShaderSortDirectionProcessor::ResetList() {
    m_groupCount = m_runCount = m_nodeCount = 0;
    m_alpha.clear();
    m_keys.clear();
    m_deferred.clear();
    m_batch.clear();
    m_glow.clear();
    m_distortion.clear();
}

void KyShaderSortDirectionProcessor::BeforeProcessList(const KyVisibleArray& visible,
                                                       KyVisibleArray&, void* data) {
    const bool hooked = m_spHook && data != nullptr && *static_cast<const uint8_t*>(data) != 0;
    bool collect = false;
    if (hooked) {
        switch (m_spHook->GetMode()) {
            case TQRenderListHook::kNotify:
                m_spHook->OnNotify();
                break;
            case TQRenderListHook::kCollect:
                collect = true;
                m_spHook->OnCollectStart();
                break;
            case TQRenderListHook::kSuppress:
                ++m_suppressed;
                m_spHook->OnSuppress();
                return;
            default:
                break;
        }
    }
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (visible.GetCount() == 0 || renderer == nullptr) return;

    KyPoint3 location, up, right;
    KyFrustum frustum;
    KyRect viewport{0.0f, 1.0f, 1.0f, 0.0f};
    if (InsideFrame(*renderer)) {
        renderer->GetCameraData(location, m_direction, up, right, frustum, viewport);
        // A collecting hook may have drawn with a camera of its own.
        if (collect) renderer->SetCameraData(location, m_direction, up, right, frustum, viewport);
    }

    ResetList();
    m_glowOn = m_pkPasses != nullptr && m_pkPasses->IsGlowEnabled();
    m_distortionOn = m_pkPasses != nullptr && m_pkPasses->IsDistortionEnabled();
    for (uint32_t i = 0; i < visible.GetCount(); ++i) {
        KyRenderObject* object = visible.GetAt(i);
        if (object == nullptr || !renderer->PrecacheShader(object)) continue;
        if (IsBlendedAndSortable(object, m_bObserveNoSortHint)) {
            m_alpha.push_back(object);
            m_keys.push_back(KeyOf(object));
        } else if (object->GetFlag(KyAVObject::kNoDepthSort)) {
            m_deferred.push_back(object);
        } else {
            if (collect) m_spHook->Collect(object);
            AddToEffectLists(object);
            AddOpaque(object);
        }
    }

    DrawGroups();
    for (KyRenderObject* object : m_deferred) DrawAtOnce(object);
    DrawAlpha();

    if (m_pkPasses != nullptr && (!m_glow.empty() || !m_distortion.empty())) {
        TQEffectPassRecord& record = m_pkPasses->Append();
        record.location = location;
        record.direction = m_direction;
        record.up = up;
        record.right = right;
        record.frustum = frustum;
        record.viewport = viewport;
        // The record's emptied lists come back here: no allocation a frame.
        record.glow.swap(m_glow);
        record.distortion.swap(m_distortion);
    }
    m_glow.clear();
    m_distortion.clear();
    m_batch.clear();
    if (collect) m_spHook->OnCollectEnd();
}

float KyShaderSortDirectionProcessor::KeyOf(const KyRenderObject* object) const {
    const auto* sorting = OwnProperty<TQAlphaSortingProperty>(object, KyProperty::kAlphaSorting);
    const float priority = sorting != nullptr ? float(sorting->m_sortFlags) : 1.0f;
    return priority * kPriorityWeight + DepthOf(object, m_direction);
}

void KyShaderSortDirectionProcessor::AddToEffectLists(KyRenderObject* object) {
    if (!m_glowOn && !m_distortionOn) return;
    const auto* effect = OwnProperty<TQObjectEffectProperty>(object, KyProperty::kObjectEffect);
    if (effect == nullptr) return;
    const KyTexturingProperty* texturing = TexturingOf(object);
    if (m_glowOn && effect->flagA != 0 && HasMap(texturing, KyTexturingProperty::kGlow))
        m_glow.emplace_back(object);
    if (m_distortionOn && effect->flagB != 0 && HasMap(texturing, KyTexturingProperty::kBump))
        m_distortion.emplace_back(object);
}

uint32_t KyShaderSortDirectionProcessor::FindOrMakeGroup(KyRenderObject* object) {
    const KyMaterialInstance* instance = object->GetActiveMaterialInstance();
    KyShader* shader = instance != nullptr ? instance->GetCachedShader() : nullptr;
    KyMaterial* material = instance != nullptr ? instance->GetMaterial() : nullptr;
    const uint32_t extraData =
        instance != nullptr ? instance->GetMaterialExtraData() : KyMaterialInstance::kNoExtraData;
    const bool hasState = object->GetPropertyState() != nullptr;
    for (uint32_t i = 0; i < m_groupCount; ++i) {
        const Group& group = m_groups[i];
        if (group.shader == shader && group.material == material && group.extraData == extraData &&
            group.hasState == hasState && group.hasInstance == (instance != nullptr))
            return i;
    }
    const uint32_t index = Take(m_groups, m_groupCount);
    m_groups[index] = {shader, material, extraData, hasState, instance != nullptr, kNone};
    if (m_stateSlots.size() < m_groups.size() * kStateTableSize)
        m_stateSlots.resize(m_groups.size() * kStateTableSize);
    std::fill_n(m_stateSlots.begin() + ptrdiff_t(index) * kStateTableSize, kStateTableSize, kNone);
    return index;
}

void KyShaderSortDirectionProcessor::AddOpaque(KyRenderObject* object) {
    const uint32_t groupIndex = FindOrMakeGroup(object);
    const uint32_t node = Take(m_nodes, m_nodeCount);
    m_nodes[node] = {kNone, object};
    const KyPropertyState* state = object->GetPropertyState();
    uint32_t& slot = m_stateSlots[size_t{groupIndex} * kStateTableSize +
                                  (reinterpret_cast<uintptr_t>(state) >> 4) % kStateTableSize];
    for (uint32_t run = slot; run != kNone; run = m_runs[run].nextInSlot) {
        StateRun& same = m_runs[run];
        if (same.state != state) continue;
        m_nodes[node].next = m_nodes[same.lastNode].next;
        m_nodes[same.lastNode].next = node;
        same.lastNode = node;
        return;
    }
    const uint32_t run = Take(m_runs, m_runCount);
    m_runs[run] = {state, node, slot};
    slot = run;
    // A state new to the group starts at its front.
    Group& group = m_groups[groupIndex];
    m_nodes[node].next = group.firstNode;
    group.firstNode = node;
}

// ===========================================================================
// [SECTION] Drawing: groups, deferred objects, blended objects
// ===========================================================================

void KyShaderSortDirectionProcessor::DrawGroups() {
    for (uint32_t i = 0; i < m_groupCount; ++i) {
        const Group& group = m_groups[i];
        m_batch.clear();
        for (uint32_t node = group.firstNode; node != kNone; node = m_nodes[node].next) {
            KyRenderObject* object = m_nodes[node].object;
            BindClipFade(object);
            m_batch.push_back(object);
        }
        if ((m_renderMask & kDrawOpaque) == 0) continue;
        if (group.shader != nullptr) {
            group.shader->RenderMeshes(m_batch.data(), uint32_t(m_batch.size()));
        } else {
            // No shader of its material (the renderer's error shader draws
            // it): one by one.
            for (KyRenderObject* object : m_batch) DrawAtOnce(object);
        }
    }
    m_batch.clear();
}

void KyShaderSortDirectionProcessor::DrawAlpha() {
    const uint32_t count = uint32_t(m_alpha.size());
    if (count > 1) KySortObjectsByDepth(m_alpha.data(), m_keys.data(), 0, int32_t(count - 1));
    // Ascending keys: the highest (the first to draw) is last.
    for (uint32_t i = count; i > 0; --i) {
        KyRenderObject* object = m_alpha[i - 1];
        AddToEffectLists(object);
        BindClipFade(object);
        if ((m_renderMask & kDrawAlpha) != 0) DrawAtOnce(object);
    }
}
