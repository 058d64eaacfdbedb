// KyColorInterpolator: a colour value over time from the keys of a shared KyColorData, or
// a constant pose value. Sampled by interpolator controllers and blend
// interpolators. Main thread.
#pragma once

#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/keys/KyColorData.h"

class KyColorInterpolator : public KyKeyBasedInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyColorInterpolator)
public:
    KyColorInterpolator() = default;
    explicit KyColorInterpolator(KyColorData* data) : m_spColorData(data) {}
    explicit KyColorInterpolator(const KyColorA& poseValue) : m_kColorValue(poseValue) {}

    // True only for a valid value: the keys' at the time, else the pose.
    bool Update(float time, KyObjectNET* target, KyColorA& value) override;
    bool IsColorAValueSupported() const override { return true; }
    // Constant keys become the pose value (no keys: an invalid one).
    void Collapse() override;
    void GuaranteeTimeRange(float start, float end) override;
    KyInterpolator* GetSequenceInterpolator(float start, float end) override;

    uint16_t GetKeyChannelCount() const override { return 1; }
    uint32_t GetKeyCount(uint16_t) const override {
        return m_spColorData ? m_spColorData->GetNumKeys() : 0;
    }
    KyAnimationKey::KeyType GetKeyType(uint16_t) const override {
        return m_spColorData ? m_spColorData->GetKeyType() : KyAnimationKey::KEY_NONE;
    }
    KyAnimationKey::KeyContent GetKeyContent(uint16_t) const override {
        return KyAnimationKey::CONTENT_COLOR;
    }
    KyAnimationKey* GetKeyArray(uint16_t) const override {
        return m_spColorData ? m_spColorData->GetKeyArray() : nullptr;
    }
    uint8_t GetKeyStride(uint16_t) const override {
        return m_spColorData ? m_spColorData->GetKeyStride() : 0;
    }
    bool GetChannelPosed(uint16_t) const override { return !m_spColorData && IsPoseValid(); }

    // A null array clears the data's keys; otherwise the keys go to the
    // data (made when there is none) and the search restarts.
    void SetKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type);
    KyAnimationKey* GetKeys(uint32_t& count, KyAnimationKey::KeyType& type, uint8_t& stride) const;
    // Drops the data and keeps the value.
    void SetPoseValue(const KyColorA& value);
    const KyColorA& GetPoseValue() const { return m_kColorValue; }
    KyColorData* GetData() const { return m_spColorData; }
    void SetData(KyColorData* data) {
        m_spColorData = data;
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

    KyColorA m_kColorValue{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    KyPointer<KyColorData> m_spColorData;
    uint32_t m_uiLastIdx = 0;
};
