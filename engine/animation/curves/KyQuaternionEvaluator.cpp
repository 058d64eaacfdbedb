/*
 * Plays one rotation channel into scratch pad records. SetEvalChannelTypes derives a channel byte
 * from the key data, and playback branches on it: zero means nothing to play, posed means one
 * fixed value, otherwise keys are searched over time. GetChannelScratchPadInfo reports the record
 * kind and fill size, InitChannelScratchPadData sets up a header for that same kind, and
 * UpdateChannel then refills and evaluates it. Clones point at the same key data, so a change made
 * through one evaluator shows in the others.
 */
#include "engine/animation/curves/KyQuaternionEvaluator.h"

#include "engine/animation/curves/KyQuaternionInterpolator.h"
#include "engine/animation/curves/KySegmentFills.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyQuaternionEvaluator, KyKeyBasedEvaluator)
KY_IMPLEMENT_CLONING(KyQuaternionEvaluator)

KyQuaternionEvaluator::KyQuaternionEvaluator(KyRotData* data) : m_spQuaternionData(data) {
    SetEvalChannelTypes();
}

void KyQuaternionEvaluator::CopyMembers(KyQuaternionEvaluator* clone, KyCloneContext& context) {
    KyKeyBasedEvaluator::CopyMembers(clone, context);
    clone->m_spQuaternionData = m_spQuaternionData;
}

void KyQuaternionEvaluator::SetEvalChannelTypes() {
    const uint32_t count = m_spQuaternionData ? m_spQuaternionData->GetNumKeys() : 0;
    // A lone Euler record holds a separate key array per axis, so a count of 1 can still vary over
    // time. One linear key gives rotation plus the posed flag, one Euler record gives rotation
    // alone, and no keys give 0.
    const bool posed = count == 1 && m_spQuaternionData->GetKeyType() != KyAnimationKey::KEY_EULER;
    m_aiEvalChannelTypes[0] =
        count == 0 ? 0 : static_cast<uint8_t>(CHANNEL_ROTATION | (posed ? CHANNEL_POSED_FLAG : 0));
}

void KyQuaternionEvaluator::SetData(KyRotData* data) {
    m_spQuaternionData = data;
    SetEvalChannelTypes();
}

// Replaces keys that hold one value with a single linear key at time 0, inside the shared data
// object itself. For example, 30 equal linear keys become 1 and the channel turns posed. Varying
// keys, a type without a constancy test and a failed allocation leave the keys as they were.
void KyQuaternionEvaluator::Collapse() {
    if (m_spQuaternionData) {
        const uint32_t count = m_spQuaternionData->GetNumKeys();
        const KyAnimationKey::KeyType type = m_spQuaternionData->GetKeyType();
        KyAnimationKey::IsConstantFunction constant =
            KyAnimationKey::GetIsConstantFunction(KyAnimationKey::CONTENT_ROTATION, type);
        if (count == 0) {
            m_spQuaternionData = nullptr;
        } else if (constant != nullptr && constant(m_spQuaternionData->GetKeyArray(), count)) {
            KyAnimationKey* single = KyAnimationKey::GetNewFunction(
                KyAnimationKey::CONTENT_ROTATION, KyAnimationKey::KEY_LINEAR)(1);
            if (single != nullptr) {
                auto* key = static_cast<KyRotKey*>(single);
                key->m_time = 0.0f;
                // Taken before SetKeys replaces the array. An Euler record has to be evaluated,
                // and time 0 serves as well as any other because the keys were found constant.
                key->m_quat =
                    type == KyAnimationKey::KEY_EULER
                        ? static_cast<const KyRotKeyEuler*>(m_spQuaternionData->GetKeyArray())
                              ->Evaluate(0.0f)
                        : static_cast<const KyRotKey*>(m_spQuaternionData->GetKeyArray())->m_quat;
                m_spQuaternionData->SetKeys(single, 1, KyAnimationKey::KEY_LINEAR);
            }
        }
    }
    SetEvalChannelTypes();
}

