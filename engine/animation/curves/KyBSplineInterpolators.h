// The eight B-spline interpolators: transform (translation 3, rotation 4,
// scale 1), point3, float and colour, each in a plain form and a compact
// form whose control points are 16-bit values with an offset and a half
// range per channel. A channel without control points (handle 0xFFFF, or a
// handle whose points do not fit the data) keeps its stored pose value.
// Main thread.
#pragma once

#include "engine/animation/curves/KyBSplineCompactScalars.h"
#include "engine/animation/curves/KyBSplineInterpolator.h"

// What the single-channel form needs of its value kind: its components as
// floats and its file form.
template <typename Value>
struct KyBSplineValueTraits;
// Adding a value kind means adding a specialization like these; the primary template has no
// definition, so an unsupported kind fails to compile.
template <>
struct KyBSplineValueTraits<float> {
    static constexpr uint32_t kDimension = 1;
    static void FromFloats(const float* values, float& value) { value = values[0]; }
};
template <>
struct KyBSplineValueTraits<KyPoint3> {
    // kDimension is both the number of floats in a control point and the number FromFloats reads,
    // so the two must agree.
    static constexpr uint32_t kDimension = 3;
    static void FromFloats(const float* values, KyPoint3& value) {
        value = {values[0], values[1], values[2]};
    }
};
template <>
struct KyBSplineValueTraits<KyColorA> {
    // Four is also the size of the buffer in ValueUpdate; a kind with more components would need a
    // larger one there.
    static constexpr uint32_t kDimension = 4;
    static void FromFloats(const float* values, KyColorA& value) {
        value = {values[0], values[1], values[2], values[3]};
    }
};

// The point3, float and colour forms: one channel and its stored value.
template <typename Value>
class KyBSplineValueInterpolator : public KyBSplineInterpolator {
public:
    using Traits = KyBSplineValueTraits<Value>;

    // One channel however many components the value has: a colour is one channel of dimension 4,
    // not four channels.
    uint16_t GetChannelCount() const override { return 1; }
    uint32_t GetDimension(uint16_t channel) const override {
        // Other channels report dimension 0 and degree 0, so a caller that asks too far gets an
        // empty channel.
        return channel == 0 ? Traits::kDimension : 0;
    }
    // Degree 3 is a cubic curve, in which each point blends up to four neighbouring control
    // points.
    uint32_t GetDegree(uint16_t channel) const override { return channel == 0 ? 3 : 0; }
    bool GetChannelPosed(uint16_t channel) const override {
        // There is no validity test as in the transform form: without control points any stored
        // value counts as the pose, even the default one.
        return channel == 0 && GetControlPointCount(0) == 0;
    }
    uint32_t GetControlHandle(uint16_t channel) const override {
        return channel == 0 ? m_uiHandle : kInvalidHandle;
    }
    void SetControlHandle(uint32_t handle, uint16_t channel) override {
        // Only the handle changes; m_kValue and m_fLastTime stay, so an Update at the time last
        // evaluated still returns the stored value.
        if (channel == 0) m_uiHandle = handle;
    }

    // For a channel with control points this is the result of the last evaluation, because
    // ValueUpdate writes into the same field.
    const Value& GetPoseValue() const { return m_kValue; }
    // Drops the channel's control points: the value holds.
    void SetPoseValue(const Value& value) {
        // Clearing the handle is what makes the value hold; otherwise the next new time would
        // replace it from the curve.
        m_kValue = value;
        m_uiHandle = kInvalidHandle;
    }

protected:
    KyBSplineValueInterpolator() = default;

    // Always true: the curve's value at a new time, else the stored one.
    bool ValueUpdate(float time, Value& value) {
        // Two calls at time 0.5 evaluate the curve once: the first stores 0.5 in m_fLastTime, the
        // second goes straight to the stored value.
        if (time != m_fLastTime) {
            float values[4];
            // With no curve value, m_kValue is left alone and is returned as the pose.
            if (ChannelValue(0, time, values)) Traits::FromFloats(values, m_kValue);
            // The time is stored even when the curve gave nothing, unlike in the transform form,
            // because here the stored value is always a usable answer.
            m_fLastTime = time;
        }
        value = m_kValue;
        return true;
    }
    // Copies only what this template adds; the classes' CopyMembers runs the base copy first.
    void CopyValue(KyBSplineValueInterpolator* clone) const {
        clone->m_kValue = m_kValue;
        clone->m_uiHandle = m_uiHandle;
    }
    // The pointer must not be null. The IsEqual members check their cast before calling this.
    bool ValueEqual(const KyBSplineValueInterpolator* other) const {
        return other->m_kValue == m_kValue && other->m_uiHandle == m_uiHandle;
    }
    // Value, then handle.
    void LoadValue(KyStream& stream);
    // Const, unlike the SaveBinary members that call it, since writing the record changes nothing
    // here.
    void SaveValue(KyStream& stream) const;

    // Pose and last curve result share this field, so saving after an Update writes the evaluated
    // value.
    Value m_kValue{};
    // Starts without control points, so a new interpolator holds its value until SetControlHandle
    // or a load supplies a handle.
    uint32_t m_uiHandle = kInvalidHandle;
};

