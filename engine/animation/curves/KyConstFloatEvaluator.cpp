/*
 * Supplies one unchanging float to channel 0 and lets it travel through the scratch pad in a cubic
 * float segment. The constructor decides whether the channel is posed, and reads fail when it is
 * not. InitChannelScratchPadData copies the member into the segment and UpdateChannel later reads
 * that copy, so a change to the member does not reach a segment that is already filled.
 */
#include "engine/animation/curves/KyConstFloatEvaluator.h"

#include <cfloat>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyConstFloatEvaluator, KyEvaluator)
KY_IMPLEMENT_CLONING(KyConstFloatEvaluator)

namespace {
using Segment = KyScratchPad::FloatCubicSegment;
// The test against this is exact: a number merely close to -FLT_MAX counts as a real value.
constexpr float kNone = -FLT_MAX;
}  // namespace

KyConstFloatEvaluator::KyConstFloatEvaluator(const float& value) : m_fFloatValue(value) {
    // 2.5 gives a posed float channel and -FLT_MAX gives 0. A NaN compares unequal to the marker,
    // so it is posed as well.
    m_aiEvalChannelTypes[0] =
        (value == kNone) ? 0 : static_cast<uint8_t>(CHANNEL_FLOAT | CHANNEL_POSED_FLAG);
}

void KyConstFloatEvaluator::CopyMembers(KyConstFloatEvaluator* clone, KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
    clone->m_fFloatValue = m_fFloatValue;
}

// When the channel is not posed, value keeps its old content and false is the sole signal.
bool KyConstFloatEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (!IsEvalChannelPosed(channel)) return false;
    *static_cast<float*>(value) = m_fFloatValue;
    return true;
}

bool KyConstFloatEvaluator::UpdateChannel(float, uint32_t channel,
                                          KyScratchPad::SegmentHeader* header, void* value) const {
    // The posed test comes first, then header is checked before its data pointer is followed.
    if (!IsEvalChannelPosed(channel) || header == nullptr || header->m_pvSegmentData == nullptr)
        return false;
    *static_cast<float*>(value) = static_cast<const Segment*>(header->m_pvSegmentData)->m_fValue0;
    return true;
}

bool KyConstFloatEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                     KyAVObjectPalette*, uint32_t& fillSize,
                                                     bool& sharedFillData,
                                                     KyScratchPad::SegmentType& segmentType,
                                                     KyBSplineBasisData*& basisData) const {
    return ConstantScratchPadInfo(channel, forceAlwaysUpdate, KyScratchPad::SP_FLOAT_CUBIC, fillSize, sharedFillData,
                                  segmentType, basisData);
}

// The channel argument is ignored, since there is a single segment layout; whether the channel is
// posed is tested in UpdateChannel.
bool KyConstFloatEvaluator::InitChannelScratchPadData(uint32_t, KyScratchPad::SegmentHeader* header,
                                                      KyBSplineBasisData*, bool, KyAVObjectPalette*,
                                                      KyPoseBufferHandle handle) const {
    if (header == nullptr || header->m_pvSegmentData == nullptr) return false;
    header->m_fWindowStart = 0.0f;
    header->m_fWindowEnd = FLT_MAX;
    // With no fill function, the segment keeps what is written below.
    header->m_pfnFill = nullptr;
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    *segment = Segment();
    segment->m_kHead.m_sLOD = header->m_sLOD;
    segment->m_kHead.m_usOutputIndex = OutputIndex(handle);
    // The other fields keep their Segment() defaults; UpdateChannel reads this one alone.
    segment->m_fValue0 = m_fFloatValue;
    return true;
}

// Base data must be read first to stay in step with SaveBinary. The channel byte is not recomputed
// from the float here.
void KyConstFloatEvaluator::LoadBinary(KyStream& stream) {
    KyEvaluator::LoadBinary(stream);
    stream.Read(m_fFloatValue);
}

void KyConstFloatEvaluator::SaveBinary(KyStream& stream) {
    KyEvaluator::SaveBinary(stream);
    stream.Write(m_fFloatValue);
}

bool KyConstFloatEvaluator::IsEqual(const KyObject* other) const {
    if (!KyEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyConstFloatEvaluator>(other);
    // An exact compare: 0.0 equals -0.0, and an evaluator holding NaN is not equal even to itself.
    return evaluator != nullptr && evaluator->m_fFloatValue == m_fFloatValue;
}

void KyConstFloatEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyConstFloatEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFloat("m_fFloatValue", m_fFloatValue));
}
