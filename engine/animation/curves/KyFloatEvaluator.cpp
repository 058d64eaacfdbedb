/*
 * Evaluates a float channel as cubic segments cut from a key array. GetChannelScratchPadInfo
 * states what record the channel needs, InitChannelScratchPadData ties that record to the keys,
 * and UpdateChannel then evaluates the current segment, calling Fill only when the time leaves the
 * record's window. The channel byte separates absent, posed and keyed channels and steers all of
 * these steps, so code that swaps the data has to recompute it. A posed channel uses the same
 * record with a constant polynomial and no fill function.
 */
#include "engine/animation/curves/KyFloatEvaluator.h"

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyFloatEvaluator, KyKeyBasedEvaluator)
KY_IMPLEMENT_CLONING(KyFloatEvaluator)

namespace {
using Segment = KyScratchPad::FloatCubicSegment;
}

KyFloatEvaluator::KyFloatEvaluator(KyFloatData* data) : m_spFloatData(data) {
    SetEvalChannelTypes();
}

void KyFloatEvaluator::CopyMembers(KyFloatEvaluator* clone, KyCloneContext& context) {
    KyKeyBasedEvaluator::CopyMembers(clone, context);
    // The clone points at the same key data, not at a copy; its channel bytes come from the base's
    // CopyMembers.
    clone->m_spFloatData = m_spFloatData;
}

void KyFloatEvaluator::SetEvalChannelTypes() {
    const uint32_t count = m_spFloatData ? m_spFloatData->GetNumKeys() : 0;
    // No keys give 0, one key gives 0x43 (3 with the flag 0x40), and two or more give 3.
    m_aiEvalChannelTypes[0] =
        count == 0 ? 0
                   : static_cast<uint8_t>(CHANNEL_FLOAT | (count == 1 ? CHANNEL_POSED_FLAG : 0));
}

void KyFloatEvaluator::SetData(KyFloatData* data) {
    m_spFloatData = data;
    SetEvalChannelTypes();
}

void KyFloatEvaluator::Collapse() {
    if (m_spFloatData) {
        const uint32_t count = m_spFloatData->GetNumKeys();
        // The test for constant keys depends on the key type; if the type has none, the keys are
        // left as they are.
        KyAnimationKey::IsConstantFunction constant = KyAnimationKey::GetIsConstantFunction(
            KyAnimationKey::CONTENT_FLOAT, m_spFloatData->GetKeyType());
        if (count == 0) {
            m_spFloatData = nullptr;
        } else if (constant != nullptr && constant(m_spFloatData->GetKeyArray(), count)) {
            KyAnimationKey* single = KyAnimationKey::GetNewFunction(KyAnimationKey::CONTENT_FLOAT,
                                                                    KyAnimationKey::KEY_LINEAR)(1);
            // If the new key cannot be allocated, the old keys stay in use. Otherwise the value is
            // read from the first old key before SetKeys replaces that array.
            if (single != nullptr) {
                auto* key = static_cast<KyFloatKey*>(single);
                key->m_time = 0.0f;
                key->m_value =
                    static_cast<const KyFloatKey*>(m_spFloatData->GetKeyArray())->m_value;
                m_spFloatData->SetKeys(single, 1, KyAnimationKey::KEY_LINEAR);
            }
        }
    }
    // Runs on each path: dropped data turns the byte to 0, a single key to 0x43, and keys that
    // vary keep it at 3.
    SetEvalChannelTypes();
}

bool KyFloatEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    // Only a posed channel has one value for all times; a keyed one returns false and leaves the
    // output unwritten. The key count is checked as well as the byte, because the two are stored
    // apart.
    if (channel != 0 || !IsEvalChannelPosed(0) || !m_spFloatData ||
        m_spFloatData->GetNumKeys() == 0)
        return false;
    const auto* key = static_cast<const KyFloatKey*>(m_spFloatData->GetKeyArray());
    *static_cast<float*>(value) = key->m_value;
    return true;
}

