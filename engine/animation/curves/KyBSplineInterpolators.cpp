/*
 * Curve interpolators whose channels either follow B-spline control points or hold a stored value.
 * The single-channel forms take their members from one macro, which runs the base step first and
 * then the helpers of the shared class template; the transform form is written out by hand for its
 * three channels. Update writes curve results into the same field that holds the pose, so a
 * channel that yields nothing keeps its last value. Loading and saving must visit the fields in
 * one order: base record, value, handles, and for the compact forms their scalars last.
 */
#include "engine/animation/curves/KyBSplineInterpolators.h"

#include "engine/main/stream/KyStream.h"

// The second name is the RTTI parent. The value forms name KyBSplineInterpolator, although in C++
// they derive from it through the class template, because the template declares no RTTI of its
// own. The compact forms name their plain form.
KY_IMPLEMENT_RTTI(KyBSplinePoint3Interpolator, KyBSplineInterpolator)
KY_IMPLEMENT_RTTI(KyBSplineFloatInterpolator, KyBSplineInterpolator)
KY_IMPLEMENT_RTTI(KyBSplineColorInterpolator, KyBSplineInterpolator)
KY_IMPLEMENT_RTTI(KyBSplineTransformInterpolator, KyBSplineInterpolator)
KY_IMPLEMENT_RTTI(KyBSplineCompPoint3Interpolator, KyBSplinePoint3Interpolator)
KY_IMPLEMENT_RTTI(KyBSplineCompFloatInterpolator, KyBSplineFloatInterpolator)
KY_IMPLEMENT_RTTI(KyBSplineCompColorInterpolator, KyBSplineColorInterpolator)
KY_IMPLEMENT_RTTI(KyBSplineCompTransformInterpolator, KyBSplineTransformInterpolator)
KY_IMPLEMENT_CLONING(KyBSplinePoint3Interpolator)
KY_IMPLEMENT_CLONING(KyBSplineFloatInterpolator)
KY_IMPLEMENT_CLONING(KyBSplineColorInterpolator)
KY_IMPLEMENT_CLONING(KyBSplineTransformInterpolator)
KY_IMPLEMENT_CLONING(KyBSplineCompPoint3Interpolator)
KY_IMPLEMENT_CLONING(KyBSplineCompFloatInterpolator)
KY_IMPLEMENT_CLONING(KyBSplineCompColorInterpolator)
KY_IMPLEMENT_CLONING(KyBSplineCompTransformInterpolator)

namespace {

// One overload per value kind, chosen by the type of m_kValue. The overloads must stand above the
// templates that call them, or the lookup from inside LoadValue and SaveValue will not find them.
void LoadPlain(KyStream& stream, float& value) {
    stream.Read(value);
}
void LoadPlain(KyStream& stream, KyPoint3& value) {
    stream.Read(value.x);
    stream.Read(value.y);
    stream.Read(value.z);
}
// The component order r, g, b, a is part of the file format and has to match the colour overload
// of SavePlain.
void LoadPlain(KyStream& stream, KyColorA& value) {
    stream.Read(value.r);
    stream.Read(value.g);
    stream.Read(value.b);
    stream.Read(value.a);
}
// The writing half of the pairs above; changing the order or type of a component here without its
// reader makes saved records unreadable.
void SavePlain(KyStream& stream, float value) {
    stream.Write(value);
}
void SavePlain(KyStream& stream, const KyPoint3& value) {
    stream.Write(value.x);
    stream.Write(value.y);
    stream.Write(value.z);
}
void SavePlain(KyStream& stream, const KyColorA& value) {
    stream.Write(value.r);
    stream.Write(value.g);
    stream.Write(value.b);
    stream.Write(value.a);
}

}  // namespace

template <typename Value>
void KyBSplineValueInterpolator<Value>::LoadValue(KyStream& stream) {
    // The value's size in the stream depends on its kind, so the handle can be found only after
    // the whole value is read.
    LoadPlain(stream, m_kValue);
    stream.Read(m_uiHandle);
}

template <typename Value>
void KyBSplineValueInterpolator<Value>::SaveValue(KyStream& stream) const {
    SavePlain(stream, m_kValue);
    stream.Write(m_uiHandle);
}

