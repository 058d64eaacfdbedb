/*
 * Evaluates a colour channel from shared keys by way of linear segments in a scratch pad. The
 * channel type byte, derived from the key count, steers the rest: no keys disable the channel, one
 * key makes it posed, and more make it animated. GetChannelScratchPadInfo states the space needed,
 * InitChannelScratchPadData prepares the header, and UpdateChannel then blends inside the current
 * time window, calling Fill when the time leaves it. Changing the data pointer goes through
 * SetData so that the type byte follows.
 */
#include "engine/animation/curves/KyColorEvaluator.h"

#include "engine/animation/keys/KyColorKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyColorEvaluator, KyKeyBasedEvaluator)
KY_IMPLEMENT_CLONING(KyColorEvaluator)

namespace {
using Segment = KyScratchPad::ColorLinearSegment;
}

KyColorEvaluator::KyColorEvaluator(KyColorData* data) : m_spColorData(data) {
    SetEvalChannelTypes();
}

void KyColorEvaluator::CopyMembers(KyColorEvaluator* clone, KyCloneContext& context) {
    KyKeyBasedEvaluator::CopyMembers(clone, context);
    clone->m_spColorData = m_spColorData;
}

// Has to run again when the data or its key count changes. Example: 0 keys give 0, 1 key gives
// CHANNEL_COLOR with the posed flag, 5 keys give CHANNEL_COLOR alone.
void KyColorEvaluator::SetEvalChannelTypes() {
    const uint32_t count = m_spColorData ? m_spColorData->GetNumKeys() : 0;
    m_aiEvalChannelTypes[0] =
        count == 0 ? 0
                   : static_cast<uint8_t>(CHANNEL_COLOR | (count == 1 ? CHANNEL_POSED_FLAG : 0));
}

void KyColorEvaluator::SetData(KyColorData* data) {
    m_spColorData = data;
    SetEvalChannelTypes();
}

// Reduces constant keys to a single linear key at time 0, which turns the channel into a posed
// one. Unlike the colour interpolator, this class has no pose field, so the constant must stay in
// the data as a key.
void KyColorEvaluator::Collapse() {
    if (m_spColorData) {
        const uint32_t count = m_spColorData->GetNumKeys();
        KyAnimationKey::IsConstantFunction constant = KyAnimationKey::GetIsConstantFunction(
            KyAnimationKey::CONTENT_COLOR, m_spColorData->GetKeyType());
        if (count == 0) {
            m_spColorData = nullptr;
        } else if (constant != nullptr && constant(m_spColorData->GetKeyArray(), count)) {
            KyAnimationKey* single = KyAnimationKey::GetNewFunction(KyAnimationKey::CONTENT_COLOR,
                                                                    KyAnimationKey::KEY_LINEAR)(1);
            // If no key could be allocated, the old keys stay and still give the same colour.
            if (single != nullptr) {
                auto* key = static_cast<KyColorKey*>(single);
                key->m_time = 0.0f;
                // Read from the old array before SetKeys puts the new one in its place.
                key->m_color =
                    static_cast<const KyColorKey*>(m_spColorData->GetKeyArray())->m_color;
                // This changes the data object itself, so others that hold the same object see the
                // single key too.
                m_spColorData->SetKeys(single, 1, KyAnimationKey::KEY_LINEAR);
            }
        }
    }
    SetEvalChannelTypes();
}

// Answers for a posed channel 0 alone; value must point to a KyColorA, and it is left untouched
// when the result is false.
bool KyColorEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (channel != 0 || !IsEvalChannelPosed(0) || !m_spColorData ||
        m_spColorData->GetNumKeys() == 0)
        return false;
    const auto* key = static_cast<const KyColorKey*>(m_spColorData->GetKeyArray());
    *static_cast<KyColorA*>(value) = key->m_color;
    return true;
}

bool KyColorEvaluator::UpdateChannel(float time, uint32_t channel,
                                     KyScratchPad::SegmentHeader* header, void* value) const {
    if (channel != 0 || m_aiEvalChannelTypes[0] == 0 || header == nullptr) return false;
    // Both window ends count as inside, so a time equal to either reuses the segment without a
    // search.
    if (time < header->m_fWindowStart || time > header->m_fWindowEnd) {
        // A posed segment has no fill function, so a time before its window, which starts at 0,
        // yields false.
        if (header->m_pfnFill == nullptr || !header->m_pfnFill(time, header)) return false;
    }
    const auto* segment = static_cast<const Segment*>(header->m_pvSegmentData);
    // Turns the time into a fraction of the segment. Example: start 2, inverse duration 0.5 and
    // time 3 give u = 0.5, so a red base of 0.2 with a delta of 0.4 becomes 0.4. A posed segment
    // has inverse 0, so u stays 0 and the base colour comes out.
    const float u = (time - segment->m_fStartTime) * segment->m_fInvDeltaTime;
    const KyColorA& base = segment->m_kValue0;
    const KyColorA& delta = segment->m_kOutTangent;
    *static_cast<KyColorA*>(value) = {base.r + u * delta.r, base.g + u * delta.g,
                                      base.b + u * delta.b, base.a + u * delta.a};
    return true;
}

bool KyColorEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                KyAVObjectPalette*, uint32_t& fillSize,
                                                bool& sharedFillData,
                                                KyScratchPad::SegmentType& segmentType,
                                                KyBSplineBasisData*& basisData) const {
    const uint8_t byte = GetRawEvalChannelType(channel);
    const bool posed = (byte & CHANNEL_POSED_FLAG) != 0;
    // A posed colour does not change, so it gets no pad space unless updates are forced by the
    // caller or by the evaluator.
    if (channel != 0 || byte == 0 || (posed && !forceAlwaysUpdate && !AlwaysUpdate())) return false;
    // A posed segment is written once at initialisation and needs no search state.
    fillSize = posed ? 0 : kFillSize;
    sharedFillData = false;
    segmentType = KyScratchPad::SP_COLOR_LINEAR;
    basisData = nullptr;
    return true;
}

