// KyBSplineEvaluator: the base of the evaluators over B-spline channels
// (see KyBSplineInterpolator). A keyed channel hands the scratch pad a
// segment with the four control points of the current span and the pad's
// copy of the basis; the fill copies points only when the span changes and
// leaves the segment valid for the filled time alone, so every other time
// costs one basis evaluation. A channel of fewer than four control points
// is posed at its first point. Main thread.
#pragma once

#include <cfloat>

#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyBSplineData.h"
#include "engine/animation/curves/KyEvaluator.h"

// The fill data of a keyed channel. The compact forms use the whole record,
// the plain ones the part before the offset.
struct KyBSplineFillData {
    static constexpr int32_t kNoSpan = static_cast<int32_t>(0x80000001u);

    uint32_t m_uiHandle = KyBSplineData::kInvalidHandle;
    float m_fStartTime = 0.0f;
    float m_fInvDuration = 0.0f;  // 0 for a range of no length: t is always 0
    int32_t m_iLastMin = kNoSpan;
    KyBSplineData* m_pkData = nullptr;  // held by the evaluator
    float m_fOffset = 0.0f;
    float m_fHalfRange = 0.0f;
};

class KyBSplineEvaluator : public KyEvaluator {
    KY_DECLARE_RTTI
public:
    static constexpr uint32_t kInvalidHandle = KyBSplineData::kInvalidHandle;
    static constexpr uint32_t kPlainFillSize = offsetof(KyBSplineFillData, m_fOffset);
    static constexpr uint32_t kCompactFillSize = sizeof(KyBSplineFillData);

    ~KyBSplineEvaluator() override = default;

    void Collapse() override {}
    // Posed channels: the transform's pose part, or the first control point.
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
    // (start, end); (0, 0) while never set.
    void GetActiveTimeRange(float& begin, float& end) const override;
    void GuaranteeTimeRange(float, float) override {}
    KyEvaluator* GetSequenceEvaluator(float, float) override { return nullptr; }

    virtual uint16_t GetChannelCount() const = 0;
    // The basis's count for a channel whose handle holds that many points of
    // its dimension inside the data; else 0.
    uint32_t GetControlPointCount(uint16_t channel) const;
    virtual uint32_t GetDimension(uint16_t channel) const = 0;
    uint32_t GetDegree(uint16_t channel) const { return channel < GetChannelCount() ? 3 : 0; }
    virtual bool UsesCompactControlPoints() const { return false; }
    uint32_t GetAllocatedSize(uint16_t channel) const {
        return GetDimension(channel) * GetControlPointCount(channel) *
               (UsesCompactControlPoints() ? 2u : 4u);
    }
    virtual uint32_t GetControlHandle(uint16_t channel) const = 0;
    // Stores the handle of an existing channel; the channel bytes follow.
    void SetControlHandle(uint32_t handle, uint16_t channel);
    virtual bool GetCompactScalars(uint16_t channel, float& offset, float& halfRange) const {
        return false;
    }

    void SetTimeRange(float start, float end) {
        m_fStartTime = start;
        m_fEndTime = end;
    }
    float GetStartTime() const { return m_fStartTime; }
    float GetEndTime() const { return m_fEndTime; }
    // Replaces both; the channel bytes follow.
    void SetData(KyBSplineData* data, KyBSplineBasisData* basisData);
    KyBSplineData* GetData() const { return m_spData; }
    KyBSplineBasisData* GetBasisData() const { return m_spBasisData; }

    // Evaluator base, start, end, the data's and the basis's links. The
    // channel bytes come with the base record; a keyed byte whose handle
    // does not fit the data is recomputed once the links are known.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // The fill of a keyed channel of dimension 1, 3 or 4, plain or compact.
    template <uint32_t kDimension, bool kCompact>
    static bool Fill(float time, KyScratchPad::SegmentHeader* header);

protected:
    KyBSplineEvaluator() = default;
    KyBSplineEvaluator(KyBSplineData* data, KyBSplineBasisData* basisData)
        : m_spData(data), m_spBasisData(basisData) {}
    void CopyMembers(KyBSplineEvaluator* clone, KyCloneContext& context);

    // The channel's type code (4 point3, 5 rotation, 3 float, 1 colour).
    virtual uint8_t GetChannelTypeCode(uint16_t channel) const = 0;
    // The transform's pose part of the channel into `values`; false when it
    // is invalid or the class has none.
    virtual bool GetPosePart(uint16_t channel, float* values) const { return false; }
    virtual void StoreHandle(uint32_t handle, uint16_t channel) = 0;
    // The bytes of every channel from the handles, points and pose parts.
    void SetEvalChannelTypes();

    float m_fStartTime = FLT_MAX;
    float m_fEndTime = -FLT_MAX;
    KyPointer<KyBSplineData> m_spData;
    KyPointer<KyBSplineBasisData> m_spBasisData;

private:
    // Control point `index` of the channel, decoded when compact.
    void ControlPoint(uint16_t channel, uint32_t index, float* values) const;
    bool PosedValue(uint16_t channel, float* values) const;
};