// The bodies of LoadValue and SaveValue live in this source file, so code elsewhere links only
// against the kinds instantiated here. A further kind needs a line here, a LoadPlain and SavePlain
// overload, and a KyBSplineValueTraits specialization.
template class KyBSplineValueInterpolator<float>;
template class KyBSplineValueInterpolator<KyPoint3>;
template class KyBSplineValueInterpolator<KyColorA>;

// ---- The single-channel forms.

#define KY_BSPLINE_VALUE_CLASS(classname, handleName, extraStrings)          \
    void classname::CopyMembers(classname* clone, KyCloneContext& context) { \
        KyBSplineInterpolator::CopyMembers(clone, context);                  \
        CopyValue(clone);                                                    \
    }                                                                        \
    void classname::LoadBinary(KyStream& stream) {                           \
        KyBSplineInterpolator::LoadBinary(stream);                           \
        LoadValue(stream);                                                   \
    }                                                                        \
    void classname::SaveBinary(KyStream& stream) {                           \
        KyBSplineInterpolator::SaveBinary(stream);                           \
        SaveValue(stream);                                                   \
    }                                                                        \
    bool classname::IsEqual(const KyObject* other) const {                   \
        if (!KyBSplineInterpolator::IsEqual(other)) return false;            \
        const auto* interpolator = KyDynamicCast<classname>(other);          \
        return interpolator != nullptr && ValueEqual(interpolator);          \
    }                                                                        \
    void classname::GetDebugStrings(KyDebugStringArray& strings) const {     \
        KyBSplineInterpolator::GetDebugStrings(strings);                     \
        strings.Add(KyGetDebugStringHeader(classname::ms_RTTI.GetName()));   \
        extraStrings;                                                        \
        strings.Add(KyGetDebugStringUInt(handleName, m_uiHandle));           \
    }

// Each use defines the cloning, streaming, comparison and debug members of one class. The third
// argument is a statement: the float form uses it to print its value, and the others pass (void)0
// because they add nothing there.
KY_BSPLINE_VALUE_CLASS(KyBSplinePoint3Interpolator, "m_kPoint3CPHandle", (void)0)
KY_BSPLINE_VALUE_CLASS(KyBSplineFloatInterpolator, "m_kFloatCPHandle",
                       strings.Add(KyGetDebugStringFloat("m_fFloatValue", m_kValue)))
KY_BSPLINE_VALUE_CLASS(KyBSplineColorInterpolator, "m_kColorACPHandle", (void)0)
#undef KY_BSPLINE_VALUE_CLASS

// ---- The compact forms: their plain record, then the scalars.

KY_BSPLINE_COMPACT_MEMBERS(KyBSplineCompPoint3Interpolator, KyBSplinePoint3Interpolator)
KY_BSPLINE_COMPACT_MEMBERS(KyBSplineCompFloatInterpolator, KyBSplineFloatInterpolator)
KY_BSPLINE_COMPACT_MEMBERS(KyBSplineCompColorInterpolator, KyBSplineColorInterpolator)
KY_BSPLINE_COMPACT_MEMBERS(KyBSplineCompTransformInterpolator, KyBSplineTransformInterpolator)

// ---- The transform form.

void KyBSplineTransformInterpolator::CopyMembers(KyBSplineTransformInterpolator* clone,
                                                 KyCloneContext& context) {
    // The handles are copied as plain numbers, so they fit the clone only together with the
    // control point data that the base part deals with.
    KyBSplineInterpolator::CopyMembers(clone, context);
    clone->m_kValue = m_kValue;
    for (int i = 0; i < 3; ++i) clone->m_auiHandles[i] = m_auiHandles[i];
}

uint32_t KyBSplineTransformInterpolator::GetDimension(uint16_t channel) const {
    // The counts are floats per control point, 8 over the three channels. Rotation's 4 is the
    // largest and sets the size of the buffer in Update.
    switch (channel) {
        case kTranslation:
            return 3;
        case kRotation:
            return 4;
        case kScale:
            return 1;
        default:
            return 0;
    }
}

bool KyBSplineTransformInterpolator::GetChannelPosed(uint16_t channel) const {
    // A channel with control points is driven by its curve and so is not posed, whatever m_kValue
    // holds. The range test also lets the default case below stand for scale alone.
    if (channel >= 3 || GetControlPointCount(channel) != 0) return false;
    switch (channel) {
        case kTranslation:
            return m_kValue.IsTranslateValid();
        case kRotation:
            return m_kValue.IsRotateValid();
        default:
            return m_kValue.IsScaleValid();
    }
}

