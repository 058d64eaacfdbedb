// The game's shader sort processor, its render-list hook and the frame's
// effect-pass records.
//
//   [SECTION] Hook and effect passes
//   [SECTION] The list: hook, camera, sorting into groups and arrays
//   [SECTION] Drawing: groups, deferred objects, blended objects
#include "game/presentation/render/ShaderSortDirectionProcessor.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderer.h"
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
// A list binds its objects as it sorts them, while they are in the cache:
// nothing draws before the whole list is sorted, so each is bound before it
// draws.
void BindClipFade(KyRenderObject* object) {
    if (!object->GetPropertyList().IsEmpty() && object->GetProperty(KyProperty::kCustom) != nullptr)
        TQClipFadeEffect::Get().BindNodeToSlot(object);
}

// The table place of a key's bits: the top bits of one multiplication
// (Fibonacci hashing), which take in every bit of the key.
size_t PlaceOf(uint64_t bits, size_t tableSize) {
    const int shift = 64 - std::countr_zero(tableSize);
    return size_t((bits * 0x9e3779b97f4a7c15ULL) >> shift);
}

template <typename Key>
uint64_t KeyBits(const Key& key) {
    const uint64_t flags = (key.hasState ? 1u : 0u) | (key.hasInstance ? 2u : 0u);
    return reinterpret_cast<uintptr_t>(key.material) ^ reinterpret_cast<uintptr_t>(key.shader) >> 3 ^
           (uint64_t{key.extraData} << 32 | flags);
}

template <typename Key>
uint64_t RunBits(const Key& key, const KyPropertyState* state) {
    return KeyBits(key) ^ reinterpret_cast<uintptr_t>(state) << 7;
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
    m_opaqueCount = 0;
    StartNewLayout();
    for (auto* pool : {&m_alpha, &m_deferred, &m_drawn}) std::vector<KyRenderObject*>().swap(*pool);
    std::vector<Group>().swap(m_groups);
    std::vector<StateRun>().swap(m_runs);
    std::vector<Bucket>().swap(m_groupTable);
    std::vector<Bucket>().swap(m_runTable);
    std::vector<Opaque>().swap(m_opaque);
    std::vector<float>().swap(m_keys);
    std::vector<SortEntry>().swap(m_order);
    std::vector<SortEntry>().swap(m_orderScratch);
    std::vector<KyPointer<KyRenderObject>>().swap(m_glow);
    std::vector<KyPointer<KyRenderObject>>().swap(m_distortion);
}

void KyShaderSortDirectionProcessor::ResetList() {
    m_opaqueCount = 0;
    m_keepingLayout = true;
    m_alpha.clear();
    m_keys.clear();
    m_deferred.clear();
    m_glow.clear();
    m_distortion.clear();
}

void KyShaderSortDirectionProcessor::StartNewLayout() {
    m_keepingLayout = false;
    m_groupCount = m_runCount = 0;
    m_lastRun = kNone;
    if (++m_stamp == 0) {
        // Once in four billion lists the stamps come round: empty the tables.
        for (auto* table : {&m_groupTable, &m_runTable})
            for (Bucket& bucket : *table) bucket.stamp = 0;
        m_stamp = 1;
    }
    m_opaque.resize(m_opaqueCount);
    for (Opaque& opaque : m_opaque) opaque.run = PlaceInRun(opaque.key, opaque.state);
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
            if (m_glowOn || m_distortionOn) AddToEffectLists(object);
            BindClipFade(object);
            AddOpaque(object);
        }
    }

    // A list with fewer opaque objects than the one before also differs.
    if (m_keepingLayout && m_opaqueCount != m_opaque.size()) StartNewLayout();
    if (!m_keepingLayout) LayOutGroups();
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
    if (collect) m_spHook->OnCollectEnd();
}

