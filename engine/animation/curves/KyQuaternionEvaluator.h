// KyQuaternionEvaluator: the rotation channel of a controller sequence over the keys of a
// shared KyRotData, filled through the shared segment fills. A constant keeps
// its single key in the data. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/keys/KyRotData.h"

class KyQuaternionEvaluator : public KyKeyBasedEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyQuaternionEvaluator)
public:
    KyQuaternionEvaluator() = default;
    explicit KyQuaternionEvaluator(KyRotData* data);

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
    // Euler keys: the span of every axis that has keys.
    void GetActiveTimeRange(float& begin, float& end) const override;
    void GuaranteeTimeRange(float start, float end) override;
    KyEvaluator* GetSequenceEvaluator(float start, float end) override;

    uint16_t GetKeyChannelCount() const override { return 1; }
    uint32_t GetKeyCount(uint16_t) const override {
        return m_spQuaternionData ? m_spQuaternionData->GetNumKeys() : 0;
    }
    KyAnimationKey::KeyType GetKeyType(uint16_t) const override {
        return m_spQuaternionData ? m_spQuaternionData->GetKeyType() : KyAnimationKey::KEY_NONE;
    }
    KyAnimationKey::KeyContent GetKeyContent(uint16_t) const override {
        return KyAnimationKey::CONTENT_ROTATION;
    }
    KyAnimationKey* GetKeyArray(uint16_t) const override {
        return m_spQuaternionData ? m_spQuaternionData->GetKeyArray() : nullptr;
    }
    uint8_t GetKeyStride(uint16_t) const override {
        return m_spQuaternionData ? m_spQuaternionData->GetKeyStride() : 0;
    }

    KyRotData* GetData() const { return m_spQuaternionData; }
    // Replaces the data and recomputes the channel byte.
    void SetData(KyRotData* data);

    // The evaluator base, then the data's link.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // 0 without keys, posed for one key that is not an Euler record.
    void SetEvalChannelTypes();

    KyPointer<KyRotData> m_spQuaternionData;
};
