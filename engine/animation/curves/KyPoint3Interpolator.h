// KyPoint3Interpolator: a point over time from the keys of a shared
// KyPosData, or a constant pose value. Sampled by interpolator controllers and blend
// interpolators. Main thread.
#pragma once

#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/keys/KyPosData.h"

class KyPoint3Interpolator : public KyKeyBasedInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPoint3Interpolator)
public:
    KyPoint3Interpolator() = default;
    explicit KyPoint3Interpolator(KyPosData* data) : m_spPoint3Data(data) {}
    explicit KyPoint3Interpolator(const KyPoint3& poseValue) : m_kPoint3Value(poseValue) {}

    // True only for a valid value: the keys' at the time, else the pose.
    bool Update(float time, KyObjectNET* target, KyPoint3& value) override;
    bool IsPoint3ValueSupported() const override { return true; }
    // Constant keys become the pose value (no keys: an invalid one).
    void Collapse() override;
    void GuaranteeTimeRange(float start, float end) override;
    KyInterpolator* GetSequenceInterpolator(float start, float end) override;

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
    bool GetChannelPosed(uint16_t) const override { return !m_spPoint3Data && IsPoseValid(); }

    // A null array clears the data's keys; otherwise the keys go to the
    // data (made when there is none) and the search restarts.
    void SetKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type);
    KyAnimationKey* GetKeys(uint32_t& count, KyAnimationKey::KeyType& type, uint8_t& stride) const;
    // Drops the data and keeps the value.
    void SetPoseValue(const KyPoint3& value);
    const KyPoint3& GetPoseValue() const { return m_kPoint3Value; }
    KyPosData* GetData() const { return m_spPoint3Data; }
    void SetData(KyPosData* data) {
        m_spPoint3Data = data;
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

    KyPoint3 m_kPoint3Value{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    KyPointer<KyPosData> m_spPoint3Data;
    uint32_t m_uiLastIdx = 0;
};
