// KyTransformInterpolator: a node's local transform over time from the
// three channels of a shared KyTransformData (position, rotation, scale);
// a channel without keys carries its pose value. Used by the transform
// controller and blend interpolators. Main thread.
#pragma once

#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/keys/KyTransformData.h"

class KyTransformInterpolator : public KyKeyBasedInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTransformInterpolator)
public:
    static constexpr uint16_t POSITION = 0;
    static constexpr uint16_t ROTATION = 1;
    static constexpr uint16_t SCALE = 2;

    KyTransformInterpolator() = default;
    explicit KyTransformInterpolator(const KyQuatTransform& poseValue)
        : m_kTransformValue(poseValue) {}

    // Every part: keyed ones from their keys at the time (each held at its
    // own keys' ends), the others from the pose value. False when no part is
    // valid.
    bool Update(float time, KyObjectNET* target, KyQuatTransform& value) override;
    // Update without the copy, for callers that know the class (a blend's
    // slots): the value at the time, left in the interpolator's own value
    // until its next update. Every part is invalid where Update would fail.
    const KyQuatTransform& Evaluate(float time) {
        if (time != m_fLastTime) {
            if (m_spData) UpdateKeyedParts(time, nullptr);
            if (!m_kTransformValue.IsInvalid()) m_fLastTime = time;
        }
        return m_kTransformValue;
    }
    // Evaluate where it would make nothing: the value when the time is the
    // last one or nothing is keyed (a posed interpolator's), else null with
    // nothing done. For a blend's loop that must make no call.
    const KyQuatTransform* EvaluateUnkeyed(float time) {
        if (time != m_fLastTime) {
            if (m_spData) return nullptr;
            if (!m_kTransformValue.IsInvalid()) m_fLastTime = time;
        }
        return &m_kTransformValue;
    }
    bool IsTransformValueSupported() const override { return true; }
    // Constant channels become pose values; the data goes when no keys are left.
    void Collapse() override;
    void GetActiveTimeRange(float& begin, float& end) const override;
    void GuaranteeTimeRange(float start, float end) override;
    KyInterpolator* GetSequenceInterpolator(float start, float end) override;

    uint16_t GetKeyChannelCount() const override { return 3; }
    uint32_t GetKeyCount(uint16_t channel) const override;
    KyAnimationKey::KeyType GetKeyType(uint16_t channel) const override;
    KyAnimationKey::KeyContent GetKeyContent(uint16_t channel) const override;
    KyAnimationKey* GetKeyArray(uint16_t channel) const override;
    uint8_t GetKeyStride(uint16_t channel) const override;
    bool GetChannelPosed(uint16_t channel) const override;

    // Valid parts of the value become pose values and drop their keys.
    void SetPoseValue(const KyQuatTransform& value);
    const KyQuatTransform& GetPoseValue() const { return m_kTransformValue; }
    void SetTransformData(KyTransformData* data);
    KyTransformData* GetTransformData() const { return m_spData; }
    KyAnimationKey* GetPosKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                               uint8_t& stride) const;

    // Pose value, then the data's link.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // Where the last search found the time when the data's channels share
    // their key times: inside the segment from key i to key i + 1 of every
    // keyed channel, t0 < t1. A later time within [t0, t1] gives the search
    // the same answer (it starts at i and stays there) and the same
    // parameter, so it reads this record and goes straight to the segment
    // functions; the search, its guards at the keys' ends and at equal
    // times, and the kinds' table checks run again only when the time leaves
    // the segment or the data's keys change. Values are read from the keys
    // themselves, so a value changed in place is seen at once. Kept small
    // and next to the value and the data's pointer: an update inside its
    // segment reads only these lines of the interpolator, and a frame of
    // many interpolators is bound by the lines it reads.
    struct Segment {
        uint32_t stamp = 0;                  // the data's key stamp when found; 0: no segment
        float t0 = 0.0f;                     // key i's time
        float t1 = 0.0f;                     // key i + 1's
        float span = 0.0f;                   // t1 - t0, the parameter's divisor
        const KyAnimationKey* key0[3] = {};  // each channel's key i; null: not keyed
        uint8_t stride[3] = {};              // its keys' stride: key i + 1 follows key i by it
        uint8_t type[3] = {KyAnimationKey::KEY_NONE, KyAnimationKey::KEY_NONE,
                           KyAnimationKey::KEY_NONE};  // its kind (a KeyType)
        // Every channel keyed with a usual kind (linear, Bezier or TCB): the
        // three kinds in one number (KindsOf), for Update's one switch over
        // them in place of a test and a compare chain a channel; 0 else.
        uint8_t kinds = 0;
        const KyAnimationKey* Key1(uint16_t channel) const {
            return KyAnimationKey::GetKeyAt(key0[channel], 1, stride[channel]);
        }
        KyAnimationKey::KeyType Type(uint16_t channel) const {
            return static_cast<KyAnimationKey::KeyType>(type[channel]);
        }
    };

    // Every keyed part from the remembered segment, into the value and, when
    // given, the copy, which takes the other parts from the value; false
    // (nothing done) when the time is not in it. Inline in the source, where
    // Update and UpdateKeyedParts use it.
    inline bool UpdateInSegment(float time, KyQuatTransform* copy);
    // UpdateInSegment's parts at u for channels all keyed with these kinds.
    template <KyAnimationKey::KeyType Pos, KyAnimationKey::KeyType Rot,
              KyAnimationKey::KeyType Scale>
    inline void UpdateKindsInSegment(float u, KyQuatTransform& copy);
    // After a shared search: remember where it found the time, or nothing.
    void RememberSegment(const KyAnimationKey::Position& at, const KyAnimationKey* timing,
                         uint8_t timingStride);

    // Every keyed part at the time, into the value and, when given, the
    // copy: from the remembered segment, else from the keys' searches.
    void UpdateKeyedParts(float time, KyQuatTransform* copy);
    void SearchKeyedParts(float time, KyQuatTransform* copy);
    // The same with one key search and one division for every keyed part,
    // when the data's channels share their key times and the parts'
    // remembered indices agree (false, nothing done, when they do not).
    bool UpdateKeyedPartsTogether(float time, KyQuatTransform* copy);

    KyQuatTransform m_kTransformValue;
    KyPointer<KyTransformData> m_spData;
    Segment m_kSegment;
    uint32_t m_uiLastTransIdx = 0;
    uint32_t m_uiLastRotIdx = 0;
    uint32_t m_uiLastScaleIdx = 0;
};

// What the transform interpolator and evaluator share over their data.
namespace kytransform {
KyAnimationKey* Channel(const KyTransformData* data, uint16_t channel, uint32_t& count,
                        KyAnimationKey::KeyType& type, uint8_t& stride);
KyAnimationKey::KeyContent ContentOf(uint16_t channel);
bool PartValid(const KyQuatTransform& value, uint16_t channel);
void ClearChannel(KyTransformData& data, uint16_t channel);
// Constant channels into the pose value; the data released (null) when no
// keys are left.
void Collapse(KyPointer<KyTransformData>& data, KyQuatTransform& pose);
// The span of every channel's keys (Euler axes each); (0, 0) without any.
void TimeRange(const KyTransformData* data, float& begin, float& end);
}  // namespace kytransform
