/*
 * An on/off animation channel read from shared keys and handed out as the float 1 or 0. The
 * channel byte, derived from the key count, decides the path: no keys give no channel, one key
 * gives a fixed pose, more keys give segments. A scratch pad asks for the sizes first, then has
 * its header and segment initialized, and from then on updates read the segment and call the fill
 * function only when the time leaves the window. Whatever replaces the keys has to be followed by
 * a new channel byte.
 */
#include "engine/animation/curves/KyBoolEvaluator.h"

#include "engine/animation/keys/KyBoolKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyBoolEvaluator, KyKeyBasedEvaluator)
KY_IMPLEMENT_CLONING(KyBoolEvaluator)

namespace {
using Segment = KyScratchPad::BoolSegment;
}

KyBoolEvaluator::KyBoolEvaluator(KyBoolData* data) : m_spBoolData(data) {
    SetEvalChannelTypes();
}

void KyBoolEvaluator::CopyMembers(KyBoolEvaluator* clone, KyCloneContext& context) {
    KyKeyBasedEvaluator::CopyMembers(clone, context);
    // The clone refers to the same key data, so a change to those keys shows in both evaluators.
    clone->m_spBoolData = m_spBoolData;
}

void KyBoolEvaluator::SetEvalChannelTypes() {
    // With 0 keys the byte is 0, with 1 key it is CHANNEL_BOOL with the posed flag, and with 5
    // keys CHANNEL_BOOL alone.
    const uint32_t count = m_spBoolData ? m_spBoolData->GetNumKeys() : 0;
    m_aiEvalChannelTypes[0] =
        count == 0 ? 0 : static_cast<uint8_t>(CHANNEL_BOOL | (count == 1 ? CHANNEL_POSED_FLAG : 0));
}

void KyBoolEvaluator::SetData(KyBoolData* data) {
    m_spBoolData = data;
    SetEvalChannelTypes();
}

void KyBoolEvaluator::Collapse() {
    if (m_spBoolData) {
        const uint32_t count = m_spBoolData->GetNumKeys();
        // The test depends on the key type; when there is none for it, the keys stay as they are.
        KyAnimationKey::IsConstantFunction constant = KyAnimationKey::GetIsConstantFunction(
            KyAnimationKey::CONTENT_BOOL, m_spBoolData->GetKeyType());
        if (count == 0) {
            // Lets go of this evaluator's reference only; the data object itself is not changed.
            m_spBoolData = nullptr;
        } else if (constant != nullptr && constant(m_spBoolData->GetKeyArray(), count)) {
            KyAnimationKey* single = KyAnimationKey::GetNewFunction(KyAnimationKey::CONTENT_BOOL,
                                                                    KyAnimationKey::KEY_STEP)(1);
            if (single != nullptr) {
                auto* key = static_cast<KyBoolKey*>(single);
                key->m_time = 0.0f;
                // The old array must be read before SetKeys replaces it. Any key would do, since
                // all have the same value: true at times 0, 1 and 2 becomes a single true key at
                // time 0.
                key->m_bValue =
                    static_cast<const KyBoolKey*>(m_spBoolData->GetKeyArray())->m_bValue;
                m_spBoolData->SetKeys(single, 1, KyAnimationKey::KEY_STEP);
            }
        }
    }
    // Runs on every path, so a collapse to one key marks the channel posed and dropped data clears
    // it.
    SetEvalChannelTypes();
}

bool KyBoolEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (channel != 0 || !IsEvalChannelPosed(0) || !m_spBoolData || m_spBoolData->GetNumKeys() == 0)
        return false;
    // The result is written as a float, so value must point to one even though the key holds a
    // bool.
    const auto* key = static_cast<const KyBoolKey*>(m_spBoolData->GetKeyArray());
    *static_cast<float*>(value) = key->m_bValue ? 1.0f : 0.0f;
    return true;
}

bool KyBoolEvaluator::UpdateChannel(float time, uint32_t channel,
                                    KyScratchPad::SegmentHeader* header, void* value) const {
    if (channel != 0 || m_aiEvalChannelTypes[0] == 0 || header == nullptr) return false;
    // Both ends count as inside: with a window from 1 to 2, times 1 and 2 read the stored segment
    // and 2.1 refills it. A header without a fill function cannot leave its window, and the call
    // then fails with value unwritten.
    if (time < header->m_fWindowStart || time > header->m_fWindowEnd) {
        if (header->m_pfnFill == nullptr || !header->m_pfnFill(time, header)) return false;
    }
    const auto* segment = static_cast<const Segment*>(header->m_pvSegmentData);
    *static_cast<float*>(value) = segment->m_fValue0;
    return true;
}

bool KyBoolEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                               KyAVObjectPalette*, uint32_t& fillSize,
                                               bool& sharedFillData,
                                               KyScratchPad::SegmentType& segmentType,
                                               KyBSplineBasisData*& basisData) const {
    const uint8_t byte = GetRawEvalChannelType(channel);
    const bool posed = (byte & CHANNEL_POSED_FLAG) != 0;
    // A posed channel normally needs no scratch pad space, as its value can be had from
    // GetChannelPosedValue; it gets a segment only when constant updating is asked for.
    if (channel != 0 || byte == 0 || (posed && !forceAlwaysUpdate && !AlwaysUpdate())) return false;
    // A posed channel never refills, so it asks for no fill data. InitChannelScratchPadData relies
    // on this and returns for it before looking at the fill block.
    fillSize = posed ? 0 : FillSize();
    sharedFillData = false;
    segmentType = KyScratchPad::SP_BOOL;
    basisData = nullptr;
    return true;
}

