// KyBSplineInterpolator: the base of the interpolators whose channels are
// uniform cubic B-splines over a shared KyBSplineData, all channels of one
// interpolator with the control-point count of its basis. A time maps to
// the parameter (time − start) / (end − start), clamped to [0, 1].
// Main thread.
#pragma once

#include <cfloat>

#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyBSplineData.h"
#include "engine/animation/curves/KyInterpolator.h"

class KyBSplineInterpolator : public KyInterpolator {
    KY_DECLARE_RTTI
public:
    static constexpr uint32_t kInvalidHandle = KyBSplineData::kInvalidHandle;

    ~KyBSplineInterpolator() override = default;

    void Collapse() override {}
    // (start, end); (0, 0) while never set.
    void GetActiveTimeRange(float& begin, float& end) const override;
    void GuaranteeTimeRange(float, float) override {}
    // A B-spline channel is not cut to a sub-range.
    KyInterpolator* GetSequenceInterpolator(float, float) override { return nullptr; }

    virtual uint16_t GetChannelCount() const = 0;
    // The basis's count for a channel whose handle holds that many points
    // of its dimension inside the data; else 0.
    virtual uint32_t GetControlPointCount(uint16_t channel) const;
    virtual uint32_t GetDimension(uint16_t channel) const = 0;
    virtual uint32_t GetDegree(uint16_t channel) const = 0;
    virtual bool GetChannelPosed(uint16_t channel) const = 0;
    virtual bool UsesCompactControlPoints() const { return false; }
    // Bytes of the channel's control points: 2 per component compact, else 4.
    virtual uint32_t GetAllocatedSize(uint16_t channel) const;
    virtual uint32_t GetControlHandle(uint16_t channel) const = 0;
    virtual void SetControlHandle(uint32_t handle, uint16_t channel) = 0;
    // The channel's (offset, half range); false for plain classes.
    virtual bool GetCompactScalars(uint16_t channel, float& offset, float& halfRange) const {
        return false;
    }

    float GetStartTime() const { return m_fStartTime; }
    float GetEndTime() const { return m_fEndTime; }
    void SetTimeRange(float start, float end) {
        m_fStartTime = start;
        m_fEndTime = end;
    }
    KyBSplineData* GetData() const { return m_spData; }
    void SetData(KyBSplineData* data) { m_spData = data; }
    KyBSplineBasisData* GetBasisData() const { return m_spBasisData; }
    void SetBasisData(KyBSplineBasisData* basisData) { m_spBasisData = basisData; }

    // Base record, start and end times, then the links of the data and the
    // basis data.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyBSplineInterpolator() = default;
    // Shares the data; the basis comes from the clone process, so
    // interpolators cloned together share one cloned basis.
    void CopyMembers(KyBSplineInterpolator* clone, KyCloneContext& context);

    // The channel's value of `dimension` components at the time; false
    // (and nothing written) for a channel without control points.
    bool ChannelValue(uint16_t channel, float time, float* values) const;

    float m_fStartTime = FLT_MAX;
    float m_fEndTime = -FLT_MAX;
    KyPointer<KyBSplineData> m_spData;
    KyPointer<KyBSplineBasisData> m_spBasisData;
};
