// KyBoolTimelineEvaluator: the bool evaluator that never loses a pulse
// (as KyBoolTimelineInterpolator): a segment whose keys switched away and
// back since the last sample reports the opposite value for that one query
// and refills at the next different time. Main thread.
#pragma once

#include "engine/animation/curves/KyBoolEvaluator.h"

class KyBoolTimelineEvaluator : public KyBoolEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBoolTimelineEvaluator)
public:
    // The key fill data and where the previous sample stood.
    struct TimelineFillData {
        KyKeyFillData m_kKeys;
        uint32_t m_uiPreviousIdx = 0;
        uint8_t m_ucPreviousValue = 0;
    };

    KyBoolTimelineEvaluator() = default;
    explicit KyBoolTimelineEvaluator(KyBoolData* data) : KyBoolEvaluator(data) {}

    uint32_t FillSize() const override { return sizeof(TimelineFillData); }
    KyScratchPad::FillFunction FillFunctionOf() const override {
        return &KyBoolTimelineEvaluator::Fill;
    }
    void InitTimeline(void* fillData) const override;
    static bool Fill(float time, KyScratchPad::SegmentHeader* header);

    void GetDebugStrings(KyDebugStringArray& strings) const override;
};
