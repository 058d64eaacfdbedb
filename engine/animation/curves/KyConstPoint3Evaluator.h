// KyConstPoint3Evaluator: a point3 channel that holds one point. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"

// Serves a fixed point on one channel, with the value and its posed state set together by the
// value constructor. Callers either copy the point out with GetChannelPosedValue or set up a
// segment through InitChannelScratchPadData and read it with UpdateChannel. The void pointer in
// both reads must address a KyPoint3.
class KyConstPoint3Evaluator : public KyEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyConstPoint3Evaluator)
public:
    KyConstPoint3Evaluator() = default;
    // The channel byte follows the value: empty only when all three
    // components are -FLT_MAX.
    explicit KyConstPoint3Evaluator(const KyPoint3& value);

    // Gives the stored point without the posed test, so an empty evaluator returns the -FLT_MAX
    // marker in x, y and z.
    const KyPoint3& GetValue() const { return m_kPoint3Value; }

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
    // Zero would be a valid position, so absence needs a value of its own.
    KyPoint3 m_kPoint3Value{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};
