// The eight B-spline evaluators: transform (translation, rotation, scale),
// point3, float and colour, plain and compact, made from the B-spline
// interpolators by the interpolator conversion. Main thread.
#pragma once

#include "engine/animation/curves/KyBSplineCompactScalars.h"
#include "engine/animation/curves/KyBSplineEvaluator.h"
#include "engine/animation/curves/KyQuatTransform.h"

// The point3, float and colour forms: one channel of a type and dimension.
template <uint32_t kDimension, uint8_t kTypeCode>
class KyBSplineValueEvaluator : public KyBSplineEvaluator {
public:
    // Channel 0 is the only one. For any other number the accessors below return a neutral answer,
    // dimension 0 or kInvalidHandle, instead of failing.
    uint16_t GetChannelCount() const override { return 1; }
    uint32_t GetDimension(uint16_t channel) const override { return channel == 0 ? kDimension : 0; }
    uint32_t GetControlHandle(uint16_t channel) const override {
        return channel == 0 ? m_uiHandle : kInvalidHandle;
    }

protected:
    KyBSplineValueEvaluator() = default;
    // Keeps the data and basis only. A derived constructor has to set the handle and then call
    // SetEvalChannelTypes, as the float form does.
    KyBSplineValueEvaluator(KyBSplineData* data, KyBSplineBasisData* basisData)
        : KyBSplineEvaluator(data, basisData) {}
    // The channel is ignored, so this code is returned even for a channel whose dimension is 0.
    uint8_t GetChannelTypeCode(uint16_t) const override { return kTypeCode; }
    // Only stores; the channel bytes are not touched here. SetControlHandle is the public way in,
    // which brings them up to date.
    void StoreHandle(uint32_t handle, uint16_t channel) override {
        if (channel == 0) m_uiHandle = handle;
    }

    // Where the channel's points start in the shared data. It stays invalid until a constructor, a
    // load, a copy or StoreHandle sets it.
    uint32_t m_uiHandle = kInvalidHandle;
};

// Three floats per control point, so 12 bytes plain and 6 compact. The bodies of the methods below
// come from a macro in the .cpp that the three single-channel forms share, so a change there
// affects all of them.
class KyBSplinePoint3Evaluator : public KyBSplineValueEvaluator<3, KyEvaluator::CHANNEL_POINT3> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplinePoint3Evaluator)
public:
    KyBSplinePoint3Evaluator() = default;
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyBSplineFloatEvaluator : public KyBSplineValueEvaluator<1, KyEvaluator::CHANNEL_FLOAT> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplineFloatEvaluator)
public:
    KyBSplineFloatEvaluator() = default;
    // Leaves the time range unset, so the active range reads (0, 0) until SetTimeRange is called.
    KyBSplineFloatEvaluator(KyBSplineData* data, uint32_t handle, KyBSplineBasisData* basisData);
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

// Four floats per point, the same as a rotation; only the type code tells the two apart, so code
// that picks a treatment by dimension alone would mix them up.
class KyBSplineColorEvaluator : public KyBSplineValueEvaluator<4, KyEvaluator::CHANNEL_COLOR> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplineColorEvaluator)
public:
    KyBSplineColorEvaluator() = default;
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

// Three channels of different dimensions share one data block, one basis and one time range. Each
// channel is keyed through its own handle or posed from its part of m_kValue, so a rotation can be
// animated while the scale stays constant.
class KyBSplineTransformEvaluator : public KyBSplineEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplineTransformEvaluator)
public:
    // The flag shares the array with the channel type bytes. It is or-ed in so that bits already
    // set in that element survive, and code that rewrites the channel bytes must leave it alone.
    KyBSplineTransformEvaluator() { m_aiEvalChannelTypes[EVALFLAGINDEX] |= EVAL_FLAG_TRANSFORM; }

    uint16_t GetChannelCount() const override { return 3; }
    uint32_t GetDimension(uint16_t channel) const override;
    uint32_t GetControlHandle(uint16_t channel) const override {
        // The bound is the length of m_auiHandles, and it must stay equal to GetChannelCount.
        return channel < 3 ? m_auiHandles[channel] : kInvalidHandle;
    }

    const KyQuatTransform& GetPoseValue() const { return m_kValue; }
    // Each stores its pose part; with data, the channel's handle goes.
    void SetPoseTranslate(const KyPoint3& translate);
    void SetPoseRotate(const tov::Quaternion& rotate);
    void SetPoseScale(float scale);

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    uint8_t GetChannelTypeCode(uint16_t channel) const override;
    // Overrides a base version that returns false, which is why only this class can pose a channel
    // that has no control points.
    bool GetPosePart(uint16_t channel, float* values) const override;
    // Ignores channels past the third and leaves the bytes to the caller, unlike DropHandle, which
    // recomputes them.
    void StoreHandle(uint32_t handle, uint16_t channel) override {
        if (channel < 3) m_auiHandles[channel] = handle;
    }
    void DropHandle(uint16_t channel);

    // Each part carries its own validity, and an invalid part gives its channel no pose.
    KyQuatTransform m_kValue;
    // Indexed by POSITION, ROTATION and SCALE, and streamed in index order, so changing those
    // constants would change the meaning of saved records.
    uint32_t m_auiHandles[3] = {kInvalidHandle, kInvalidHandle, kInvalidHandle};
};