bool KyBoolEvaluator::InitChannelScratchPadData(uint32_t channel,
                                                KyScratchPad::SegmentHeader* header,
                                                KyBSplineBasisData*, bool, KyAVObjectPalette*,
                                                KyPoseBufferHandle handle) const {
    if (header == nullptr || header->m_pvSegmentData == nullptr || !m_spBoolData ||
        m_spBoolData->GetNumKeys() == 0)
        return false;
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    segment->m_kHead.m_sLOD = header->m_sLOD;
    segment->m_kHead.m_usOutputIndex = OutputIndex(handle);
    // One key covers the whole window from 0 to FLT_MAX, so the value is written once and no fill
    // function is set.
    if (IsEvalChannelPosed(channel)) {
        header->m_fWindowStart = 0.0f;
        header->m_fWindowEnd = FLT_MAX;
        header->m_pfnFill = nullptr;
        const auto* key = static_cast<const KyBoolKey*>(m_spBoolData->GetKeyArray());
        segment->m_fValue0 = key->m_bValue ? 1.0f : 0.0f;
        return true;
    }
    // A step value changes exactly at the next key, so the end of the window already belongs to
    // the following segment.
    if (m_spBoolData->GetKeyType() == KyAnimationKey::KEY_STEP)
        header->m_ucFlags |= KyScratchPad::kFlagRefillAtWindowEnd;
    if (header->m_pvFillData == nullptr) return false;
    // The block is reset to defaults first, so the search index kept in it does not carry over
    // from earlier use. It then holds the raw key pointer and count of this moment; replacing the
    // keys later does not update it.
    auto* fill = static_cast<KyKeyFillData*>(header->m_pvFillData);
    *fill = KyKeyFillData();
    fill->m_uiNumKeys = m_spBoolData->GetNumKeys();
    fill->m_pkKeys = m_spBoolData->GetKeyArray();
    fill->m_eType = m_spBoolData->GetKeyType();
    fill->m_ucKeySize = m_spBoolData->GetKeyStride();
    // Called once the key fields are set, so an override can read them. An override that needs a
    // larger block must also override FillSize, and FillFunctionOf if its fill differs.
    InitTimeline(header->m_pvFillData);
    header->m_pfnFill = FillFunctionOf();
    return true;
}

bool KyBoolEvaluator::Fill(float time, KyScratchPad::SegmentHeader* header) {
    auto* fill = static_cast<KyKeyFillData*>(header->m_pvFillData);
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    float start = 0.0f;
    float end = 0.0f;
    // A bool segment is constant, so the higher coefficients are received and discarded.
    float b, c, d;
    if (!KyBoolKey::FindCubicSegment(time, static_cast<const KyAnimationKey*>(fill->m_pkKeys),
                                     static_cast<KyAnimationKey::KeyType>(fill->m_eType),
                                     fill->m_uiNumKeys, fill->m_uiLastIndex, fill->m_ucKeySize,
                                     start, end, segment->m_fValue0, b, c, d))
        return false;
    // The window is moved only after a successful search; on failure the header keeps its old one.
    header->m_fWindowStart = start;
    header->m_fWindowEnd = end;
    return true;
}

void KyBoolEvaluator::GuaranteeTimeRange(float start, float end) {
    if (m_spBoolData) m_spBoolData->EnsureKeysAtEnds(start, end);
}

KyEvaluator* KyBoolEvaluator::GetSequenceEvaluator(float start, float end) {
    auto* clone = static_cast<KyBoolEvaluator*>(Clone());
    if (clone == nullptr || !m_spBoolData) return clone;
    // The clone starts out sharing this evaluator's keys. Giving it a copy of the range leaves the
    // original keys alone, and SetData recomputes the byte because the range may hold fewer keys.
    clone->SetData(m_spBoolData->CopyRange(start, end));
    return clone;
}

void KyBoolEvaluator::LoadBinary(KyStream& stream) {
    KyKeyBasedEvaluator::LoadBinary(stream);
    // Only the link is read here; the pointer is set in ResolveLinks, which must take its links in
    // the same order, base first.
    stream.ReadLinkID();
}

void KyBoolEvaluator::ResolveLinks(KyStream& stream) {
    KyKeyBasedEvaluator::ResolveLinks(stream);
    // A linked object of another type casts to null and leaves the evaluator without data.
    m_spBoolData = KyDynamicCast<KyBoolData>(stream.ResolveLinkID());
}

bool KyBoolEvaluator::RegisterForSave(KyStream& stream) {
    // When the base declines, the data is not registered from here either.
    if (!KyKeyBasedEvaluator::RegisterForSave(stream)) return false;
    if (m_spBoolData) m_spBoolData->RegisterForSave(stream);
    return true;
}

void KyBoolEvaluator::SaveBinary(KyStream& stream) {
    KyKeyBasedEvaluator::SaveBinary(stream);
    stream.SaveLinkID(m_spBoolData);
}

bool KyBoolEvaluator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyBoolEvaluator>(other);
    if (evaluator == nullptr) return false;
    // Two evaluators without data are equal; one with and one without are not. Past this line both
    // pointers are set, and the comparison goes by key contents rather than by address.
    if (!m_spBoolData || !evaluator->m_spBoolData) return !m_spBoolData && !evaluator->m_spBoolData;
    return m_spBoolData->IsEqual(evaluator->m_spBoolData);
}

void KyBoolEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBoolEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("m_spBoolData", m_spBoolData.Get()));
}