uint32_t KyBSplineTransformInterpolator::GetControlHandle(uint16_t channel) const {
    // An index past scale reads as having no control points instead of reaching beyond the array.
    return channel < 3 ? m_auiHandles[channel] : kInvalidHandle;
}

void KyBSplineTransformInterpolator::SetControlHandle(uint32_t handle, uint16_t channel) {
    if (channel < 3) m_auiHandles[channel] = handle;
}

void KyBSplineTransformInterpolator::SetPoseTranslate(const KyPoint3& translate) {
    // Both steps are needed: with the handle left in place, the next Update at a new time would
    // overwrite the pose from the curve. m_fLastTime can stay, since an Update at the same time
    // returns m_kValue, which already has the new part.
    m_kValue.SetTranslate(translate);
    m_auiHandles[kTranslation] = kInvalidHandle;
}

void KyBSplineTransformInterpolator::SetPoseRotate(const tov::Quaternion& rotate) {
    m_kValue.SetRotate(rotate);
    m_auiHandles[kRotation] = kInvalidHandle;
}

void KyBSplineTransformInterpolator::SetPoseScale(float scale) {
    m_kValue.SetScale(scale);
    m_auiHandles[kScale] = kInvalidHandle;
}

bool KyBSplineTransformInterpolator::Update(float time, KyObjectNET*, KyQuatTransform& value) {
    // A repeated time skips the curves and gives the stored transform, including any pose part set
    // since then.
    if (time == m_fLastTime) {
        value = m_kValue;
        return !m_kValue.IsInvalid();
    }
    // Each channel is evaluated on its own, so a curve for translation can run beside a fixed
    // rotation and scale. A false result leaves that part of m_kValue untouched.
    float values[4];
    if (ChannelValue(kTranslation, time, values))
        m_kValue.SetTranslate({values[0], values[1], values[2]});
    if (ChannelValue(kRotation, time, values)) {
        tov::Quaternion rotate;
        // Rotation control points hold w first, then x, y, z.
        rotate.w = values[0];
        rotate.x = values[1];
        rotate.y = values[2];
        rotate.z = values[3];
        // Blending the four components separately does not keep unit length, so the result is
        // normalized before it is stored as a rotation.
        rotate.FastNormalize();
        m_kValue.SetRotate(rotate);
    }
    if (ChannelValue(kScale, time, values)) m_kValue.SetScale(values[0]);
    value = m_kValue;
    // The time is recorded only for a valid result. After a failure the same time is evaluated
    // again, so parts supplied in between are picked up.
    if (m_kValue.IsInvalid()) return false;
    m_fLastTime = time;
    return true;
}

void KyBSplineTransformInterpolator::LoadBinary(KyStream& stream) {
    KyBSplineInterpolator::LoadBinary(stream);
    m_kValue.LoadBinary(stream);
    // The handles follow in array order, translation, rotation, scale, which ties the Channel
    // values to the file format.
    for (uint32_t& handle : m_auiHandles) stream.Read(handle);
}

void KyBSplineTransformInterpolator::SaveBinary(KyStream& stream) {
    KyBSplineInterpolator::SaveBinary(stream);
    m_kValue.SaveBinary(stream);
    for (uint32_t handle : m_auiHandles) stream.Write(handle);
}

bool KyBSplineTransformInterpolator::IsEqual(const KyObject* other) const {
    if (!KyBSplineInterpolator::IsEqual(other)) return false;
    const auto* interpolator = KyDynamicCast<KyBSplineTransformInterpolator>(other);
    // The cast gives null for another type, and that must be tested before the members are read.
    if (interpolator == nullptr || !(interpolator->m_kValue == m_kValue)) return false;
    for (int i = 0; i < 3; ++i)
        if (interpolator->m_auiHandles[i] != m_auiHandles[i]) return false;
    return true;
}

void KyBSplineTransformInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyBSplineInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBSplineTransformInterpolator::ms_RTTI.GetName()));
    m_kValue.GetDebugStrings(strings);
    // The labels name the handles one by one, although they are stored as a single array.
    strings.Add(KyGetDebugStringUInt("m_kTransCPHandle", m_auiHandles[kTranslation]));
    strings.Add(KyGetDebugStringUInt("m_kRotCPHandle", m_auiHandles[kRotation]));
    strings.Add(KyGetDebugStringUInt("m_kScaleCPHandle", m_auiHandles[kScale]));
}
