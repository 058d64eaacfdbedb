// KyBoolInterpolator: an on/off value over time from the step keys of a
// shared KyBoolData, or a constant pose value (0, 1, or 2 for none).
// KyBoolTimelineInterpolator never loses a pulse: when two updates sample
// the same value although keys between them switched it away and back, it
// reports the opposite value for that one update. Main thread.
#pragma once

#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/keys/KyBoolData.h"

class KyBoolInterpolator : public KyKeyBasedInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBoolInterpolator)
public:
    static constexpr uint8_t kInvalidBool = 2;

    KyBoolInterpolator() = default;
    explicit KyBoolInterpolator(KyBoolData* data) : m_spBoolData(data) {}
    explicit KyBoolInterpolator(bool poseValue) : m_bBoolValue(poseValue ? 1 : 0) {}

    bool Update(float time, KyObjectNET* target, bool& value) override;
    bool IsBoolValueSupported() const override { return true; }
    void Collapse() override;
    void GuaranteeTimeRange(float start, float end) override;
    KyInterpolator* GetSequenceInterpolator(float start, float end) override;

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
    bool GetChannelPosed(uint16_t) const override {
        return !m_spBoolData && m_bBoolValue != kInvalidBool;
    }

    void SetKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type);
    KyAnimationKey* GetKeys(uint32_t& count, KyAnimationKey::KeyType& type, uint8_t& stride) const;
    void SetPoseValue(bool value);
    uint8_t GetPoseValue() const { return m_bBoolValue; }
    KyBoolData* GetData() const { return m_spBoolData; }

    // Pose byte, then the data's link.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    // Step 2 of Update: the keys' value at the time into the pose value.
    virtual void SampleKeys(float time);

    uint8_t m_bBoolValue = kInvalidBool;
    KyPointer<KyBoolData> m_spBoolData;
    uint32_t m_uiLastIdx = 0;
};

class KyBoolTimelineInterpolator : public KyBoolInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBoolTimelineInterpolator)
public:
    KyBoolTimelineInterpolator() = default;
    explicit KyBoolTimelineInterpolator(KyBoolData* data) : KyBoolInterpolator(data) {}

    // Whether a key of the opposite of `sampled` lies among those a search
    // passed from index `from` to `to` (wrapping past the end when it went
    // backwards): keys from + 1 … to − 1, or from + 1 … n − 1 then 0 … to − 1.
    static bool FindOppositeKey(const KyAnimationKey* keys, uint32_t count, uint8_t stride,
                                uint32_t from, uint32_t to, bool sampled);

    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    void SampleKeys(float time) override;

private:
    uint32_t m_uiPreviousIdx = 0;
    bool m_bPreviousValue = false;
};
