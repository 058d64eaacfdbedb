// KyConstTransformEvaluator: the three channels of a transform (position,
// rotation, scale) held at one KyQuatTransform; each part that is invalid
// leaves its channel empty. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyQuatTransform.h"

class KyConstTransformEvaluator : public KyEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyConstTransformEvaluator)
public:
    KyConstTransformEvaluator();
    // Channel bytes: 0x44 with a valid translate, 0x45 with a valid rotate,
    // 0x43 with a valid scale; 0 for a part that is invalid.
    explicit KyConstTransformEvaluator(const KyQuatTransform& value);

    const KyQuatTransform& GetValue() const { return m_kTransformValue; }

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
    // The rotation's components within 1e-8 of 0 are stored as 0, and kept so.
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyQuatTransform m_kTransformValue;
};
