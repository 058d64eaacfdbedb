/*
 * Evaluates one point3 channel of a controller sequence from the keys of a shared KyPosData. A
 * channel byte derived from the key count steers the work: 0 means nothing to evaluate, and the
 * posed flag marks a single key. GetChannelScratchPadInfo states what memory the channel needs,
 * InitChannelScratchPadData prepares the segment and its fill function there, and UpdateChannel
 * evaluates that segment, refilling it when the time leaves its window. The sampling state lives
 * in the scratch pad rather than in the evaluator, so initialisation has to come before the first
 * update.
 */
#include "engine/animation/curves/KyPoint3Evaluator.h"

#include "engine/animation/curves/KySegmentFills.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyPoint3Evaluator, KyKeyBasedEvaluator)
KY_IMPLEMENT_CLONING(KyPoint3Evaluator)

KyPoint3Evaluator::KyPoint3Evaluator(KyPosData* data) : m_spPoint3Data(data) {
    SetEvalChannelTypes();
}

// The clone points at the same KyPosData, so a change to the keys through one is seen by the
// other. GetSequenceEvaluator replaces the pointer where separate keys are needed.
void KyPoint3Evaluator::CopyMembers(KyPoint3Evaluator* clone, KyCloneContext& context) {
    KyKeyBasedEvaluator::CopyMembers(clone, context);
    clone->m_spPoint3Data = m_spPoint3Data;
}

void KyPoint3Evaluator::SetEvalChannelTypes() {
    // The byte is a snapshot of the key count and has to be derived again after the data changes.
    // No keys give 0, one key gives CHANNEL_POINT3 with the posed flag, and five keys give
    // CHANNEL_POINT3 alone.
    const uint32_t count = m_spPoint3Data ? m_spPoint3Data->GetNumKeys() : 0;
    const bool posed = count == 1;
    m_aiEvalChannelTypes[0] =
        count == 0 ? 0 : static_cast<uint8_t>(CHANNEL_POINT3 | (posed ? CHANNEL_POSED_FLAG : 0));
}

void KyPoint3Evaluator::SetData(KyPosData* data) {
    m_spPoint3Data = data;
    SetEvalChannelTypes();
}

// Reduces keys that hold one value to a single linear key, and drops data that has no keys. Keys
// of a type without a constancy function stay as they are.
void KyPoint3Evaluator::Collapse() {
    if (m_spPoint3Data) {
        const uint32_t count = m_spPoint3Data->GetNumKeys();
        const KyAnimationKey::KeyType type = m_spPoint3Data->GetKeyType();
        KyAnimationKey::IsConstantFunction constant =
            KyAnimationKey::GetIsConstantFunction(KyAnimationKey::CONTENT_POINT3, type);
        if (count == 0) {
            m_spPoint3Data = nullptr;
        } else if (constant != nullptr && constant(m_spPoint3Data->GetKeyArray(), count)) {
            KyAnimationKey* single = KyAnimationKey::GetNewFunction(KyAnimationKey::CONTENT_POINT3,
                                                                    KyAnimationKey::KEY_LINEAR)(1);
            if (single != nullptr) {
                // The new key is filled from the first old one before SetKeys replaces the array
                // that value is read from. The time can be 0 because a lone key holds for the
                // whole range.
                auto* key = static_cast<KyPoint3Key*>(single);
                key->m_time = 0.0f;
                key->m_value =
                    static_cast<const KyPoint3Key*>(m_spPoint3Data->GetKeyArray())->m_value;
                // This changes the shared data itself, so other holders of it see the single key
                // too. If the allocation failed, the old keys remain.
                m_spPoint3Data->SetKeys(single, 1, KyAnimationKey::KEY_LINEAR);
            }
        }
    }
    // Each outcome above ends here: dropped data gives 0, a single key gives a posed channel, and
    // several keys stay animated.
    SetEvalChannelTypes();
}

bool KyPoint3Evaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    // The key count is tested as well as the byte, because the byte is only a stored answer about
    // data that others can hold. On false the output is left untouched.
    if (channel != 0 || !IsEvalChannelPosed(0) || !m_spPoint3Data ||
        m_spPoint3Data->GetNumKeys() == 0)
        return false;
    *static_cast<KyPoint3*>(value) =
        static_cast<const KyPoint3Key*>(m_spPoint3Data->GetKeyArray())->m_value;
    return true;
}

bool KyPoint3Evaluator::UpdateChannel(float time, uint32_t channel,
                                      KyScratchPad::SegmentHeader* header, void* value) const {
    if (channel != 0 || m_aiEvalChannelTypes[0] == 0 || header == nullptr ||
        header->m_pvSegmentData == nullptr)
        return false;
    // Both ends belong to the window: with a window of 1 to 2, times 1 and 2 use the segment as it
    // stands and 2.5 asks for a refill. Without a fill function, a time outside the window answers
    // false.
    if (time < header->m_fWindowStart || time > header->m_fWindowEnd) {
        if (header->m_pfnFill == nullptr || !header->m_pfnFill(time, header)) return false;
    }
    *static_cast<KyPoint3*>(value) = KyEvaluatePoint3Segment(
        time, *static_cast<const KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData));
    return true;
}