// Makes a compact form from a plain one by adding the scalars that decoding needs. The handle,
// dimension and type code are inherited, while the component size drops from 4 bytes to 2.
// `channels` sets how many (offset, half range) pairs are kept, and must match the channel count
// of `plain`.
#define KY_BSPLINE_COMPACT_EVALUATOR(classname, plain, channels)                                   \
    class classname : public plain {                                                               \
        KY_DECLARE_RTTI                                                                            \
        KY_DECLARE_CLONING(classname)                                                              \
    public:                                                                                        \
        classname() = default;                                                                     \
        bool UsesCompactControlPoints() const override { return true; }                            \
        bool GetCompactScalars(uint16_t channel, float& offset, float& halfRange) const override { \
            return m_kScalars.Get(channel, offset, halfRange);                                     \
        }                                                                                          \
        /* Other channels are ignored. */                                                          \
        void SetOffset(float value, uint16_t channel) { m_kScalars.SetOffset(channel, value); }    \
        void SetHalfRange(float value, uint16_t channel) {                                         \
            m_kScalars.SetHalfRange(channel, value);                                               \
        }                                                                                          \
        void LoadBinary(KyStream& stream) override;                                                \
        void SaveBinary(KyStream& stream) override;                                                \
        bool IsEqual(const KyObject* other) const override;                                        \
        void GetDebugStrings(KyDebugStringArray& strings) const override;                          \
                                                                                                   \
    private:                                                                                       \
        KyBSplineCompactScalars<channels> m_kScalars;                                              \
    };

// The single-channel forms need one pair. The transform needs three, as its translation, rotation
// and scale are each decoded with their own offset and half range.
KY_BSPLINE_COMPACT_EVALUATOR(KyBSplineCompPoint3Evaluator, KyBSplinePoint3Evaluator, 1)
KY_BSPLINE_COMPACT_EVALUATOR(KyBSplineCompColorEvaluator, KyBSplineColorEvaluator, 1)
KY_BSPLINE_COMPACT_EVALUATOR(KyBSplineCompTransformEvaluator, KyBSplineTransformEvaluator, 3)

class KyBSplineCompFloatEvaluator : public KyBSplineFloatEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSplineCompFloatEvaluator)
public:
    // The macro makes a default constructor only, so this class repeats its members by hand to add
    // the second one. A change to the macro's members has to be made here as well. The bodies in
    // the .cpp still come from the macro shared by the four compact forms.
    KyBSplineCompFloatEvaluator() = default;
    // Scalars unset (3.4028235e38) until SetOffset and SetHalfRange.
    KyBSplineCompFloatEvaluator(KyBSplineData* data, uint32_t handle,
                                KyBSplineBasisData* basisData);
    // Goes together with GetCompactScalars: a class that answers true here must supply the scalars
    // too, or its points cannot be decoded.
    bool UsesCompactControlPoints() const override { return true; }
    bool GetCompactScalars(uint16_t channel, float& offset, float& halfRange) const override {
        return m_kScalars.Get(channel, offset, halfRange);
    }
    void SetOffset(float value, uint16_t channel) { m_kScalars.SetOffset(channel, value); }
    void SetHalfRange(float value, uint16_t channel) { m_kScalars.SetHalfRange(channel, value); }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // Streamed after the plain record, so it follows the handle.
    KyBSplineCompactScalars<1> m_kScalars;
};
