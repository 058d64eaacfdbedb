/*
 * Feeds one fixed colour to an animation channel, either straight from the member or through a
 * scratch pad segment. The constructor marks channel 0 as posed or empty, and both read methods
 * test that mark first. On the scratch pad path the segment type is reported,
 * InitChannelScratchPadData writes the colour into the segment, and UpdateChannel reads it back,
 * so the segment must be filled before the first update. Time plays no part in the result.
 */
#include "engine/animation/curves/KyConstColorEvaluator.h"

#include <cfloat>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyConstColorEvaluator, KyEvaluator)
KY_IMPLEMENT_CLONING(KyConstColorEvaluator)

namespace {
using Segment = KyScratchPad::ColorLinearSegment;
constexpr float kNone = -FLT_MAX;
}  // namespace

KyConstColorEvaluator::KyConstColorEvaluator(const KyColorA& value) : m_kColorValue(value) {
    // One real component is enough to pose the channel: (-FLT_MAX, 0, 0, 1) is posed, while
    // -FLT_MAX in all four gives 0.
    m_aiEvalChannelTypes[0] =
        (value.r == kNone && value.g == kNone && value.b == kNone && value.a == kNone)
            ? 0
            : static_cast<uint8_t>(CHANNEL_COLOR | CHANNEL_POSED_FLAG);
}

void KyConstColorEvaluator::CopyMembers(KyConstColorEvaluator* clone, KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
    clone->m_kColorValue = m_kColorValue;
}

bool KyConstColorEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (!IsEvalChannelPosed(channel)) return false;
    *static_cast<KyColorA*>(value) = m_kColorValue;
    return true;
}

// Reads the segment, not m_kColorValue. On false, value is left untouched, so callers must check
// the result; otherwise it must point to a KyColorA.
bool KyConstColorEvaluator::UpdateChannel(float, uint32_t channel,
                                          KyScratchPad::SegmentHeader* header, void* value) const {
    if (!IsEvalChannelPosed(channel) || header == nullptr || header->m_pvSegmentData == nullptr)
        return false;
    *static_cast<KyColorA*>(value) =
        static_cast<const Segment*>(header->m_pvSegmentData)->m_kValue0;
    return true;
}

bool KyConstColorEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                     KyAVObjectPalette*, uint32_t& fillSize,
                                                     bool& sharedFillData,
                                                     KyScratchPad::SegmentType& segmentType,
                                                     KyBSplineBasisData*& basisData) const {
    // The type passed here has to agree with Segment, because the other scratch pad methods cast
    // the raw data to it.
    return ConstantScratchPadInfo(channel, forceAlwaysUpdate, KyScratchPad::SP_COLOR_LINEAR, fillSize, sharedFillData,
                                  segmentType, basisData);
}

bool KyConstColorEvaluator::InitChannelScratchPadData(uint32_t, KyScratchPad::SegmentHeader* header,
                                                      KyBSplineBasisData*, bool, KyAVObjectPalette*,
                                                      KyPoseBufferHandle handle) const {
    if (header == nullptr || header->m_pvSegmentData == nullptr) return false;
    header->m_fWindowStart = 0.0f;
    // The window takes in any finite time from 0 up, so 0.5 and 3600 are both served by this one
    // fill.
    header->m_fWindowEnd = FLT_MAX;
    header->m_pfnFill = nullptr;
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    *segment = Segment();
    // The head is written after the whole segment is reset; the other way round, the reset would
    // wipe it.
    segment->m_kHead.m_sLOD = header->m_sLOD;
    segment->m_kHead.m_usOutputIndex = OutputIndex(handle);
    segment->m_kValue0 = m_kColorValue;
    return true;
}

// Reads in the order SaveBinary writes, base data first. The channel byte is not derived again
// from the colour here.
void KyConstColorEvaluator::LoadBinary(KyStream& stream) {
    KyEvaluator::LoadBinary(stream);
    KyLoad(stream, m_kColorValue);
}

void KyConstColorEvaluator::SaveBinary(KyStream& stream) {
    KyEvaluator::SaveBinary(stream);
    KySave(stream, m_kColorValue);
}

bool KyConstColorEvaluator::IsEqual(const KyObject* other) const {
    if (!KyEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyConstColorEvaluator>(other);
    // The cast yields null for an object of another type, so the null test must stay ahead of the
    // compare.
    return evaluator != nullptr && evaluator->m_kColorValue == m_kColorValue;
}

void KyConstColorEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyConstColorEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFormatted(96, "m_kColorValue = (%5.3f,%5.3f,%5.3f,%5.3f)",
                                          m_kColorValue.r, m_kColorValue.g, m_kColorValue.b,
                                          m_kColorValue.a));
}
