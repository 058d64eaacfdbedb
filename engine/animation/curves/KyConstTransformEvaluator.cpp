/*
 * Serves a constant translation, rotation and scale as three channels of one evaluator. The value
 * constructor marks each part as posed or empty on its own, so a read can succeed for one channel
 * and fail for another. Every channel has its own value type and segment layout, and the choice by
 * channel must agree between reporting the type, initialising the segment and updating from it.
 * Segments have to be initialised before UpdateChannel reads them.
 */
#include "engine/animation/curves/KyConstTransformEvaluator.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyConstTransformEvaluator, KyEvaluator)
KY_IMPLEMENT_CLONING(KyConstTransformEvaluator)

KyConstTransformEvaluator::KyConstTransformEvaluator() {
    // This flag is set even without a value; the three part channels are not marked here.
    m_aiEvalChannelTypes[EVALFLAGINDEX] = EVAL_FLAG_TRANSFORM;
}

KyConstTransformEvaluator::KyConstTransformEvaluator(const KyQuatTransform& value)
    : m_kTransformValue(value) {
    // The parts are judged separately. A transform with a valid translation alone gets a posed
    // POSITION byte and 0 for ROTATION and SCALE.
    m_aiEvalChannelTypes[POSITION] =
        value.IsTranslateValid() ? (CHANNEL_POINT3 | CHANNEL_POSED_FLAG) : 0;
    m_aiEvalChannelTypes[ROTATION] =
        value.IsRotateValid() ? (CHANNEL_ROTATION | CHANNEL_POSED_FLAG) : 0;
    m_aiEvalChannelTypes[SCALE] = value.IsScaleValid() ? (CHANNEL_FLOAT | CHANNEL_POSED_FLAG) : 0;
    m_aiEvalChannelTypes[EVALFLAGINDEX] = EVAL_FLAG_TRANSFORM;
}

void KyConstTransformEvaluator::CopyMembers(KyConstTransformEvaluator* clone,
                                            KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
    // The whole transform is copied, including any parts that are not valid.
    clone->m_kTransformValue = m_kTransformValue;
}

// What value must point to depends on channel: a KyPoint3 for POSITION, a quaternion for ROTATION,
// otherwise a float. A mismatch would write past or misread the caller's buffer.
bool KyConstTransformEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (!IsEvalChannelPosed(channel)) return false;
    switch (channel) {
        case POSITION:
            *static_cast<KyPoint3*>(value) = m_kTransformValue.m_kTranslate;
            break;
        case ROTATION:
            *static_cast<tov::Quaternion*>(value) = m_kTransformValue.m_kRotate;
            break;
        // Takes in whatever is neither POSITION nor ROTATION, so the posed test above is what
        // keeps unposed channels from reaching the scale.
        default:
            *static_cast<float*>(value) = m_kTransformValue.m_fScale;
            break;
    }
    return true;
}

bool KyConstTransformEvaluator::UpdateChannel(float, uint32_t channel,
                                              KyScratchPad::SegmentHeader* header,
                                              void* value) const {
    if (!IsEvalChannelPosed(channel) || header == nullptr || header->m_pvSegmentData == nullptr)
        return false;
    // Picks the layout by channel, because the segment data is a void pointer and nothing in this
    // method checks its real type.
    switch (channel) {
        case POSITION:
            *static_cast<KyPoint3*>(value) =
                static_cast<const KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData)
                    ->m_kValue0;
            break;
        case ROTATION:
            *static_cast<tov::Quaternion*>(value) =
                static_cast<const KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData)
                    ->m_akQuat[0];
            break;
        default:
            *static_cast<float*>(value) =
                static_cast<const KyScratchPad::FloatCubicSegment*>(header->m_pvSegmentData)
                    ->m_fValue0;
            break;
    }
    return true;
}

