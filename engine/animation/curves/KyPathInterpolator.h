// KyPathInterpolator: moves along a curve of point3 keys (the path) as far
// as a float curve over time (the percentage) says, optionally at constant
// speed along the arc, turning to follow the path and banking into turns.
// The path keys' times are parameter positions along the path. Answers a
// KyQuatTransform: the translation, and the rotation while following.
// Main thread.
#pragma once

#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/curves/KyPathCurve.h"
#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/keys/KyPosData.h"

class KyPathInterpolator : public KyKeyBasedInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPathInterpolator)
public:
    KyPathInterpolator() = default;
    KyPathInterpolator(KyPosData* pathData, KyFloatData* percentData);
    ~KyPathInterpolator() override;
    KyPathInterpolator(const KyPathInterpolator&) = delete;
    KyPathInterpolator& operator=(const KyPathInterpolator&) = delete;

    bool Update(float time, KyObjectNET* target, KyQuatTransform& value) override;
    bool IsTransformValueSupported() const override { return true; }
    // From the percentage keys only.
    void GetActiveTimeRange(float& begin, float& end) const override;
    // Keys are added to the percentage curve, never to the path.
    void GuaranteeTimeRange(float start, float end) override;
    KyInterpolator* GetSequenceInterpolator(float start, float end) override;

    // Channel 0 the path, channel 1 the percentage.
    uint16_t GetKeyChannelCount() const override { return 2; }
    uint32_t GetKeyCount(uint16_t channel) const override;
    KyAnimationKey::KeyType GetKeyType(uint16_t channel) const override;
    KyAnimationKey::KeyContent GetKeyContent(uint16_t channel) const override;
    KyAnimationKey* GetKeyArray(uint16_t channel) const override;
    uint8_t GetKeyStride(uint16_t channel) const override;
    bool GetChannelPosed(uint16_t) const override { return false; }

    KyPosData* GetPathData() const { return m_spPathData; }
    KyFloatData* GetPercentData() const { return m_spPercentData; }
    // A new path gets its own arc lengths (when the old ones exist or
    // constant velocity needs them) and maximum curvature.
    void SetPathData(KyPosData* data);
    void SetPercentData(KyFloatData* data) {
        m_spPercentData = data;
        m_uiLastPercentIdx = 0;
    }
    KyPathKeys GetPathKeys() const;

    uint16_t GetFlags() const { return m_kFrame.m_usFlags; }
    void SetFlags(uint16_t flags) { m_kFrame.m_usFlags = flags & PATH_FLAG_MASK; }
    bool GetConstantVelocity() const { return (GetFlags() & PATH_CONSTANT_VELOCITY) != 0; }
    bool GetFollow() const { return (GetFlags() & PATH_FOLLOW) != 0; }
    void SetBankDirection(int32_t direction) { m_kFrame.m_iBankDirection = direction < 0 ? -1 : 1; }
    void SetMaxBankAngle(float angle) { m_kFrame.m_fMaxBankAngle = angle; }
    void SetSmoothing(float smoothing) { m_kFrame.m_fSmoothing = smoothing; }
    // Above 2 reads 0.
    void SetFollowAxis(uint16_t axis) { m_kFrame.m_usFollowAxis = axis > 2 ? 0 : axis; }
    const KyPathFrameParameters& GetFrameParameters() const { return m_kFrame; }
    float GetMaxCurvature() const { return m_kFrame.m_fMaxCurvature; }
    float GetTotalLength() const { return m_fTotalLength; }
    const float* GetArcLengths() const { return m_pfArcLengths; }

    // The segment (i0, i1) and parameter u of a percentage. A path of one
    // key gives (0, 0, 0); a search that finds nothing the nearest end.
    void FindPathSegment(float percent, uint32_t& i0, uint32_t& i1, float& u);
    // Establishes the table (when the total is negative) and answers the total.
    float ComputeArcLengths();
    KyMatrix3 ComputePathRotation(uint32_t i0, uint32_t i1, float u) const;
    KyPoint3 GetPathPosition(uint32_t i0, uint32_t i1, float u) const;

    // Flags, bank direction, bank angle, smoothing, follow axis, the links.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void FreeArcLengths();
    void RefreshPathDerived();

    KyPathFrameParameters m_kFrame;
    uint32_t m_uiLastPathIdx = 0;
    uint32_t m_uiLastPercentIdx = 0;
    KyPointer<KyPosData> m_spPathData;
    KyPointer<KyFloatData> m_spPercentData;
    float* m_pfArcLengths = nullptr;
    float m_fTotalLength = -1.0f;
    tov::Quaternion m_kRotation{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    KyPoint3 m_kPosition{-FLT_MAX, -FLT_MAX, -FLT_MAX};
};