bool KyQuaternionEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (channel != 0 || !IsEvalChannelPosed(0) || !m_spQuaternionData ||
        m_spQuaternionData->GetNumKeys() == 0)
        return false;
    *static_cast<tov::Quaternion*>(value) =
        static_cast<const KyRotKey*>(m_spQuaternionData->GetKeyArray())->m_quat;
    return true;
}

bool KyQuaternionEvaluator::UpdateChannel(float time, uint32_t channel,
                                          KyScratchPad::SegmentHeader* header, void* value) const {
    if (channel != 0 || m_aiEvalChannelTypes[0] == 0 || header == nullptr ||
        header->m_pvSegmentData == nullptr)
        return false;
    // Both window ends count as inside: with a window of 1.0 to 2.0, time 2.0 reuses the record
    // and 2.1 refills it first. A fresh header starts at FLT_MAX and ends at -FLT_MAX, so an
    // ordinary time lies outside and forces the first fill.
    if (time < header->m_fWindowStart || time > header->m_fWindowEnd) {
        if (header->m_pfnFill == nullptr || !header->m_pfnFill(time, header)) return false;
    }
    *static_cast<tov::Quaternion*>(value) = KyEvaluateRotationSegment(time, *header);
    return true;
}

bool KyQuaternionEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                     KyAVObjectPalette*, uint32_t& fillSize,
                                                     bool& sharedFillData,
                                                     KyScratchPad::SegmentType& segmentType,
                                                     KyBSplineBasisData*& basisData) const {
    const uint8_t byte = GetRawEvalChannelType(channel);
    const bool posed = (byte & CHANNEL_POSED_FLAG) != 0;
    // A posed channel normally gets no record, since GetChannelPosedValue can supply its value;
    // the caller or AlwaysUpdate can still ask for one.
    if (channel != 0 || byte == 0 || (posed && !forceAlwaysUpdate && !AlwaysUpdate())) return false;
    fillSize = posed ? 0 : sizeof(KyKeyFillData);
    segmentType = KyScratchPad::SP_ROTATION_SLERP;
    const KyAnimationKey::KeyType type = GetKeyType(0);
    if (!posed && type == KyAnimationKey::KEY_EULER) fillSize = sizeof(KyEulerFillData);
    // Squad needs a record with two extra control quaternions. A single bezier or TCB key is posed
    // and keeps the slerp kind, which is the layout the posed branch of InitChannelScratchPadData
    // writes.
    if (!posed && (type == KyAnimationKey::KEY_BEZIER || type == KyAnimationKey::KEY_TCB))
        segmentType = KyScratchPad::SP_ROTATION_SQUAD;
    sharedFillData = false;
    basisData = nullptr;
    return true;
}

