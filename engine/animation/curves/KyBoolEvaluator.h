// KyBoolEvaluator: the on/off channel of a controller sequence over the keys of a
// shared KyBoolData. It hands the scratch pad whole segments so a sequence
// refills the channel only when its time leaves one. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/keys/KyBoolData.h"

class KyBoolEvaluator : public KyKeyBasedEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBoolEvaluator)
public:
    KyBoolEvaluator() = default;
    explicit KyBoolEvaluator(KyBoolData* data);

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
        return m_spBoolData ? m_spBoolData->GetNumKeys() : 0;
    }
    KyAnimationKey::KeyType GetKeyType(uint16_t) const override {
        return m_spBoolData ? m_spBoolData->GetKeyType() : KyAnimationKey::KEY_NONE;
    }
    KyAnimationKey::KeyContent GetKeyContent(uint16_t) const override {
        return KyAnimationKey::CONTENT_BOOL;
    }
    KyAnimationKey* GetKeyArray(uint16_t) const override {
        return m_spBoolData ? m_spBoolData->GetKeyArray() : nullptr;
    }
    uint8_t GetKeyStride(uint16_t) const override {
        return m_spBoolData ? m_spBoolData->GetKeyStride() : 0;
    }

    KyBoolData* GetData() const { return m_spBoolData; }
    // Replaces the data and recomputes the channel byte.
    void SetData(KyBoolData* data);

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
    virtual uint32_t FillSize() const { return kFillSize; }
    virtual KyScratchPad::FillFunction FillFunctionOf() const { return &KyBoolEvaluator::Fill; }
    virtual void InitTimeline(void* fillData) const {}

protected:
    // 0 without keys, else the type, posed for exactly one key.
    void SetEvalChannelTypes();

    KyPointer<KyBoolData> m_spBoolData;
};
