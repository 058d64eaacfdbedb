// KyInterpolator: computes a value of one kind for a time on request;
// controllers own interpolators and write what they answer into their
// targets. KyKeyBasedInterpolator is the base of those whose values come
// from key arrays. Main thread (the scene-graph update).
#pragma once

#include <cfloat>

#include "engine/animation/curves/KyQuatTransform.h"
#include "engine/animation/keys/KyAnimationKey.h"
#include "engine/main/object/KyObject.h"

class KyObjectNET;

class KyInterpolator : public KyObject {
    KY_DECLARE_RTTI
public:
    // Files of exactly this version carry four more bytes after the base.
    static constexpr uint32_t kVersionWithPadding = 0x14050001;  // 20.5.0.1

    ~KyInterpolator() override = default;

    // Each answers true only when it wrote a valid value of its kind; the
    // base writes nothing and answers false.
    virtual bool Update(float time, KyObjectNET* target, KyQuatTransform& value);
    virtual bool Update(float time, KyObjectNET* target, KyColorA& value);
    virtual bool Update(float time, KyObjectNET* target, KyPoint3& value);
    virtual bool Update(float time, KyObjectNET* target, tov::Quaternion& value);
    virtual bool Update(float time, KyObjectNET* target, float& value);
    virtual bool Update(float time, KyObjectNET* target, bool& value);
    // True from exactly the query of the interpolator's own kind.
    virtual bool IsBoolValueSupported() const { return false; }
    virtual bool IsFloatValueSupported() const { return false; }
    virtual bool IsQuaternionValueSupported() const { return false; }
    virtual bool IsPoint3ValueSupported() const { return false; }
    virtual bool IsColorAValueSupported() const { return false; }
    virtual bool IsTransformValueSupported() const { return false; }
    // Replaces constant key data by a pose value.
    virtual void Collapse() {}
    virtual void GetActiveTimeRange(float& begin, float& end) const;
    // Makes sure the key data has keys at both ends of the range.
    virtual void GuaranteeTimeRange(float start, float end) {}
    // A clone; key-based kinds also cut their keys to the range. Null when
    // the clone cannot be made.
    virtual KyInterpolator* GetSequenceInterpolator(float start, float end);
    virtual bool AlwaysUpdate() const { return false; }

    float GetLastTime() const { return m_fLastTime; }

    void LoadBinary(KyStream& stream) override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyInterpolator() = default;
    // Copies nothing: a clone starts with no last time.
    void CopyMembers(KyInterpolator* clone, KyCloneContext& context);

    // The time of the last successful Update, the cache key of its value.
    float m_fLastTime = -FLT_MAX;
};

class KyKeyBasedInterpolator : public KyInterpolator {
    KY_DECLARE_RTTI
public:
    virtual uint16_t GetKeyChannelCount() const = 0;
    virtual uint32_t GetKeyCount(uint16_t channel) const = 0;
    virtual KyAnimationKey::KeyType GetKeyType(uint16_t channel) const = 0;
    virtual KyAnimationKey::KeyContent GetKeyContent(uint16_t channel) const = 0;
    virtual KyAnimationKey* GetKeyArray(uint16_t channel) const = 0;
    virtual uint8_t GetKeyStride(uint16_t channel) const = 0;
    // No key data but a valid pose value.
    virtual bool GetChannelPosed(uint16_t channel) const = 0;

    // The span of every channel's keys; (0, 0) without keys.
    void GetActiveTimeRange(float& begin, float& end) const override;
    KyAnimationKey* GetKeyAt(uint32_t index, uint16_t channel) const;

protected:
    KyKeyBasedInterpolator() = default;
    void CopyMembers(KyKeyBasedInterpolator* clone, KyCloneContext& context);
};

// The span of the keys of channels 0 to count − 1; (0, 0) without keys.
template <typename Owner>
void KyKeyChannelsTimeRange(const Owner& owner, float& begin, float& end) {
    begin = FLT_MAX;
    end = -FLT_MAX;
    for (uint16_t channel = 0; channel < owner.GetKeyChannelCount(); ++channel) {
        const KyAnimationKey* keys = owner.GetKeyArray(channel);
        const uint32_t count = owner.GetKeyCount(channel);
        if (keys == nullptr || count == 0) continue;
        const float first = keys->m_time;
        const float last =
            KyAnimationKey::GetKeyAt(keys, count - 1, owner.GetKeyStride(channel))->m_time;
        if (begin > first) begin = first;
        if (end < last) end = last;
    }
    if (begin == FLT_MAX && end == -FLT_MAX) begin = end = 0.0f;
}