bool KyQuaternionEvaluator::InitChannelScratchPadData(uint32_t channel,
                                                      KyScratchPad::SegmentHeader* header,
                                                      KyBSplineBasisData*, bool, KyAVObjectPalette*,
                                                      KyPoseBufferHandle handle) const {
    if (channel != 0 || header == nullptr || header->m_pvSegmentData == nullptr ||
        !m_spQuaternionData || m_spQuaternionData->GetNumKeys() == 0)
        return false;
    auto* head = static_cast<KyScratchPad::SegmentHead*>(header->m_pvSegmentData);
    head->m_sLOD = header->m_sLOD;
    head->m_usOutputIndex = OutputIndex(handle);
    const KyAnimationKey::KeyType type = m_spQuaternionData->GetKeyType();
    if (IsEvalChannelPosed(0)) {
        header->m_fWindowStart = 0.0f;
        header->m_fWindowEnd = FLT_MAX;
        header->m_pfnFill = nullptr;
        const auto* key = static_cast<const KyRotKey*>(m_spQuaternionData->GetKeyArray());
        auto* segment = static_cast<KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData);
        // A zero inverse duration keeps the blend parameter at 0, and both ends hold the same
        // quaternion, so this record needs no fill function.
        segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
        segment->m_akQuat[0] = segment->m_akQuat[1] = key->m_quat;
        return true;
    }
    // A step key takes over exactly at its time, so the pad must also refill when the time equals
    // the window end.
    if (type == KyAnimationKey::KEY_STEP) header->m_ucFlags |= KyScratchPad::kFlagRefillAtWindowEnd;
    // Tested after the posed branch, because a posed channel asks for 0 fill bytes and does not
    // need fill data.
    if (header->m_pvFillData == nullptr) return false;
    if (type == KyAnimationKey::KEY_EULER) {
        KyInitEulerFill(*static_cast<KyEulerFillData*>(header->m_pvFillData),
                        *static_cast<const KyRotKeyEuler*>(m_spQuaternionData->GetKeyArray()),
                        header->m_sLOD);
        header->m_pfnFill = &KyFillEuler;
        return true;
    }
    KyInitKeyFill(*static_cast<KyKeyFillData*>(header->m_pvFillData),
                  m_spQuaternionData->GetKeyArray(), m_spQuaternionData->GetNumKeys(), type,
                  m_spQuaternionData->GetKeyStride());
    const bool squad = type == KyAnimationKey::KEY_BEZIER || type == KyAnimationKey::KEY_TCB;
    // This type test must match the one in GetChannelScratchPadInfo, or the squad fill would be
    // paired with the smaller slerp record.
    if (squad) header->m_ucFlags |= kKySegmentFlagSquad;
    header->m_pfnFill = squad ? &KyFillRotationSquad : &KyFillRotationSlerp;
    return true;
}

void KyQuaternionEvaluator::GetActiveTimeRange(float& begin, float& end) const {
    KyRotationTimeRange(m_spQuaternionData, begin, end);
}

void KyQuaternionEvaluator::GuaranteeTimeRange(float start, float end) {
    if (m_spQuaternionData) m_spQuaternionData->EnsureKeysAtEnds(start, end);
}

KyEvaluator* KyQuaternionEvaluator::GetSequenceEvaluator(float start, float end) {
    auto* clone = static_cast<KyQuaternionEvaluator*>(Clone());
    // The range copy becomes the clone's own data in place of the shared pointer. Going through
    // SetData matters because the copy may have a different key count, which changes the channel
    // byte.
    if (clone != nullptr && m_spQuaternionData)
        clone->SetData(m_spQuaternionData->CopyRange(start, end));
    return clone;
}

void KyQuaternionEvaluator::LoadBinary(KyStream& stream) {
    KyKeyBasedEvaluator::LoadBinary(stream);
    // Consumes the link that SaveBinary writes after the base part; the data pointer is not set
    // until ResolveLinks.
    stream.ReadLinkID();
}

void KyQuaternionEvaluator::ResolveLinks(KyStream& stream) {
    KyKeyBasedEvaluator::ResolveLinks(stream);
    m_spQuaternionData = KyDynamicCast<KyRotData>(stream.ResolveLinkID());
}

bool KyQuaternionEvaluator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedEvaluator::RegisterForSave(stream)) return false;
    if (m_spQuaternionData) m_spQuaternionData->RegisterForSave(stream);
    return true;
}

void KyQuaternionEvaluator::SaveBinary(KyStream& stream) {
    KyKeyBasedEvaluator::SaveBinary(stream);
    stream.SaveLinkID(m_spQuaternionData);
}

bool KyQuaternionEvaluator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyQuaternionEvaluator>(other);
    if (evaluator == nullptr) return false;
    if (!m_spQuaternionData || !evaluator->m_spQuaternionData)
        return !m_spQuaternionData && !evaluator->m_spQuaternionData;
    return m_spQuaternionData->IsEqual(evaluator->m_spQuaternionData);
}

void KyQuaternionEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyQuaternionEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("m_spQuaternionData", m_spQuaternionData.Get()));
}
