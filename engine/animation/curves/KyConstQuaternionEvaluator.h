// KyConstQuaternionEvaluator: a rotation channel that holds one quaternion. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"
#include "tov/Math/Quaternion.h"

// Ties a constant rotation to the state of its channel, which the value constructor works out from
// the quaternion. Reads come either from the member or from a segment that
// InitChannelScratchPadData must fill first. The object has no setter, yet two calls can change
// the rotation: LoadBinary replaces it and SaveBinary may snap tiny components to 0.
class KyConstQuaternionEvaluator : public KyEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyConstQuaternionEvaluator)
public:
    KyConstQuaternionEvaluator() = default;
    // The channel byte follows the value: empty only when all four
    // components are -FLT_MAX.
    explicit KyConstQuaternionEvaluator(const tov::Quaternion& value);

    // Since this is a reference to the member, a caller that needs the rotation as it was before a
    // save should take a copy.
    const tov::Quaternion& GetValue() const { return m_kQuaternionValue; }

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
    // The default is a marker, not a usable rotation; the identity must be passed explicitly.
    tov::Quaternion m_kQuaternionValue{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
};
