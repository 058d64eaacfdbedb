/*
 * Fills scratch pad segments for a bool channel so that a value which switched away and back
 * between two fills still shows once. InitTimeline clears the pulse state; Fill then searches the
 * keys, compares the sample with the one kept from the fill before, and uses the timeline
 * interpolator's FindOppositeKey on the keys in between. That state lives in the fill data behind
 * the header, not in the evaluator, which lets Fill be static.
 */
#include "engine/animation/curves/KyBoolTimelineEvaluator.h"

#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/keys/KyBoolKey.h"

KY_IMPLEMENT_RTTI(KyBoolTimelineEvaluator, KyBoolEvaluator)
KY_IMPLEMENT_CLONING(KyBoolTimelineEvaluator)

void KyBoolTimelineEvaluator::CopyMembers(KyBoolTimelineEvaluator* clone, KyCloneContext& context) {
    KyBoolEvaluator::CopyMembers(clone, context);
}

void KyBoolTimelineEvaluator::InitTimeline(void* fillData) const {
    auto* fill = static_cast<TimelineFillData*>(fillData);
    fill->m_uiPreviousIdx = 0;
    fill->m_ucPreviousValue = 0;
}

bool KyBoolTimelineEvaluator::Fill(float time, KyScratchPad::SegmentHeader* header) {
    auto* fill = static_cast<TimelineFillData*>(header->m_pvFillData);
    auto* segment = static_cast<KyScratchPad::BoolSegment*>(header->m_pvSegmentData);
    KyKeyFillData& keys = fill->m_kKeys;
    // Taken before FindCubicSegment moves m_uiLastIndex, or the passed range would look empty.
    fill->m_uiPreviousIdx = keys.m_uiLastIndex;
    float start = 0.0f;
    float end = 0.0f;
    float value = 0.0f;
    float b, c, d;
    const auto* array = static_cast<const KyAnimationKey*>(keys.m_pkKeys);
    if (!KyBoolKey::FindCubicSegment(
            time, array, static_cast<KyAnimationKey::KeyType>(keys.m_eType), keys.m_uiNumKeys,
            keys.m_uiLastIndex, keys.m_ucKeySize, start, end, value, b, c, d))
        return false;
    const bool sampled = value >= 0.5f;
    bool result = sampled;
    // Example: the last fill stood at index 0 with value 0, this one reaches index 2 with 0, and
    // key 1 holds 1, so the segment gets 1.0.
    if (sampled == (fill->m_ucPreviousValue != 0) &&
        KyBoolTimelineInterpolator::FindOppositeKey(array, keys.m_uiNumKeys, keys.m_ucKeySize,
                                                    fill->m_uiPreviousIdx, keys.m_uiLastIndex,
                                                    sampled)) {
        result = !sampled;
    }
    fill->m_ucPreviousValue = sampled ? 1 : 0;
    segment->m_fValue0 = result ? 1.0f : 0.0f;
    if (result == sampled) {
        header->m_fWindowStart = start;
        header->m_fWindowEnd = end;
    } else {
        // The pulse holds for this time only: the next other time refills.
        header->m_fWindowStart = time;
        header->m_fWindowEnd = time;
    }
    return true;
}

void KyBoolTimelineEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyBoolEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBoolTimelineEvaluator::ms_RTTI.GetName()));
}
