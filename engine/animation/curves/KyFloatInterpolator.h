// KyFloatInterpolator: a float value over time from the keys of a shared KyFloatData, or
// a constant pose value. Sampled by interpolator controllers and blend
// interpolators. Main thread.
#pragma once

#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/keys/KyFloatData.h"

class KyFloatInterpolator : public KyKeyBasedInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyFloatInterpolator)
public:
    KyFloatInterpolator() = default;
    explicit KyFloatInterpolator(KyFloatData* data) : m_spFloatData(data) {}
    explicit KyFloatInterpolator(const float& poseValue) : m_fFloatValue(poseValue) {}

    // True only for a valid value: the keys' at the time, else the pose.
    bool Update(float time, KyObjectNET* target, float& value) override;
    bool IsFloatValueSupported() const override { return true; }
    // Constant keys become the pose value (no keys: an invalid one).
    void Collapse() override;
    void GuaranteeTimeRange(float start, float end) override;
    KyInterpolator* GetSequenceInterpolator(float start, float end) override;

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
    bool GetChannelPosed(uint16_t) const override { return !m_spFloatData && IsPoseValid(); }

    // A null array clears the data's keys; otherwise the keys go to the
    // data (made when there is none) and the search restarts.
    void SetKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type);
    KyAnimationKey* GetKeys(uint32_t& count, KyAnimationKey::KeyType& type, uint8_t& stride) const;
    // Drops the data and keeps the value.
    void SetPoseValue(const float& value);
    const float& GetPoseValue() const { return m_fFloatValue; }
    KyFloatData* GetData() const { return m_spFloatData; }
    void SetData(KyFloatData* data) {
        m_spFloatData = data;
        m_uiLastIdx = 0;
    }

    // Pose value, then the data's link.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    bool IsPoseValid() const;

    float m_fFloatValue{-FLT_MAX};
    KyPointer<KyFloatData> m_spFloatData;
    uint32_t m_uiLastIdx = 0;
};
