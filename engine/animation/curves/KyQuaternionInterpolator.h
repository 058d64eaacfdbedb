// KyQuaternionInterpolator: a rotation over time from the keys of a shared
// KyRotData, or a constant pose value. Sampled by interpolator controllers and blend
// interpolators. Main thread.
#pragma once

#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/keys/KyRotData.h"

class KyQuaternionInterpolator : public KyKeyBasedInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyQuaternionInterpolator)
public:
    KyQuaternionInterpolator() = default;
    explicit KyQuaternionInterpolator(KyRotData* data) : m_spQuaternionData(data) {}
    explicit KyQuaternionInterpolator(const tov::Quaternion& poseValue)
        : m_kQuaternionValue(poseValue) {}

    // True only for a valid value: the keys' at the time, else the pose.
    bool Update(float time, KyObjectNET* target, tov::Quaternion& value) override;
    bool IsQuaternionValueSupported() const override { return true; }
    // Constant keys become the pose value (no keys: an invalid one).
    void Collapse() override;
    // Euler keys: the span of every axis that has keys.
    void GetActiveTimeRange(float& begin, float& end) const override;
    void GuaranteeTimeRange(float start, float end) override;
    KyInterpolator* GetSequenceInterpolator(float start, float end) override;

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
    bool GetChannelPosed(uint16_t) const override { return !m_spQuaternionData && IsPoseValid(); }

    // A null array clears the data's keys; otherwise the keys go to the
    // data (made when there is none) and the search restarts.
    void SetKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type);
    KyAnimationKey* GetKeys(uint32_t& count, KyAnimationKey::KeyType& type, uint8_t& stride) const;
    // Drops the data and keeps the value.
    void SetPoseValue(const tov::Quaternion& value);
    const tov::Quaternion& GetPoseValue() const { return m_kQuaternionValue; }
    KyRotData* GetData() const { return m_spQuaternionData; }
    void SetData(KyRotData* data) {
        m_spQuaternionData = data;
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

    tov::Quaternion m_kQuaternionValue{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    KyPointer<KyRotData> m_spQuaternionData;
    uint32_t m_uiLastIdx = 0;
};

// The span of rotation keys (of every Euler axis with keys); (0, 0) without.
void KyRotationTimeRange(const KyRotData* data, float& begin, float& end);
