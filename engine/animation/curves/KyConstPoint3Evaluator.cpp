/*
 * Holds a point constant over time and serves it on channel 0. A direct query copies the member,
 * while the scratch pad path goes through a Point3CubicSegment: its type is reported, the segment
 * is initialised with the point, and updates read it from there. The channel byte set by the
 * constructor gates both kinds of read, and a refused read returns false without writing to the
 * output.
 */
#include "engine/animation/curves/KyConstPoint3Evaluator.h"

#include <cfloat>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyConstPoint3Evaluator, KyEvaluator)
KY_IMPLEMENT_CLONING(KyConstPoint3Evaluator)

namespace {
using Segment = KyScratchPad::Point3CubicSegment;
constexpr float kNone = -FLT_MAX;
}  // namespace

KyConstPoint3Evaluator::KyConstPoint3Evaluator(const KyPoint3& value) : m_kPoint3Value(value) {
    // (0, 0, 0) is a real point and is posed. So is (-FLT_MAX, 0, 0), because the test needs the
    // marker in x, y and z together.
    m_aiEvalChannelTypes[0] = (value.x == kNone && value.y == kNone && value.z == kNone)
                                  ? 0
                                  : static_cast<uint8_t>(CHANNEL_POINT3 | CHANNEL_POSED_FLAG);
}

// The base call handles the inherited state; this override adds the point, without which a clone
// would keep its own initial value.
void KyConstPoint3Evaluator::CopyMembers(KyConstPoint3Evaluator* clone, KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
    clone->m_kPoint3Value = m_kPoint3Value;
}

// value must have room for a whole KyPoint3, as the void pointer carries no size to check against.
bool KyConstPoint3Evaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (!IsEvalChannelPosed(channel)) return false;
    *static_cast<KyPoint3*>(value) = m_kPoint3Value;
    return true;
}

// The time argument is unnamed because the answer is the same at any time.
bool KyConstPoint3Evaluator::UpdateChannel(float, uint32_t channel,
                                           KyScratchPad::SegmentHeader* header, void* value) const {
    if (!IsEvalChannelPosed(channel) || header == nullptr || header->m_pvSegmentData == nullptr)
        return false;
    *static_cast<KyPoint3*>(value) =
        static_cast<const Segment*>(header->m_pvSegmentData)->m_kValue0;
    return true;
}

bool KyConstPoint3Evaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                      KyAVObjectPalette*, uint32_t& fillSize,
                                                      bool& sharedFillData,
                                                      KyScratchPad::SegmentType& segmentType,
                                                      KyBSplineBasisData*& basisData) const {
    // SP_POINT3_CUBIC must stay paired with the Segment alias above; changing one alone would make
    // the casts below read the wrong layout.
    return ConstantScratchPadInfo(channel, forceAlwaysUpdate, KyScratchPad::SP_POINT3_CUBIC, fillSize, sharedFillData,
                                  segmentType, basisData);
}

bool KyConstPoint3Evaluator::InitChannelScratchPadData(uint32_t,
                                                       KyScratchPad::SegmentHeader* header,
                                                       KyBSplineBasisData*, bool,
                                                       KyAVObjectPalette*,
                                                       KyPoseBufferHandle handle) const {
    // Fails before touching the header, so a false return leaves it as it was.
    if (header == nullptr || header->m_pvSegmentData == nullptr) return false;
    header->m_fWindowStart = 0.0f;
    // Together with the start of 0, this makes one window of the whole timeline, and the null fill
    // function fits a segment that needs no later data.
    header->m_fWindowEnd = FLT_MAX;
    header->m_pfnFill = nullptr;
    auto* segment = static_cast<Segment*>(header->m_pvSegmentData);
    *segment = Segment();
    segment->m_kHead.m_sLOD = header->m_sLOD;
    // The segment has to carry its own output index, taken from the pose buffer handle, as the
    // reset above cleared it to the default.
    segment->m_kHead.m_usOutputIndex = OutputIndex(handle);
    // The point is the one curve term written; the rest stay as Segment() made them.
    segment->m_kValue0 = m_kPoint3Value;
    return true;
}

void KyConstPoint3Evaluator::LoadBinary(KyStream& stream) {
    KyEvaluator::LoadBinary(stream);
    KyLoad(stream, m_kPoint3Value);
}

// The order, base then point, is the file layout that LoadBinary expects.
void KyConstPoint3Evaluator::SaveBinary(KyStream& stream) {
    KyEvaluator::SaveBinary(stream);
    KySave(stream, m_kPoint3Value);
}

bool KyConstPoint3Evaluator::IsEqual(const KyObject* other) const {
    if (!KyEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyConstPoint3Evaluator>(other);
    // A null here means other is not of this type, and && stops before it is dereferenced.
    return evaluator != nullptr && evaluator->m_kPoint3Value == m_kPoint3Value;
}

void KyConstPoint3Evaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyConstPoint3Evaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPoint3("m_kPoint3Value", m_kPoint3Value));
}
