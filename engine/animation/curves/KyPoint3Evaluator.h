// KyPoint3Evaluator: the point3 channel of a controller sequence over the keys of a
// shared KyPosData, filled through the shared segment fills. A constant keeps
// its single key in the data. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/keys/KyPosData.h"

class KyPoint3Evaluator : public KyKeyBasedEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPoint3Evaluator)
public:
    KyPoint3Evaluator() = default;
    explicit KyPoint3Evaluator(KyPosData* data);

    void Collapse() override;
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
    void GuaranteeTimeRange(float start, float end) override;
    KyEvaluator* GetSequenceEvaluator(float start, float end) override;

    uint16_t GetKeyChannelCount() const override { return 1; }
    uint32_t GetKeyCount(uint16_t) const override {
        return m_spPoint3Data ? m_spPoint3Data->GetNumKeys() : 0;
    }
    KyAnimationKey::KeyType GetKeyType(uint16_t) const override {
        return m_spPoint3Data ? m_spPoint3Data->GetKeyType() : KyAnimationKey::KEY_NONE;
    }
    KyAnimationKey::KeyContent GetKeyContent(uint16_t) const override {
        return KyAnimationKey::CONTENT_POINT3;
    }
    KyAnimationKey* GetKeyArray(uint16_t) const override {
        return m_spPoint3Data ? m_spPoint3Data->GetKeyArray() : nullptr;
    }
    uint8_t GetKeyStride(uint16_t) const override {
        return m_spPoint3Data ? m_spPoint3Data->GetKeyStride() : 0;
    }

    KyPosData* GetData() const { return m_spPoint3Data; }
    // Replaces the data and recomputes the channel byte.
    void SetData(KyPosData* data);

    // The evaluator base, then the data's link.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // 0 without keys, posed for one key.
    void SetEvalChannelTypes();

    KyPointer<KyPosData> m_spPoint3Data;
};
