/*
 * Serves position, rotation and scale to a scratch pad, each channel being keyed, posed or absent.
 * That state lives in the channel bytes, derived from the key counts and the pose value, so it
 * must be derived again whenever keys or pose change. GetChannelScratchPadInfo gives the record
 * type and fill size, InitChannelScratchPadData then writes a constant record for a posed channel
 * or installs a fill routine for a keyed one, and UpdateChannel refills when the time leaves the
 * window and evaluates the record. Key lookup, collapsing and time ranges go through the
 * kytransform helpers.
 */
#include "engine/animation/curves/KyTransformEvaluator.h"

#include "engine/animation/curves/KyFloatEvaluator.h"
#include "engine/animation/curves/KySegmentFills.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyTransformEvaluator, KyKeyBasedEvaluator)
KY_IMPLEMENT_CLONING(KyTransformEvaluator)

KyTransformEvaluator::KyTransformEvaluator() {
    m_aiEvalChannelTypes[EVALFLAGINDEX] = EVAL_FLAG_TRANSFORM;
}

KyTransformEvaluator::KyTransformEvaluator(KyTransformData* data) : m_spData(data) {
    m_aiEvalChannelTypes[EVALFLAGINDEX] = EVAL_FLAG_TRANSFORM;
    // The data is already stored by the initialiser list, and the key counts read it. Virtual
    // calls made here resolve to this class, even while a derived object is being built.
    SetEvalChannelTypes();
}

KyTransformEvaluator::KyTransformEvaluator(const KyQuatTransform& poseValue, KyTransformData* data)
    : m_kTransformValue(poseValue), m_spData(data) {
    m_aiEvalChannelTypes[EVALFLAGINDEX] = EVAL_FLAG_TRANSFORM;
    SetEvalChannelTypes();
}

// The clone points at the same key data, so changing keys through one evaluator changes what the
// other reads. GetSequenceEvaluator gives its clone a separate copy of the keys for that reason.
void KyTransformEvaluator::CopyMembers(KyTransformEvaluator* clone, KyCloneContext& context) {
    KyKeyBasedEvaluator::CopyMembers(clone, context);
    clone->m_kTransformValue = m_kTransformValue;
    clone->m_spData = m_spData;
}

// Keys win over a pose: the pose part is looked at only when the channel has no keys. The base
// types stand in channel order, so rotation with just a valid pose becomes 5 | 0x40 = 0x45. A byte
// of 0 makes UpdateChannel and GetChannelScratchPadInfo refuse the channel.
void KyTransformEvaluator::SetEvalChannelTypes() {
    static constexpr uint8_t kBase[3] = {CHANNEL_POINT3, CHANNEL_ROTATION, CHANNEL_FLOAT};
    for (uint16_t channel = 0; channel < 3; ++channel) {
        if (GetKeyCount(channel) > 0)
            m_aiEvalChannelTypes[channel] = kBase[channel];
        else if (kytransform::PartValid(m_kTransformValue, channel))
            m_aiEvalChannelTypes[channel] =
                static_cast<uint8_t>(kBase[channel] | CHANNEL_POSED_FLAG);
        else
            m_aiEvalChannelTypes[channel] = 0;
    }
}

// A channel whose keys are all alike turns from keyed to posed and the data may be dropped
// altogether, so the bytes have to be derived again afterwards.
void KyTransformEvaluator::Collapse() {
    kytransform::Collapse(m_spData, m_kTransformValue);
    SetEvalChannelTypes();
}

// The value pointer must match the channel: a float for scale, a KyPoint3 for position, a
// quaternion for rotation. Keyed and absent channels answer false and leave the value untouched.
bool KyTransformEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (!IsEvalChannelPosed(channel)) return false;
    if (channel == SCALE)
        *static_cast<float*>(value) = m_kTransformValue.m_fScale;
    else if (channel == POSITION)
        *static_cast<KyPoint3*>(value) = m_kTransformValue.m_kTranslate;
    else
        *static_cast<tov::Quaternion*>(value) = m_kTransformValue.m_kRotate;
    return true;
}

