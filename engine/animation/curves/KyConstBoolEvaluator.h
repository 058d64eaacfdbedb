// KyConstBoolEvaluator: a bool channel that holds one value, 1.0 for
// true and 0.0 for false. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"

// Stores the bool as a float, which leaves room for a third state, -FLT_MAX for no value, beside
// 0.0 and 1.0. The value is set at construction and has no setter; the overrides present it
// through the channel, stream, comparison and debug interface of KyEvaluator.
class KyConstBoolEvaluator : public KyEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyConstBoolEvaluator)
public:
    KyConstBoolEvaluator() = default;
    // The channel byte follows the value: empty when it is -FLT_MAX.
    explicit KyConstBoolEvaluator(const float& value);

    // Returns a reference into this object, so it must not outlive the evaluator. Test for
    // -FLT_MAX before reading the result as true or false.
    const float& GetValue() const { return m_fBoolValue; }

    bool GetChannelPosedValue(uint32_t channel, void* value) const override;
    bool UpdateChannel(float time, uint32_t channel, KyScratchPad::SegmentHeader* header,
                       void* value) const override;
    bool GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                  KyAVObjectPalette* palette, uint32_t& fillSize,
                                  bool& sharedFillData, KyScratchPad::SegmentType& segmentType,
                                  KyBSplineBasisData*& basisData) const override;
    bool InitChannelScratchPadData(uint32_t channel, KyScratchPad::SegmentHeader* header,
                                   KyBSplineBasisData* basisData, bool initSharedData,
                                   KyAVObjectPalette* palette,
                                   KyPoseBufferHandle handle) const override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // The default is non-zero, so a plain cast to bool would turn "no value" into true.
    float m_fBoolValue{-FLT_MAX};
};