float KyShaderSortDirectionProcessor::KeyOf(KyRenderObject* object) const {
    // One walk of the object's own list finds both properties (the first of
    // each type, as GetProperty would).
    KyProperty* custom = nullptr;
    KyProperty* sorting = nullptr;
    for (auto* node = object->GetPropertyList().GetHead(); node != nullptr; node = node->next) {
        const int32_t type = node->item->Type();
        if (type == KyProperty::kCustom && custom == nullptr) custom = node->item;
        if (type == KyProperty::kAlphaSorting && sorting == nullptr) sorting = node->item;
    }
    if (custom != nullptr) TQClipFadeEffect::Get().BindNodeToSlot(object);
    const auto* priorityProperty = KyDynamicCast<TQAlphaSortingProperty>(sorting);
    const float priority =
        priorityProperty != nullptr ? float(priorityProperty->m_sortFlags) : 1.0f;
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

uint32_t KyShaderSortDirectionProcessor::FindOrMakeGroup(const GroupKey& key) {
    if ((m_groupCount + 1) * 2 > m_groupTable.size()) GrowGroupTable();
    const size_t mask = m_groupTable.size() - 1;
    for (size_t at = PlaceOf(KeyBits(key), m_groupTable.size());; at = (at + 1) & mask) {
        Bucket& bucket = m_groupTable[at];
        if (bucket.stamp == m_stamp) {
            if (m_groups[bucket.index].key == key) return bucket.index;
            continue;
        }
        const uint32_t index = Take(m_groups, m_groupCount);
        m_groups[index] = {key, kNone, 0, 0};
        bucket = {m_stamp, index};
        return index;
    }
}

void KyShaderSortDirectionProcessor::GrowGroupTable() {
    m_groupTable.assign(m_groupTable.empty() ? 64 : m_groupTable.size() * 2, Bucket{0, 0});
    const size_t mask = m_groupTable.size() - 1;
    for (uint32_t i = 0; i < m_groupCount; ++i) {
        size_t at = PlaceOf(KeyBits(m_groups[i].key), m_groupTable.size());
        while (m_groupTable[at].stamp == m_stamp) at = (at + 1) & mask;
        m_groupTable[at] = {m_stamp, i};
    }
}

void KyShaderSortDirectionProcessor::GrowRunTable() {
    m_runTable.assign(m_runTable.empty() ? 256 : m_runTable.size() * 2, Bucket{0, 0});
    const size_t mask = m_runTable.size() - 1;
    for (uint32_t i = 0; i < m_runCount; ++i) {
        size_t at = PlaceOf(RunBits(m_runs[i].key, m_runs[i].state), m_runTable.size());
        while (m_runTable[at].stamp == m_stamp) at = (at + 1) & mask;
        m_runTable[at] = {m_stamp, i};
    }
}

void KyShaderSortDirectionProcessor::AddOpaque(KyRenderObject* object) {
    const KyMaterialInstance* instance = object->GetActiveMaterialInstance();
    const KyPropertyState* state = object->GetPropertyState();
    KyShader* shader = nullptr;
    KyMaterial* material = nullptr;
    uint32_t extraData = KyMaterialInstance::kNoExtraData;
    if (instance != nullptr) {
        shader = instance->GetCachedShader();
        material = instance->GetMaterial();
        extraData = instance->GetMaterialExtraData();
    }
    if (m_keepingLayout) {
        // The place of an object follows from the keys and states of the
        // objects before it alone: while they all match, so does the layout.
        // The fields are compared one by one, not as a key built here: a key
        // written to the stack and read back as wider words waits on the
        // store, which was most of a kept list's time.
        if (m_opaqueCount < m_opaque.size()) {
            const Opaque& before = m_opaque[m_opaqueCount];
            if (before.object == object && before.state == state && before.key.shader == shader &&
                before.key.material == material && before.key.extraData == extraData &&
                before.key.hasState == (state != nullptr) &&
                before.key.hasInstance == (instance != nullptr)) {
                ++m_opaqueCount;
                return;
            }
        }
        StartNewLayout();
    }
    const GroupKey key{shader, material, extraData, state != nullptr, instance != nullptr};
    m_opaque.push_back({object, key, state, PlaceInRun(key, state)});
    ++m_opaqueCount;
}

uint32_t KyShaderSortDirectionProcessor::PlaceInRun(const GroupKey& key,
                                                    const KyPropertyState* state) {
    uint32_t run = m_lastRun;
    if (run == kNone || m_runs[run].state != state || !(m_runs[run].key == key)) {
        if ((m_runCount + 1) * 2 > m_runTable.size()) GrowRunTable();
        const size_t mask = m_runTable.size() - 1;
        size_t at = PlaceOf(RunBits(key, state), m_runTable.size());
        for (run = kNone; m_runTable[at].stamp == m_stamp; at = (at + 1) & mask) {
            const StateRun& same = m_runs[m_runTable[at].index];
            if (same.state == state && same.key == key) {
                run = m_runTable[at].index;
                break;
            }
        }
        if (run == kNone) {
            // A state new to the group starts at its front.
            const uint32_t group = FindOrMakeGroup(key);
            run = Take(m_runs, m_runCount);
            m_runs[run] = {key, state, group, m_groups[group].newestRun, 0, 0};
            m_groups[group].newestRun = run;
            m_runTable[at] = {m_stamp, run};
        }
        m_lastRun = run;
    }
    ++m_runs[run].count;
    return run;
}

void KyShaderSortDirectionProcessor::LayOutGroups() {
    uint32_t place = 0;
    for (uint32_t i = 0; i < m_groupCount; ++i) {
        Group& group = m_groups[i];
        group.start = place;
        for (uint32_t run = group.newestRun; run != kNone; run = m_runs[run].older) {
            m_runs[run].next = place;
            place += m_runs[run].count;
        }
        group.count = place - group.start;
    }
    if (m_drawn.size() < place) m_drawn.resize(place);
    for (const Opaque& opaque : m_opaque) m_drawn[m_runs[opaque.run].next++] = opaque.object;
}

// ===========================================================================
// [SECTION] Drawing: groups, deferred objects, blended objects
// ===========================================================================

void KyShaderSortDirectionProcessor::DrawGroups() {
    if ((m_renderMask & kDrawOpaque) == 0) return;
    for (uint32_t i = 0; i < m_groupCount; ++i) {
        const Group& group = m_groups[i];
        KyRenderObject** objects = m_drawn.data() + group.start;
        if (group.key.shader != nullptr) {
            group.key.shader->RenderMeshes(objects, group.count);
        } else {
            // No shader of its material (the renderer's error shader draws
            // it): one by one.
            for (uint32_t k = 0; k < group.count; ++k) DrawAtOnce(objects[k]);
        }
    }
}

namespace {

// The key's bits in an order that unsigned comparison keeps: positive floats
// above negative ones, negative ones with their magnitude's order reversed.
uint32_t OrderedBits(float key) {
    const uint32_t bits = std::bit_cast<uint32_t>(key);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

}  // namespace

void KyShaderSortDirectionProcessor::SortBlended() {
    const uint32_t count = uint32_t(m_alpha.size());
    m_order.resize(count);
    m_orderScratch.resize(count);
    for (uint32_t i = 0; i < count; ++i) m_order[i] = {OrderedBits(m_keys[i]), i};
    if (count <= kInsertionSortLimit) {
        for (uint32_t i = 1; i < count; ++i) {
            const SortEntry entry = m_order[i];
            uint32_t at = i;
            for (; at > 0 && m_order[at - 1].bits > entry.bits; --at) m_order[at] = m_order[at - 1];
            m_order[at] = entry;
        }
        return;
    }
    // Least significant byte first, each pass stable; a byte that all keys
    // share (the sign and exponent of keys in one range mostly) costs no pass.
    uint32_t counts[4][256] = {};
    for (const SortEntry& entry : m_order)
        for (uint32_t pass = 0; pass < 4; ++pass) ++counts[pass][(entry.bits >> (8 * pass)) & 0xFF];
    for (uint32_t pass = 0; pass < 4; ++pass) {
        uint32_t* places = counts[pass];
        const uint32_t shift = 8 * pass;
        if (places[(m_order[0].bits >> shift) & 0xFF] == count) continue;
        uint32_t place = 0;
        for (uint32_t digit = 0; digit < 256; ++digit) place += std::exchange(places[digit], place);
        for (const SortEntry& entry : m_order)
            m_orderScratch[places[(entry.bits >> shift) & 0xFF]++] = entry;
        m_order.swap(m_orderScratch);
    }
}

void KyShaderSortDirectionProcessor::DrawAlpha() {
    const uint32_t count = uint32_t(m_alpha.size());
    if (count > 0) SortBlended();
    // Ascending keys: the highest (the first to draw) is last.
    for (uint32_t i = count; i > 0; --i) {
        KyRenderObject* object = m_alpha[m_order[i - 1].index];
        if (m_glowOn || m_distortionOn) AddToEffectLists(object);
        if ((m_renderMask & kDrawAlpha) != 0) DrawAtOnce(object);
    }
}