bool KyFloatEvaluator::UpdateChannel(float time, uint32_t channel,
                                     KyScratchPad::SegmentHeader* header, void* value) const {
    if (channel != 0 || m_aiEvalChannelTypes[0] == 0 || header == nullptr) return false;
    // Both window ends belong to the segment, so a time exactly at the end does not refill. A
    // posed record has no fill function, so a time below its window start of 0 returns false.
    if (time < header->m_fWindowStart || time > header->m_fWindowEnd) {
        if (header->m_pfnFill == nullptr || !header->m_pfnFill(time, header)) return false;
    }
    const auto* segment = static_cast<const Segment*>(header->m_pvSegmentData);
    // Maps the time to 0 to 1 within the segment. With start 2 and inverse duration 0.5, time 3
    // gives u = 0.5; value 1, tangent 2 and zero higher terms then give 1 + 0.5 * 2 = 2. A posed
    // record has inverse duration 0, so u is 0 and the value comes out unchanged.
    const float u = (time - segment->m_fStartTime) * segment->m_fInvDeltaTime;
    *static_cast<float*>(value) =
        segment->m_fValue0 +
        u * (segment->m_fOutTangent0 + u * (segment->m_fA0 + u * segment->m_fB0));
    return true;
}

bool KyFloatEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                KyAVObjectPalette*, uint32_t& fillSize,
                                                bool& sharedFillData,
                                                KyScratchPad::SegmentType& segmentType,
                                                KyBSplineBasisData*& basisData) const {
    const uint8_t byte = GetRawEvalChannelType(channel);
    const bool posed = (byte & CHANNEL_POSED_FLAG) != 0;
    // A posed channel is refused unless forced or always updated, while a keyed one is always
    // accepted. On false the outputs are not written.
    if (channel != 0 || byte == 0 || (posed && !forceAlwaysUpdate && !AlwaysUpdate())) return false;
    // A posed record never calls Fill, so it needs no room for key data.
    fillSize = posed ? 0 : kFillSize;
    sharedFillData = false;
    segmentType = KyScratchPad::SP_FLOAT_CUBIC;
    basisData = nullptr;
    return true;
}

bool KyFloatEvaluator::InitChannelScratchPadData(uint32_t channel,
                                                 KyScratchPad::SegmentHeader* header,
                                                 KyBSplineBasisData*, bool, KyAVObjectPalette*,
                                                 KyPoseBufferHandle handle) const {
    // The segment memory must already be attached to the header; this method writes into it and
    // allocates nothing.
    if (header == nullptr || header->m_pvSegmentData == nullptr || !m_spFloatData ||
        m_spFloatData->GetNumKeys() == 0)
        return false;
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    segment->m_kHead.m_sLOD = header->m_sLOD;
    segment->m_kHead.m_usOutputIndex = OutputIndex(handle);
    if (IsEvalChannelPosed(channel)) {
        // The window spans all times from 0 up, so no time in it asks for a refill.
        header->m_fWindowStart = 0.0f;
        header->m_fWindowEnd = FLT_MAX;
        header->m_pfnFill = nullptr;
        const auto* key = static_cast<const KyFloatKey*>(m_spFloatData->GetKeyArray());
        segment->m_fStartTime = 0.0f;
        segment->m_fInvDeltaTime = 0.0f;
        segment->m_fValue0 = key->m_value;
        segment->m_fOutTangent0 = segment->m_fA0 = segment->m_fB0 = 0.0f;
        return true;
    }
    // Step values jump at the window end, where UpdateChannel still counts the time as inside, so
    // the record carries a flag for that case. Other flags are kept.
    if (m_spFloatData->GetKeyType() == KyAnimationKey::KEY_STEP)
        header->m_ucFlags |= KyScratchPad::kFlagRefillAtWindowEnd;
    if (header->m_pvFillData == nullptr) return false;
    // Resetting the whole fill record first keeps a last key index from earlier use out of the new
    // search.
    auto* fill = static_cast<KyKeyFillData*>(header->m_pvFillData);
    *fill = KyKeyFillData();
    fill->m_uiNumKeys = m_spFloatData->GetNumKeys();
    // Stores the address of the array and does not own it; if the data gets another array, the
    // record has to be initialised again.
    fill->m_pkKeys = m_spFloatData->GetKeyArray();
    fill->m_eType = m_spFloatData->GetKeyType();
    fill->m_ucKeySize = m_spFloatData->GetKeyStride();
    header->m_pfnFill = &KyFloatEvaluator::Fill;
    return true;
}