bool KyPoint3Evaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                 KyAVObjectPalette*, uint32_t& fillSize,
                                                 bool& sharedFillData,
                                                 KyScratchPad::SegmentType& segmentType,
                                                 KyBSplineBasisData*& basisData) const {
    const uint8_t byte = GetRawEvalChannelType(channel);
    const bool posed = (byte & CHANNEL_POSED_FLAG) != 0;
    // A posed channel normally takes no scratch pad, as GetChannelPosedValue can answer for it. It
    // gets a segment only when updates are forced.
    if (channel != 0 || byte == 0 || (posed && !forceAlwaysUpdate && !AlwaysUpdate())) return false;
    // A posed channel needs no fill data since its segment is written once.
    // InitChannelScratchPadData matches this by finishing the posed case before it looks for fill
    // data.
    fillSize = posed ? 0 : sizeof(KyKeyFillData);
    segmentType = KyScratchPad::SP_POINT3_CUBIC;
    sharedFillData = false;
    basisData = nullptr;
    return true;
}

bool KyPoint3Evaluator::InitChannelScratchPadData(uint32_t channel,
                                                  KyScratchPad::SegmentHeader* header,
                                                  KyBSplineBasisData*, bool, KyAVObjectPalette*,
                                                  KyPoseBufferHandle handle) const {
    if (channel != 0 || header == nullptr || header->m_pvSegmentData == nullptr ||
        !m_spPoint3Data || m_spPoint3Data->GetNumKeys() == 0)
        return false;
    // The head is the start of the segment data, so the LOD and output index are written the same
    // way for posed and animated channels.
    auto* head = static_cast<KyScratchPad::SegmentHead*>(header->m_pvSegmentData);
    head->m_sLOD = header->m_sLOD;
    head->m_usOutputIndex = OutputIndex(handle);
    const KyAnimationKey::KeyType type = m_spPoint3Data->GetKeyType();
    if (IsEvalChannelPosed(0)) {
        // The window runs from 0 to FLT_MAX with no fill function, so UpdateChannel evaluates this
        // one segment for times in that range and never refills it.
        header->m_fWindowStart = 0.0f;
        header->m_fWindowEnd = FLT_MAX;
        header->m_pfnFill = nullptr;
        const auto* key = static_cast<const KyPoint3Key*>(m_spPoint3Data->GetKeyArray());
        auto* segment = static_cast<KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData);
        segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
        segment->m_kValue0 = key->m_value;
        segment->m_kOutTangent0 = segment->m_kA0 = segment->m_kB0 = KyPoint3();
        return true;
    }
    if (type == KyAnimationKey::KEY_STEP) header->m_ucFlags |= KyScratchPad::kFlagRefillAtWindowEnd;
    if (header->m_pvFillData == nullptr) return false;
    // Only the fill data and function are set here; the header's window is left as it was. The
    // segment's values come from KyFillPoint3Cubic once UpdateChannel meets a time outside that
    // window.
    KyInitKeyFill(*static_cast<KyKeyFillData*>(header->m_pvFillData), m_spPoint3Data->GetKeyArray(),
                  m_spPoint3Data->GetNumKeys(), type, m_spPoint3Data->GetKeyStride());
    header->m_pfnFill = &KyFillPoint3Cubic;
    return true;
}

void KyPoint3Evaluator::GuaranteeTimeRange(float start, float end) {
    if (m_spPoint3Data) m_spPoint3Data->EnsureKeysAtEnds(start, end);
}

KyEvaluator* KyPoint3Evaluator::GetSequenceEvaluator(float start, float end) {
    auto* clone = static_cast<KyPoint3Evaluator*>(Clone());
    // The clone starts out sharing this evaluator's data. SetData gives it the copied range and
    // derives its byte again, so a range with one key makes the clone posed while this evaluator
    // stays animated.
    if (clone != nullptr && m_spPoint3Data) clone->SetData(m_spPoint3Data->CopyRange(start, end));
    return clone;
}

void KyPoint3Evaluator::LoadBinary(KyStream& stream) {
    KyKeyBasedEvaluator::LoadBinary(stream);
    stream.ReadLinkID();
}

void KyPoint3Evaluator::ResolveLinks(KyStream& stream) {
    KyKeyBasedEvaluator::ResolveLinks(stream);
    // The base reads and resolves its links first, so this link must keep the same place in
    // LoadBinary, ResolveLinks and SaveBinary. An object of another type leaves the pointer null.
    m_spPoint3Data = KyDynamicCast<KyPosData>(stream.ResolveLinkID());
}

bool KyPoint3Evaluator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedEvaluator::RegisterForSave(stream)) return false;
    if (m_spPoint3Data) m_spPoint3Data->RegisterForSave(stream);
    return true;
}

void KyPoint3Evaluator::SaveBinary(KyStream& stream) {
    KyKeyBasedEvaluator::SaveBinary(stream);
    stream.SaveLinkID(m_spPoint3Data);
}

bool KyPoint3Evaluator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyPoint3Evaluator>(other);
    if (evaluator == nullptr) return false;
    // Two evaluators without data are equal, and one with data never equals one without. Otherwise
    // the data objects are compared by content, so separate copies can match.
    if (!m_spPoint3Data || !evaluator->m_spPoint3Data)
        return !m_spPoint3Data && !evaluator->m_spPoint3Data;
    return m_spPoint3Data->IsEqual(evaluator->m_spPoint3Data);
}

void KyPoint3Evaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyPoint3Evaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("m_spPoint3Data", m_spPoint3Data.Get()));
}