bool KyConstTransformEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                         KyAVObjectPalette*, uint32_t& fillSize,
                                                         bool& sharedFillData,
                                                         KyScratchPad::SegmentType& segmentType,
                                                         KyBSplineBasisData*& basisData) const {
    // Keep this mapping in step with the branches in InitChannelScratchPadData and UpdateChannel.
    // Reporting SP_FLOAT_CUBIC for ROTATION, for example, would make them treat a float segment as
    // a slerp segment.
    const KyScratchPad::SegmentType type = channel == POSITION   ? KyScratchPad::SP_POINT3_CUBIC
                                           : channel == ROTATION ? KyScratchPad::SP_ROTATION_SLERP
                                                                 : KyScratchPad::SP_FLOAT_CUBIC;
    return ConstantScratchPadInfo(channel, forceAlwaysUpdate, type, fillSize, sharedFillData,
                                  segmentType, basisData);
}

bool KyConstTransformEvaluator::InitChannelScratchPadData(uint32_t channel,
                                                          KyScratchPad::SegmentHeader* header,
                                                          KyBSplineBasisData*, bool,
                                                          KyAVObjectPalette*,
                                                          KyPoseBufferHandle handle) const {
    // The range test matters because the last branch below accepts any remaining channel and would
    // write the scale for it.
    if (header == nullptr || header->m_pvSegmentData == nullptr || channel >= MAXEVALCHANNELS)
        return false;
    header->m_fWindowStart = 0.0f;
    // A constant needs one window, from 0 to FLT_MAX, and no fill function to renew it.
    header->m_fWindowEnd = FLT_MAX;
    header->m_pfnFill = nullptr;
    // Built once and copied into whichever segment type is chosen. Each branch assigns it after
    // resetting the segment, so the reset cannot clear the LOD or output index.
    KyScratchPad::SegmentHead head;
    head.m_sLOD = header->m_sLOD;
    head.m_usOutputIndex = OutputIndex(handle);
    if (channel == POSITION) {
        auto* segment = static_cast<KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData);
        *segment = KyScratchPad::Point3CubicSegment();
        segment->m_kHead = head;
        segment->m_kValue0 = m_kTransformValue.m_kTranslate;
    } else if (channel == ROTATION) {
        auto* segment = static_cast<KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData);
        *segment = KyScratchPad::RotationSlerpSegment();
        segment->m_kHead = head;
        segment->m_akQuat[0] = m_kTransformValue.m_kRotate;
        // The second end repeats the first so that a slerp stays on this rotation throughout.
        segment->m_akQuat[1] = m_kTransformValue.m_kRotate;
    } else {
        auto* segment = static_cast<KyScratchPad::FloatCubicSegment*>(header->m_pvSegmentData);
        *segment = KyScratchPad::FloatCubicSegment();
        segment->m_kHead = head;
        segment->m_fValue0 = m_kTransformValue.m_fScale;
    }
    return true;
}

// Restores the transform after the base data. The channel bytes are not derived again from the
// validity of its parts here, unlike in the value constructor.
void KyConstTransformEvaluator::LoadBinary(KyStream& stream) {
    KyEvaluator::LoadBinary(stream);
    m_kTransformValue.LoadBinary(stream);
}

void KyConstTransformEvaluator::SaveBinary(KyStream& stream) {
    KyEvaluator::SaveBinary(stream);
    // Snapping changes the member itself, so memory and stream agree after a save. The translation
    // and scale are not snapped here.
    m_kTransformValue.m_kRotate.Snap();
    m_kTransformValue.SaveBinary(stream);
}

bool KyConstTransformEvaluator::IsEqual(const KyObject* other) const {
    if (!KyEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyConstTransformEvaluator>(other);
    // Reached after the base compare has passed; a null cast result ends the test before the
    // transforms are compared.
    return evaluator != nullptr && evaluator->m_kTransformValue == m_kTransformValue;
}

void KyConstTransformEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyConstTransformEvaluator::ms_RTTI.GetName()));
    // The transform adds its own lines to the same array, after the base lines and this type's
    // header.
    m_kTransformValue.GetDebugStrings(strings);
}