bool KyFloatEvaluator::Fill(float time, KyScratchPad::SegmentHeader* header) {
    auto* fill = static_cast<KyKeyFillData*>(header->m_pvFillData);
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    float start = 0.0f;
    float end = 0.0f;
    // The search writes the value and coefficients straight into the segment. If it fails, the
    // start time and window keep their old values.
    if (!KyFloatKey::FindCubicSegment(time, static_cast<const KyAnimationKey*>(fill->m_pkKeys),
                                      static_cast<KyAnimationKey::KeyType>(fill->m_eType),
                                      fill->m_uiNumKeys, fill->m_uiLastIndex, fill->m_ucKeySize,
                                      start, end, segment->m_fValue0, segment->m_fOutTangent0,
                                      segment->m_fA0, segment->m_fB0))
        return false;
    segment->m_fStartTime = start;
    segment->m_fInvDeltaTime = KyScratchPad::InverseDuration(start, end);
    // Making the window equal to the segment is what lets UpdateChannel reuse the polynomial until
    // the time leaves it.
    header->m_fWindowStart = start;
    header->m_fWindowEnd = end;
    return true;
}

void KyFloatEvaluator::GuaranteeTimeRange(float start, float end) {
    // Acts on the shared data, so keys added here appear for its other holders too.
    if (m_spFloatData) m_spFloatData->EnsureKeysAtEnds(start, end);
}

KyEvaluator* KyFloatEvaluator::GetSequenceEvaluator(float start, float end) {
    auto* clone = static_cast<KyFloatEvaluator*>(Clone());
    if (clone == nullptr || !m_spFloatData) return clone;
    // Clone shares the data at first; SetData then gives the clone its own range and recomputes
    // its byte, so a range with one key becomes posed. The source keeps its keys.
    clone->SetData(m_spFloatData->CopyRange(start, end));
    return clone;
}

void KyFloatEvaluator::LoadBinary(KyStream& stream) {
    KyKeyBasedEvaluator::LoadBinary(stream);
    stream.ReadLinkID();
}

void KyFloatEvaluator::ResolveLinks(KyStream& stream) {
    KyKeyBasedEvaluator::ResolveLinks(stream);
    // Links resolve in the order LoadBinary read them, the base's first. An object of another type
    // gives null while the channel byte stays as loaded, so users check the data too.
    m_spFloatData = KyDynamicCast<KyFloatData>(stream.ResolveLinkID());
}

bool KyFloatEvaluator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedEvaluator::RegisterForSave(stream)) return false;
    // The data object is registered along with the evaluator because SaveBinary writes only a link
    // to it.
    if (m_spFloatData) m_spFloatData->RegisterForSave(stream);
    return true;
}

void KyFloatEvaluator::SaveBinary(KyStream& stream) {
    KyKeyBasedEvaluator::SaveBinary(stream);
    stream.SaveLinkID(m_spFloatData);
}

bool KyFloatEvaluator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyFloatEvaluator>(other);
    if (evaluator == nullptr) return false;
    // Two evaluators without data are equal, one with and one without are not. Otherwise the key
    // data are compared by IsEqual, so separate copies can match.
    if (!m_spFloatData || !evaluator->m_spFloatData)
        return !m_spFloatData && !evaluator->m_spFloatData;
    return m_spFloatData->IsEqual(evaluator->m_spFloatData);
}

void KyFloatEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyFloatEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("m_spFloatData", m_spFloatData.Get()));
}