bool KyColorEvaluator::InitChannelScratchPadData(uint32_t channel,
                                                 KyScratchPad::SegmentHeader* header,
                                                 KyBSplineBasisData*, bool, KyAVObjectPalette*,
                                                 KyPoseBufferHandle handle) const {
    if (header == nullptr || header->m_pvSegmentData == nullptr || !m_spColorData ||
        m_spColorData->GetNumKeys() == 0)
        return false;
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    segment->m_kHead.m_sLOD = header->m_sLOD;
    segment->m_kHead.m_usOutputIndex = OutputIndex(handle);
    if (IsEvalChannelPosed(channel)) {
        // The open-ended window and the null fill function belong together: no time from 0 on asks
        // for a refill.
        header->m_fWindowStart = 0.0f;
        header->m_fWindowEnd = FLT_MAX;
        header->m_pfnFill = nullptr;
        const auto* key = static_cast<const KyColorKey*>(m_spColorData->GetKeyArray());
        segment->m_fStartTime = 0.0f;
        segment->m_fInvDeltaTime = 0.0f;
        segment->m_kValue0 = key->m_color;
        segment->m_kOutTangent = KyColorA();
        return true;
    }
    // A stepped colour jumps at the next key, so the end time of a segment already belongs to the
    // one after it.
    if (m_spColorData->GetKeyType() == KyAnimationKey::KEY_STEP)
        header->m_ucFlags |= KyScratchPad::kFlagRefillAtWindowEnd;
    // Checked after the posed case, which asked for a fill size of 0 and has returned by now.
    if (header->m_pvFillData == nullptr) return false;
    auto* fill = static_cast<KyKeyFillData*>(header->m_pvFillData);
    *fill = KyKeyFillData();
    fill->m_uiNumKeys = m_spColorData->GetNumKeys();
    // The pad holds a plain pointer and a copied count, with no reference to the data, so it must
    // be initialised again after the keys are replaced.
    fill->m_pkKeys = m_spColorData->GetKeyArray();
    fill->m_eType = m_spColorData->GetKeyType();
    fill->m_ucKeySize = m_spColorData->GetKeyStride();
    header->m_pfnFill = &KyColorEvaluator::Fill;
    return true;
}

// Finds the segment around the time and writes its start colour and linear term straight into the
// pad. The two higher terms are received but dropped, as the segment type is linear.
bool KyColorEvaluator::Fill(float time, KyScratchPad::SegmentHeader* header) {
    auto* fill = static_cast<KyKeyFillData*>(header->m_pvFillData);
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    float start = 0.0f;
    float end = 0.0f;
    KyColorA unusedC;
    KyColorA unusedD;
    if (!KyColorKey::FindCubicSegment(time, static_cast<const KyAnimationKey*>(fill->m_pkKeys),
                                      static_cast<KyAnimationKey::KeyType>(fill->m_eType),
                                      fill->m_uiNumKeys, fill->m_uiLastIndex, fill->m_ucKeySize,
                                      start, end, segment->m_kValue0, segment->m_kOutTangent,
                                      unusedC, unusedD))
        return false;
    // The search uses absolute key times while the tangent applies to a 0 to 1 fraction, so the
    // start and the inverse duration are kept for UpdateChannel. On a failed search the window
    // above stays as it was.
    segment->m_fStartTime = start;
    segment->m_fInvDeltaTime = KyScratchPad::InverseDuration(start, end);
    header->m_fWindowStart = start;
    header->m_fWindowEnd = end;
    return true;
}

void KyColorEvaluator::GuaranteeTimeRange(float start, float end) {
    if (m_spColorData) m_spColorData->EnsureKeysAtEnds(start, end);
}

KyEvaluator* KyColorEvaluator::GetSequenceEvaluator(float start, float end) {
    auto* clone = static_cast<KyColorEvaluator*>(Clone());
    if (clone == nullptr || !m_spColorData) return clone;
    // SetData and not a plain assignment, because the cut range can hold a different number of
    // keys and so need another channel type.
    clone->SetData(m_spColorData->CopyRange(start, end));
    return clone;
}

void KyColorEvaluator::LoadBinary(KyStream& stream) {
    KyKeyBasedEvaluator::LoadBinary(stream);
    // The link is read here in the order SaveBinary wrote it and becomes a pointer in
    // ResolveLinks.
    stream.ReadLinkID();
}

void KyColorEvaluator::ResolveLinks(KyStream& stream) {
    KyKeyBasedEvaluator::ResolveLinks(stream);
    m_spColorData = KyDynamicCast<KyColorData>(stream.ResolveLinkID());
}

bool KyColorEvaluator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedEvaluator::RegisterForSave(stream)) return false;
    // The keys are saved by the data object; this evaluator writes a link to it.
    if (m_spColorData) m_spColorData->RegisterForSave(stream);
    return true;
}

void KyColorEvaluator::SaveBinary(KyStream& stream) {
    KyKeyBasedEvaluator::SaveBinary(stream);
    stream.SaveLinkID(m_spColorData);
}

bool KyColorEvaluator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyColorEvaluator>(other);
    if (evaluator == nullptr) return false;
    // Equal when neither has data, unequal when one lacks it; otherwise the data objects decide.
    if (!m_spColorData || !evaluator->m_spColorData)
        return !m_spColorData && !evaluator->m_spColorData;
    return m_spColorData->IsEqual(evaluator->m_spColorData);
}

void KyColorEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyColorEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("m_spColorData", m_spColorData.Get()));
}
