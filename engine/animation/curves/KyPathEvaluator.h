// KyPathEvaluator: the path animation of KyPathInterpolator for a
// sequence's scratch pad: channel 0 the position, channel 1 (while
// following) the rotation, both filled by one path fill over a block the
// two channels share. Unlike the interpolator it wraps a percentage outside
// [0, 1] instead of clamping it. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyPathCurve.h"
#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/keys/KyPosData.h"

// The block both channels of one path evaluator share in a scratch pad; the
// arc-length table copy follows it when constant velocity is on.
struct KyPathFillData {
    float m_fLastTime = -FLT_MAX;
    KyPoint3 m_kPosition;
    tov::Quaternion m_kRotation;
    float m_fPercentStart = FLT_MAX;
    float m_fPercentEnd = -FLT_MAX;
    KyKeyFillData m_kPercentKeys;
    KyScratchPad::FloatCubicSegment m_kPercentSegment;
    float m_fPathStart = FLT_MAX;
    float m_fPathEnd = -FLT_MAX;
    KyKeyFillData m_kPathKeys;
    KyScratchPad::Point3CubicSegment m_kPathSegment;
    KyPathFrameParameters m_kFrame;
    float m_fTotalLength = -1.0f;
    const float* m_pfArcLengths = nullptr;
};

class KyPathEvaluator : public KyKeyBasedEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPathEvaluator)
public:
    KyPathEvaluator();
    KyPathEvaluator(KyPosData* pathData, KyFloatData* percentData);
    ~KyPathEvaluator() override;
    KyPathEvaluator(const KyPathEvaluator&) = delete;
    KyPathEvaluator& operator=(const KyPathEvaluator&) = delete;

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
    void GetActiveTimeRange(float& begin, float& end) const override;
    void GuaranteeTimeRange(float start, float end) override;
    KyEvaluator* GetSequenceEvaluator(float start, float end) override;

    uint16_t GetKeyChannelCount() const override { return 2; }
    uint32_t GetKeyCount(uint16_t channel) const override;
    KyAnimationKey::KeyType GetKeyType(uint16_t channel) const override;
    KyAnimationKey::KeyContent GetKeyContent(uint16_t channel) const override;
    KyAnimationKey* GetKeyArray(uint16_t channel) const override;
    uint8_t GetKeyStride(uint16_t channel) const override;

    KyPosData* GetPathData() const { return m_spPathData; }
    KyFloatData* GetPercentData() const { return m_spPercentData; }
    // A new path gets its own arc lengths (when the old ones exist or
    // constant velocity needs them) and maximum curvature; the channel
    // bytes follow.
    void SetPathData(KyPosData* data);
    void SetPercentData(KyFloatData* data);
    void SetFollow(bool follow);
    KyPathKeys GetPathKeys() const;

    uint16_t GetFlags() const { return m_kFrame.m_usFlags; }
    // Bits outside the seven path flags are cleared; follow and constant
    // velocity take effect as SetFollow and SetConstantVelocity.
    void SetFlags(uint16_t flags);
    void SetConstantVelocity(bool constant);
    bool GetConstantVelocity() const { return (GetFlags() & PATH_CONSTANT_VELOCITY) != 0; }
    bool GetFollow() const { return (GetFlags() & PATH_FOLLOW) != 0; }
    void SetBankDirection(int32_t direction) { m_kFrame.m_iBankDirection = direction < 0 ? -1 : 1; }
    void SetMaxBankAngle(float angle) { m_kFrame.m_fMaxBankAngle = angle; }
    void SetSmoothing(float smoothing) { m_kFrame.m_fSmoothing = smoothing; }
    void SetFollowAxis(uint16_t axis) { m_kFrame.m_usFollowAxis = axis > 2 ? 0 : axis; }
    const KyPathFrameParameters& GetFrameParameters() const { return m_kFrame; }
    float GetTotalLength() const { return m_fTotalLength; }
    float ComputeArcLengths();
    // Establishes the table while it is marked dirty.
    void UpdateArcLengths();

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    static bool Fill(float time, KyScratchPad::SegmentHeader* header);

private:
    void FreeArcLengths();
    void RefreshPathDerived();
    void SetEvalChannelTypes();

    KyPathFrameParameters m_kFrame;
    KyPointer<KyPosData> m_spPathData;
    KyPointer<KyFloatData> m_spPercentData;
    float* m_pfArcLengths = nullptr;
    float m_fTotalLength = -1.0f;
};