// The search state and the current segment live in the caller's header, not in the evaluator, so
// this can be const and one evaluator can serve several headers. The value is written only on
// success and must have the channel's own type.
bool KyTransformEvaluator::UpdateChannel(float time, uint32_t channel,
                                         KyScratchPad::SegmentHeader* header, void* value) const {
    if (GetRawEvalChannelType(channel) == 0 || header == nullptr ||
        header->m_pvSegmentData == nullptr)
        return false;
    // Both ends of the window are inside it, so a time exactly on a boundary keeps the present
    // record. Outside the window a header without a fill routine, as posed channels have, answers
    // false.
    if (time < header->m_fWindowStart || time > header->m_fWindowEnd) {
        if (header->m_pfnFill == nullptr || !header->m_pfnFill(time, header)) return false;
    }
    if (channel == POSITION) {
        *static_cast<KyPoint3*>(value) = KyEvaluatePoint3Segment(
            time, *static_cast<const KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData));
    } else if (channel == ROTATION) {
        *static_cast<tov::Quaternion*>(value) = KyEvaluateRotationSegment(time, *header);
    } else {
        *static_cast<float*>(value) = KyEvaluateFloatSegment(
            time, *static_cast<const KyScratchPad::FloatCubicSegment*>(header->m_pvSegmentData));
    }
    return true;
}

// Settles what storage a channel needs before InitChannelScratchPadData runs. When it answers
// false the output arguments are not written.
bool KyTransformEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                    KyAVObjectPalette*, uint32_t& fillSize,
                                                    bool& sharedFillData,
                                                    KyScratchPad::SegmentType& segmentType,
                                                    KyBSplineBasisData*& basisData) const {
    const uint8_t byte = GetRawEvalChannelType(channel);
    const bool posed = (byte & CHANNEL_POSED_FLAG) != 0;
    // A pose does not change with time, so a posed channel gets a record only when constant
    // updating is asked for, by the argument or by the evaluator itself.
    if (byte == 0 || (posed && !forceAlwaysUpdate && !AlwaysUpdate())) return false;
    fillSize = posed ? 0 : sizeof(KyKeyFillData);
    if (channel == POSITION) {
        segmentType = KyScratchPad::SP_POINT3_CUBIC;
    } else if (channel == ROTATION) {
        // Slerp is the default and also holds posed and Euler rotations, whose two end quaternions
        // are equal. Euler keys need more fill data, for three curves and their windows. Bezier
        // and TCB keys need the squad record because it also has room for the two control
        // quaternions.
        segmentType = KyScratchPad::SP_ROTATION_SLERP;
        const KyAnimationKey::KeyType type = GetKeyType(ROTATION);
        if (!posed && type == KyAnimationKey::KEY_EULER) fillSize = sizeof(KyEulerFillData);
        if (!posed && (type == KyAnimationKey::KEY_BEZIER || type == KyAnimationKey::KEY_TCB))
            segmentType = KyScratchPad::SP_ROTATION_SQUAD;
    } else {
        segmentType = KyScratchPad::SP_FLOAT_CUBIC;
    }
    sharedFillData = false;
    basisData = nullptr;
    return true;
}

