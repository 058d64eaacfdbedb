// KyConstColorEvaluator: a colour channel that holds one colour. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"

// Pairs a colour with the posed state of its channel. The value constructor sets both together and
// there is no setter, though LoadBinary can replace the colour later. GetChannelPosedValue hands
// out the member itself, while UpdateChannel depends on a segment that InitChannelScratchPadData
// has filled.
class KyConstColorEvaluator : public KyEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyConstColorEvaluator)
public:
    KyConstColorEvaluator() = default;
    // The channel byte follows the value: empty only when all four
    // components are -FLT_MAX.
    explicit KyConstColorEvaluator(const KyColorA& value);

    // The reference points into this object and shows the new colour after a LoadBinary.
    const KyColorA& GetValue() const { return m_kColorValue; }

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
    // All four components start at the marker, the same pattern the value constructor treats as
    // empty, so opaque black stays a real colour.
    KyColorA m_kColorValue{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
};
