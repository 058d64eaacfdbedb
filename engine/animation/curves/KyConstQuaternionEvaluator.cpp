/*
 * Holds one rotation and serves it on channel 0, directly or through a slerp segment. The
 * constructor sets the channel byte that the read methods test. For the scratch pad,
 * InitChannelScratchPadData places the same quaternion at both ends of the segment, and
 * UpdateChannel returns the first end without interpolating. Saving differs from the other steps
 * in that it may alter the stored quaternion before writing it.
 */
#include "engine/animation/curves/KyConstQuaternionEvaluator.h"

#include <cfloat>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyConstQuaternionEvaluator, KyEvaluator)
KY_IMPLEMENT_CLONING(KyConstQuaternionEvaluator)

namespace {
using Segment = KyScratchPad::RotationSlerpSegment;
constexpr float kNone = -FLT_MAX;
}  // namespace

KyConstQuaternionEvaluator::KyConstQuaternionEvaluator(const tov::Quaternion& value)
    : m_kQuaternionValue(value) {
    // The identity (w=1, x=0, y=0, z=0) is posed; a quaternion is empty when w, x, y and z are all
    // -FLT_MAX.
    m_aiEvalChannelTypes[0] =
        (value.w == kNone && value.x == kNone && value.y == kNone && value.z == kNone)
            ? 0
            : static_cast<uint8_t>(CHANNEL_ROTATION | CHANNEL_POSED_FLAG);
}

void KyConstQuaternionEvaluator::CopyMembers(KyConstQuaternionEvaluator* clone,
                                             KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
    clone->m_kQuaternionValue = m_kQuaternionValue;
}

// Copies the quaternion as stored, with no normalising, so its length is whatever the constructor
// or the stream supplied.
bool KyConstQuaternionEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (!IsEvalChannelPosed(channel)) return false;
    *static_cast<tov::Quaternion*>(value) = m_kQuaternionValue;
    return true;
}

bool KyConstQuaternionEvaluator::UpdateChannel(float, uint32_t channel,
                                               KyScratchPad::SegmentHeader* header,
                                               void* value) const {
    // A null header or an unallocated segment is reported as false, and value is not written.
    if (!IsEvalChannelPosed(channel) || header == nullptr || header->m_pvSegmentData == nullptr)
        return false;
    *static_cast<tov::Quaternion*>(value) =
        static_cast<const Segment*>(header->m_pvSegmentData)->m_akQuat[0];
    return true;
}

bool KyConstQuaternionEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                          KyAVObjectPalette*, uint32_t& fillSize,
                                                          bool& sharedFillData,
                                                          KyScratchPad::SegmentType& segmentType,
                                                          KyBSplineBasisData*& basisData) const {
    // SP_ROTATION_SLERP tells the caller which layout to provide; Init and Update rely on it when
    // they cast to Segment.
    return ConstantScratchPadInfo(channel, forceAlwaysUpdate, KyScratchPad::SP_ROTATION_SLERP, fillSize, sharedFillData,
                                  segmentType, basisData);
}

// Must run before UpdateChannel on the same header, which would otherwise read a segment holding
// no rotation from here.
bool KyConstQuaternionEvaluator::InitChannelScratchPadData(uint32_t,
                                                           KyScratchPad::SegmentHeader* header,
                                                           KyBSplineBasisData*, bool,
                                                           KyAVObjectPalette*,
                                                           KyPoseBufferHandle handle) const {
    if (header == nullptr || header->m_pvSegmentData == nullptr) return false;
    header->m_fWindowStart = 0.0f;
    // No finite time passes this end, so the rotation written below is not outdated by time moving
    // on.
    header->m_fWindowEnd = FLT_MAX;
    header->m_pfnFill = nullptr;
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    *segment = Segment();
    // Comes after the reset of the segment, which overwrites the head along with everything else.
    segment->m_kHead.m_sLOD = header->m_sLOD;
    segment->m_kHead.m_usOutputIndex = OutputIndex(handle);
    segment->m_akQuat[0] = m_kQuaternionValue;
    // With equal ends, a slerp gives the same rotation at any fraction: halfway between q and q is
    // still q. Leaving this end at its default could make a blend drift away.
    segment->m_akQuat[1] = m_kQuaternionValue;
    return true;
}

void KyConstQuaternionEvaluator::LoadBinary(KyStream& stream) {
    KyEvaluator::LoadBinary(stream);
    // The components are stored w first. The order must match SaveBinary, since four plain floats
    // give no hint if they are swapped.
    stream.Read(m_kQuaternionValue.w);
    stream.Read(m_kQuaternionValue.x);
    stream.Read(m_kQuaternionValue.y);
    stream.Read(m_kQuaternionValue.z);
}

// Not a read-only step: after a save, GetValue may return a slightly different quaternion. A
// component of 5e-9 becomes 0 in memory too, so this object agrees with what a later load
// produces.
void KyConstQuaternionEvaluator::SaveBinary(KyStream& stream) {
    KyEvaluator::SaveBinary(stream);
    // Components within 1e-8 of 0 are stored as 0, here as in the file.
    m_kQuaternionValue.Snap();
    stream.Write(m_kQuaternionValue.w);
    stream.Write(m_kQuaternionValue.x);
    stream.Write(m_kQuaternionValue.y);
    stream.Write(m_kQuaternionValue.z);
}

bool KyConstQuaternionEvaluator::IsEqual(const KyObject* other) const {
    if (!KyEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyConstQuaternionEvaluator>(other);
    // Compares component values, not rotations as such, so check what the quaternion == accepts
    // before relying on q and -q matching.
    return evaluator != nullptr && evaluator->m_kQuaternionValue == m_kQuaternionValue;
}

void KyConstQuaternionEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyConstQuaternionEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFormatted(96, "m_kQuaternionValue: (w=%g,x=%g,y=%g,z=%g)",
                                          m_kQuaternionValue.w, m_kQuaternionValue.x,
                                          m_kQuaternionValue.y, m_kQuaternionValue.z));
}