// Expects storage of the sizes and type that GetChannelScratchPadInfo gave for the same channel.
// Afterwards the record is either complete, for a pose, or waiting for its first fill, for keys.
bool KyTransformEvaluator::InitChannelScratchPadData(uint32_t channel,
                                                     KyScratchPad::SegmentHeader* header,
                                                     KyBSplineBasisData*, bool, KyAVObjectPalette*,
                                                     KyPoseBufferHandle handle) const {
    if (header == nullptr || header->m_pvSegmentData == nullptr || channel > SCALE) return false;
    // The records used here begin with the same head, so level of detail and output index can be
    // set before the record type is known.
    auto* head = static_cast<KyScratchPad::SegmentHead*>(header->m_pvSegmentData);
    head->m_sLOD = header->m_sLOD;
    head->m_usOutputIndex = OutputIndex(handle);
    const bool posed = IsEvalChannelPosed(channel);
    const auto keyChannel = static_cast<uint16_t>(channel);
    const KyAnimationKey::KeyType type = GetKeyType(keyChannel);
    // A step value changes abruptly at the end of its segment, where the inclusive window would
    // still hold the old one; the flag marks such channels. It is added with an or, so flags
    // already in the header survive.
    if (!posed && type == KyAnimationKey::KEY_STEP)
        header->m_ucFlags |= KyScratchPad::kFlagRefillAtWindowEnd;
    if (posed) {
        // The record below is constant, so one window from 0 up to FLT_MAX covers it and no fill
        // routine is needed.
        header->m_fWindowStart = 0.0f;
        header->m_fWindowEnd = FLT_MAX;
        header->m_pfnFill = nullptr;
        if (channel == POSITION) {
            auto* segment = static_cast<KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData);
            segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
            segment->m_kValue0 = m_kTransformValue.m_kTranslate;
            // The higher coefficients are cleared as well as the inverse duration, so the cubic is
            // the pose value and nothing else.
            segment->m_kOutTangent0 = segment->m_kA0 = segment->m_kB0 = KyPoint3();
        } else if (channel == ROTATION) {
            auto* segment =
                static_cast<KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData);
            segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
            // Equal ends make the evaluation return the pose rotation itself, bit for bit.
            segment->m_akQuat[0] = segment->m_akQuat[1] = m_kTransformValue.m_kRotate;
        } else {
            auto* segment = static_cast<KyScratchPad::FloatCubicSegment*>(header->m_pvSegmentData);
            segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
            segment->m_fValue0 = m_kTransformValue.m_fScale;
            segment->m_fOutTangent0 = segment->m_fA0 = segment->m_fB0 = 0.0f;
        }
        return true;
    }
    // Absent channels end here too: they are not posed and have no keys.
    if (header->m_pvFillData == nullptr || GetKeyCount(keyChannel) == 0) return false;
    // For Euler keys the key array is a single KyRotKeyEuler that holds a separate float curve per
    // axis, so the general key fill below cannot describe it.
    if (channel == ROTATION && type == KyAnimationKey::KEY_EULER) {
        KyInitEulerFill(*static_cast<KyEulerFillData*>(header->m_pvFillData),
                        *static_cast<const KyRotKeyEuler*>(GetKeyArray(ROTATION)), header->m_sLOD);
        header->m_pfnFill = &KyFillEuler;
        return true;
    }
    // Keyed channels leave the header's window alone. It must arrive as one that excludes the
    // first time asked for, or UpdateChannel would evaluate a record that no fill has written yet.
    KyInitKeyFill(*static_cast<KyKeyFillData*>(header->m_pvFillData), GetKeyArray(keyChannel),
                  GetKeyCount(keyChannel), type, GetKeyStride(keyChannel));
    if (channel == POSITION) {
        header->m_pfnFill = &KyFillPoint3Cubic;
    } else if (channel == ROTATION) {
        // This test must stay the same as the one in GetChannelScratchPadInfo: it picks the
        // routine that writes a squad record and the flag that makes evaluation read one, both
        // relying on the larger record.
        const bool squad = type == KyAnimationKey::KEY_BEZIER || type == KyAnimationKey::KEY_TCB;
        if (squad) header->m_ucFlags |= kKySegmentFlagSquad;
        header->m_pfnFill = squad ? &KyFillRotationSquad : &KyFillRotationSlerp;
    } else {
        header->m_pfnFill = &KyFloatEvaluator::Fill;
    }
    return true;
}

void KyTransformEvaluator::GetActiveTimeRange(float& begin, float& end) const {
    kytransform::TimeRange(m_spData, begin, end);
}

// The keys are changed inside the data, so others holding the same data see the added ends too.
void KyTransformEvaluator::GuaranteeTimeRange(float start, float end) {
    if (m_spData) m_spData->EnsureKeysAtEnds(start, end);
}

// The clone starts out on the shared data. Replacing it with the copied range gives the clone its
// own keys, and SetTransformData derives its channel bytes from them.
KyEvaluator* KyTransformEvaluator::GetSequenceEvaluator(float start, float end) {
    auto* clone = static_cast<KyTransformEvaluator*>(Clone());
    if (clone != nullptr && m_spData) clone->SetTransformData(m_spData->CopyRange(start, end));
    return clone;
}

// The locals need no initial values because the helper sets all three before it does anything
// else. Without data, or for a channel beyond scale, the count is 0. The other key getters work
// the same way.
uint32_t KyTransformEvaluator::GetKeyCount(uint16_t channel) const {
    uint32_t count;
    KyAnimationKey::KeyType type;
    uint8_t stride;
    kytransform::Channel(m_spData, channel, count, type, stride);
    return count;
}

