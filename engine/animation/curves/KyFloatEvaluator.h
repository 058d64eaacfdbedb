// KyFloatEvaluator: the float channel of a controller sequence over the keys of a
// shared KyFloatData. It hands the scratch pad whole segments so a sequence
// refills the channel only when its time leaves one. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/keys/KyFloatData.h"

class KyFloatEvaluator : public KyKeyBasedEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyFloatEvaluator)
public:
    KyFloatEvaluator() = default;
    explicit KyFloatEvaluator(KyFloatData* data);

    // Constant keys become one key at time 0 in the shared data (every
    // holder sees it); no keys drop the data. The channel byte follows.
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
        return m_spFloatData ? m_spFloatData->GetNumKeys() : 0;
    }
    KyAnimationKey::KeyType GetKeyType(uint16_t) const override {
        return m_spFloatData ? m_spFloatData->GetKeyType() : KyAnimationKey::KEY_NONE;
    }
    KyAnimationKey::KeyContent GetKeyContent(uint16_t) const override {
        return KyAnimationKey::CONTENT_FLOAT;
    }
    KyAnimationKey* GetKeyArray(uint16_t) const override {
        return m_spFloatData ? m_spFloatData->GetKeyArray() : nullptr;
    }
    uint8_t GetKeyStride(uint16_t) const override {
        return m_spFloatData ? m_spFloatData->GetKeyStride() : 0;
    }

    KyFloatData* GetData() const { return m_spFloatData; }
    // Replaces the data and recomputes the channel byte.
    void SetData(KyFloatData* data);

    // The evaluator base, then the data's link.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // The fill data's size and the segment fill function.
    static constexpr uint32_t kFillSize = sizeof(KyKeyFillData);
    static bool Fill(float time, KyScratchPad::SegmentHeader* header);

protected:
    // 0 without keys, else the type, posed for exactly one key.
    void SetEvalChannelTypes();

    KyPointer<KyFloatData> m_spFloatData;
};