class KyBSplinePoint3Interpolator : public KyBSplineValueInterpolator<KyPoint3> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplinePoint3Interpolator)
public:
    KyBSplinePoint3Interpolator() = default;
    // The target is not used; the result depends only on the time and the interpolator's own
    // state.
    bool Update(float time, KyObjectNET* target, KyPoint3& value) override {
        return ValueUpdate(time, value);
    }
    // Tells callers which Update overload this class answers; the two have to be kept in step.
    bool IsPoint3ValueSupported() const override { return true; }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyBSplineFloatInterpolator : public KyBSplineValueInterpolator<float> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplineFloatInterpolator)
public:
    KyBSplineFloatInterpolator() = default;
    // The float form differs from its siblings only in the value type and in showing its value
    // among the debug strings.
    bool Update(float time, KyObjectNET* target, float& value) override {
        return ValueUpdate(time, value);
    }
    bool IsFloatValueSupported() const override { return true; }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyBSplineColorInterpolator : public KyBSplineValueInterpolator<KyColorA> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplineColorInterpolator)
public:
    KyBSplineColorInterpolator() = default;
    bool Update(float time, KyObjectNET* target, KyColorA& value) override {
        return ValueUpdate(time, value);
    }
    // The colour carries alpha, so the four-component query is the one overridden.
    bool IsColorAValueSupported() const override { return true; }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyBSplineTransformInterpolator : public KyBSplineInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplineTransformInterpolator)
public:
    // The values index m_auiHandles and fix the order of the handles in the file, so they must not
    // be renumbered.
    enum Channel : uint16_t { kTranslation = 0, kRotation = 1, kScale = 2 };

    KyBSplineTransformInterpolator() = default;

    // False for an invalid transform (no part valid); channels without
    // control points keep their pose part.
    bool Update(float time, KyObjectNET* target, KyQuatTransform& value) override;
    bool IsTransformValueSupported() const override { return true; }

    uint16_t GetChannelCount() const override { return 3; }
    uint32_t GetDimension(uint16_t channel) const override;
    // All three parts use cubic curves; only their dimensions differ.
    uint32_t GetDegree(uint16_t channel) const override { return channel < 3 ? 3 : 0; }
    // No control points and a valid pose part.
    bool GetChannelPosed(uint16_t channel) const override;
    uint32_t GetControlHandle(uint16_t channel) const override;
    void SetControlHandle(uint32_t handle, uint16_t channel) override;

    // Parts driven by curves show their last evaluated value here, and some parts may be invalid,
    // so test a part before using it.
    const KyQuatTransform& GetPoseValue() const { return m_kValue; }
    // Each drops its channel's control points.
    void SetPoseTranslate(const KyPoint3& translate);
    // The rotation is handed over as given; only the rotation built from a curve in Update is
    // normalized.
    void SetPoseRotate(const tov::Quaternion& rotate);
    void SetPoseScale(float scale);

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    // Each part has its own validity, which lets a curve drive one part while another is posed or
    // absent.
    KyQuatTransform m_kValue;
    // One handle per Channel value, all starting without control points.
    uint32_t m_auiHandles[3] = {kInvalidHandle, kInvalidHandle, kInvalidHandle};
};

// A compact interpolator is its plain form with the scalars that decode its
// control points; every form declares the same members.
#define KY_BSPLINE_COMPACT_INTERPOLATOR(classname, plain, channels)                                \
    class classname : public plain {                                                               \
        KY_DECLARE_RTTI                                                                            \
        KY_DECLARE_CLONING(classname)                                                              \
    public:                                                                                        \
        bool UsesCompactControlPoints() const override { return true; }                            \
        bool GetCompactScalars(uint16_t channel, float& offset, float& halfRange) const override { \
            return m_kScalars.Get(channel, offset, halfRange);                                     \
        }                                                                                          \
        float GetOffset(uint16_t channel) const { return m_kScalars.GetOffset(channel); }          \
        float GetHalfRange(uint16_t channel) const { return m_kScalars.GetHalfRange(channel); }    \
        void SetCompactScalars(uint16_t channel, float offset, float halfRange) {                  \
            m_kScalars.Set(channel, offset, halfRange);                                            \
        }                                                                                          \
        void LoadBinary(KyStream& stream) override;                                                \
        void SaveBinary(KyStream& stream) override;                                                \
        bool IsEqual(const KyObject* other) const override;                                        \
        void GetDebugStrings(KyDebugStringArray& strings) const override;                          \
                                                                                                   \
    private:                                                                                       \
        KyBSplineCompactScalars<channels> m_kScalars;                                              \
    };

// The last argument is the number of channels with their own offset and half range, not the number
// of components. The colour form passes 1, so its four components share one pair, while the
// transform form passes 3 and scales translation, rotation and scale apart. No Update is
// overridden: the compact forms evaluate through their plain form and differ in the two queries
// about control points.
KY_BSPLINE_COMPACT_INTERPOLATOR(KyBSplineCompPoint3Interpolator, KyBSplinePoint3Interpolator, 1)
KY_BSPLINE_COMPACT_INTERPOLATOR(KyBSplineCompFloatInterpolator, KyBSplineFloatInterpolator, 1)
KY_BSPLINE_COMPACT_INTERPOLATOR(KyBSplineCompColorInterpolator, KyBSplineColorInterpolator, 1)
KY_BSPLINE_COMPACT_INTERPOLATOR(KyBSplineCompTransformInterpolator, KyBSplineTransformInterpolator, 3)
