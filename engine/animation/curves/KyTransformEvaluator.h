// KyTransformEvaluator: the position, rotation and scale channels of a
// sequence over a shared KyTransformData, with pose values for channels
// without keys. It sizes and fills each channel's scratch-pad record and
// recomputes a segment when the sequence time leaves it. Main thread.
#pragma once

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyQuatTransform.h"
#include "engine/animation/keys/KyTransformData.h"

class KyTransformEvaluator : public KyKeyBasedEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTransformEvaluator)
public:
    KyTransformEvaluator();
    explicit KyTransformEvaluator(KyTransformData* data);
    KyTransformEvaluator(const KyQuatTransform& poseValue, KyTransformData* data);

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
    void GetActiveTimeRange(float& begin, float& end) const override;
    void GuaranteeTimeRange(float start, float end) override;
    KyEvaluator* GetSequenceEvaluator(float start, float end) override;

    uint16_t GetKeyChannelCount() const override { return 3; }
    uint32_t GetKeyCount(uint16_t channel) const override;
    KyAnimationKey::KeyType GetKeyType(uint16_t channel) const override;
    KyAnimationKey::KeyContent GetKeyContent(uint16_t channel) const override;
    KyAnimationKey* GetKeyArray(uint16_t channel) const override;
    uint8_t GetKeyStride(uint16_t channel) const override;

    void SetTransformData(KyTransformData* data);
    KyTransformData* GetTransformData() const { return m_spData; }
    const KyQuatTransform& GetPoseValue() const { return m_kTransformValue; }
    // A count of 0 clears the channel; otherwise the data (made when there
    // is none) takes the keys. The channel bytes follow.
    void SetPosKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type);
    void SetRotKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type);
    void SetScaleKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type);
    // 4, 5, 3 with keys; posed (0x40) with only a valid pose part; else 0.
    void SetEvalChannelTypes();

    // Pose value, then the data's link; the channel bytes come as stored.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void SetKeys(uint16_t channel, KyAnimationKey* keys, uint32_t count,
                 KyAnimationKey::KeyType type);

    KyQuatTransform m_kTransformValue;
    KyPointer<KyTransformData> m_spData;
};