KyAnimationKey::KeyType KyTransformEvaluator::GetKeyType(uint16_t channel) const {
    uint32_t count;
    KyAnimationKey::KeyType type;
    uint8_t stride;
    kytransform::Channel(m_spData, channel, count, type, stride);
    return type;
}

KyAnimationKey::KeyContent KyTransformEvaluator::GetKeyContent(uint16_t channel) const {
    return kytransform::ContentOf(channel);
}

KyAnimationKey* KyTransformEvaluator::GetKeyArray(uint16_t channel) const {
    uint32_t count;
    KyAnimationKey::KeyType type;
    uint8_t stride;
    return kytransform::Channel(m_spData, channel, count, type, stride);
}

uint8_t KyTransformEvaluator::GetKeyStride(uint16_t channel) const {
    uint32_t count;
    KyAnimationKey::KeyType type;
    uint8_t stride;
    kytransform::Channel(m_spData, channel, count, type, stride);
    return stride;
}

void KyTransformEvaluator::SetTransformData(KyTransformData* data) {
    m_spData = data;
    SetEvalChannelTypes();
}

// Acts on the data in place, so holders of the same data share the change. If new data cannot be
// allocated the keys are not stored and the channel stays unkeyed. Clearing keeps the data object,
// and a valid pose part then takes over: a cleared position goes from 4 to 0x44.
void KyTransformEvaluator::SetKeys(uint16_t channel, KyAnimationKey* keys, uint32_t count,
                                   KyAnimationKey::KeyType type) {
    if (count != 0) {
        if (!m_spData) m_spData = new (std::nothrow) KyTransformData();
        if (m_spData) {
            if (channel == POSITION)
                m_spData->SetPosKeys(keys, count, type);
            else if (channel == ROTATION)
                m_spData->SetRotKeys(keys, count, type);
            else
                m_spData->SetScaleKeys(keys, count, type);
        }
    } else if (m_spData) {
        kytransform::ClearChannel(*m_spData, channel);
    }
    SetEvalChannelTypes();
}

void KyTransformEvaluator::SetPosKeys(KyAnimationKey* keys, uint32_t count,
                                      KyAnimationKey::KeyType type) {
    SetKeys(POSITION, keys, count, type);
}
void KyTransformEvaluator::SetRotKeys(KyAnimationKey* keys, uint32_t count,
                                      KyAnimationKey::KeyType type) {
    SetKeys(ROTATION, keys, count, type);
}
void KyTransformEvaluator::SetScaleKeys(KyAnimationKey* keys, uint32_t count,
                                        KyAnimationKey::KeyType type) {
    SetKeys(SCALE, keys, count, type);
}

// Reads in the order SaveBinary writes: base, pose, link. Only the link is read here; the data
// pointer is set in ResolveLinks, once the objects can be looked up.
void KyTransformEvaluator::LoadBinary(KyStream& stream) {
    KyKeyBasedEvaluator::LoadBinary(stream);
    m_kTransformValue.LoadBinary(stream);
    stream.ReadLinkID();
}

void KyTransformEvaluator::ResolveLinks(KyStream& stream) {
    KyKeyBasedEvaluator::ResolveLinks(stream);
    // The cast gives null when the linked object is of another type, which leaves the evaluator
    // with its pose alone.
    m_spData = KyDynamicCast<KyTransformData>(stream.ResolveLinkID());
}

bool KyTransformEvaluator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedEvaluator::RegisterForSave(stream)) return false;
    if (m_spData) m_spData->RegisterForSave(stream);
    return true;
}

void KyTransformEvaluator::SaveBinary(KyStream& stream) {
    KyKeyBasedEvaluator::SaveBinary(stream);
    m_kTransformValue.SaveBinary(stream);
    stream.SaveLinkID(m_spData);
}

// Key data is compared by content, so two evaluators with separate but equal data are equal. Both
// lacking data counts as equal, one lacking it does not.
bool KyTransformEvaluator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyTransformEvaluator>(other);
    if (evaluator == nullptr || !(evaluator->m_kTransformValue == m_kTransformValue)) return false;
    if (!m_spData || !evaluator->m_spData) return !m_spData && !evaluator->m_spData;
    return m_spData->IsEqual(evaluator->m_spData);
}

void KyTransformEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTransformEvaluator::ms_RTTI.GetName()));
    m_kTransformValue.GetDebugStrings(strings);
    if (m_spData) m_spData->GetDebugStrings(strings);
}
