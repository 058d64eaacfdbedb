/*
 * Serves one fixed bool value, kept as a float, through the same channel and scratch pad calls as
 * animated evaluators. The constructor marks the channel as posed, or as absent when the value is
 * -FLT_MAX. InitChannelScratchPadData copies the value into a segment that needs no refill, and
 * UpdateChannel reads it back from there, so initialisation must come first.
 */
#include "engine/animation/curves/KyConstBoolEvaluator.h"

#include <cfloat>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyConstBoolEvaluator, KyEvaluator)
KY_IMPLEMENT_CLONING(KyConstBoolEvaluator)

namespace {
using Segment = KyScratchPad::BoolSegment;
constexpr float kNone = -FLT_MAX;
}  // namespace

KyConstBoolEvaluator::KyConstBoolEvaluator(const float& value) : m_fBoolValue(value) {
    // Type 0 makes the posed checks below fail, so an evaluator without a value reports false
    // instead of handing out -FLT_MAX.
    m_aiEvalChannelTypes[0] =
        (value == kNone) ? 0 : static_cast<uint8_t>(CHANNEL_BOOL | CHANNEL_POSED_FLAG);
}

void KyConstBoolEvaluator::CopyMembers(KyConstBoolEvaluator* clone, KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
    clone->m_fBoolValue = m_fBoolValue;
}

bool KyConstBoolEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    // The value goes out as a float, so the caller's pointer must refer to a float and not to a
    // bool.
    if (!IsEvalChannelPosed(channel)) return false;
    *static_cast<float*>(value) = m_fBoolValue;
    return true;
}

bool KyConstBoolEvaluator::UpdateChannel(float, uint32_t channel,
                                         KyScratchPad::SegmentHeader* header, void* value) const {
    // The time is ignored, and the result comes from the pad segment, not from m_fBoolValue.
    if (!IsEvalChannelPosed(channel) || header == nullptr || header->m_pvSegmentData == nullptr)
        return false;
    *static_cast<float*>(value) = static_cast<const Segment*>(header->m_pvSegmentData)->m_fValue0;
    return true;
}

bool KyConstBoolEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                    KyAVObjectPalette*, uint32_t& fillSize,
                                                    bool& sharedFillData,
                                                    KyScratchPad::SegmentType& segmentType,
                                                    KyBSplineBasisData*& basisData) const {
    return ConstantScratchPadInfo(channel, forceAlwaysUpdate, KyScratchPad::SP_BOOL, fillSize, sharedFillData,
                                  segmentType, basisData);
}

bool KyConstBoolEvaluator::InitChannelScratchPadData(uint32_t, KyScratchPad::SegmentHeader* header,
                                                     KyBSplineBasisData*, bool, KyAVObjectPalette*,
                                                     KyPoseBufferHandle handle) const {
    if (header == nullptr || header->m_pvSegmentData == nullptr) return false;
    // The window covers all times from 0 up, so the missing fill function is not needed.
    header->m_fWindowStart = 0.0f;
    header->m_fWindowEnd = FLT_MAX;
    header->m_pfnFill = nullptr;
    // The segment is reset as a whole first; doing so after the next lines would wipe the head and
    // the value.
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    *segment = Segment();
    segment->m_kHead.m_sLOD = header->m_sLOD;
    segment->m_kHead.m_usOutputIndex = OutputIndex(handle);
    segment->m_fValue0 = m_fBoolValue;
    return true;
}

void KyConstBoolEvaluator::LoadBinary(KyStream& stream) {
    KyEvaluator::LoadBinary(stream);
    stream.Read(m_fBoolValue);
}

void KyConstBoolEvaluator::SaveBinary(KyStream& stream) {
    KyEvaluator::SaveBinary(stream);
    stream.Write(m_fBoolValue);
}

bool KyConstBoolEvaluator::IsEqual(const KyObject* other) const {
    if (!KyEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyConstBoolEvaluator>(other);
    // An exact comparison suits a stored constant, and two evaluators without a value match
    // because both hold -FLT_MAX.
    return evaluator != nullptr && evaluator->m_fBoolValue == m_fBoolValue;
}

void KyConstBoolEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyConstBoolEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFloat("m_fBoolValue", m_fBoolValue));
}
