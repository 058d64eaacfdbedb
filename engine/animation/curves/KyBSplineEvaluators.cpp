/*
 * Builds the concrete B-spline evaluators and gives them their copy, stream, comparison and debug
 * code. Every method here runs the base version first and then adds its own part, so a saved
 * record is the common base, then the pose if there is one, then the handles, then the scalars of
 * a compact form. Load and Save of one class must keep that same order, since the values are read
 * back by position alone. Whatever changes a handle or a pose part also has to refresh the channel
 * type bytes, and has to do so last, because they are derived from both.
 */
#include "engine/animation/curves/KyBSplineEvaluators.h"

#include "engine/main/stream/KyStream.h"

// The parent named here is the nearest class with RTTI: the KyBSplineValueEvaluator template has
// none, so the single-channel forms name KyBSplineEvaluator. Each compact form names its plain
// form, so a cast to the plain class accepts the compact one too.
KY_IMPLEMENT_RTTI(KyBSplinePoint3Evaluator, KyBSplineEvaluator)
KY_IMPLEMENT_RTTI(KyBSplineFloatEvaluator, KyBSplineEvaluator)
KY_IMPLEMENT_RTTI(KyBSplineColorEvaluator, KyBSplineEvaluator)
KY_IMPLEMENT_RTTI(KyBSplineTransformEvaluator, KyBSplineEvaluator)
KY_IMPLEMENT_RTTI(KyBSplineCompPoint3Evaluator, KyBSplinePoint3Evaluator)
KY_IMPLEMENT_RTTI(KyBSplineCompFloatEvaluator, KyBSplineFloatEvaluator)
KY_IMPLEMENT_RTTI(KyBSplineCompColorEvaluator, KyBSplineColorEvaluator)
KY_IMPLEMENT_RTTI(KyBSplineCompTransformEvaluator, KyBSplineTransformEvaluator)
KY_IMPLEMENT_CLONING(KyBSplinePoint3Evaluator)
KY_IMPLEMENT_CLONING(KyBSplineFloatEvaluator)
KY_IMPLEMENT_CLONING(KyBSplineColorEvaluator)
KY_IMPLEMENT_CLONING(KyBSplineTransformEvaluator)
KY_IMPLEMENT_CLONING(KyBSplineCompPoint3Evaluator)
KY_IMPLEMENT_CLONING(KyBSplineCompFloatEvaluator)
KY_IMPLEMENT_CLONING(KyBSplineCompColorEvaluator)
KY_IMPLEMENT_CLONING(KyBSplineCompTransformEvaluator)

KyBSplineFloatEvaluator::KyBSplineFloatEvaluator(KyBSplineData* data, uint32_t handle,
                                                 KyBSplineBasisData* basisData)
    : KyBSplineValueEvaluator(data, basisData) {
    // The handle must be stored before the channel bytes are computed. The base constructors only
    // keep the data and basis, and until this line the handle is still kInvalidHandle.
    m_uiHandle = handle;
    SetEvalChannelTypes();
}

KyBSplineCompFloatEvaluator::KyBSplineCompFloatEvaluator(KyBSplineData* data, uint32_t handle,
                                                         KyBSplineBasisData* basisData)
    : KyBSplineFloatEvaluator(data, handle, basisData) {
    // The plain constructor has already computed the bytes, but a virtual call made there reaches
    // only the plain class, so the points were measured at 4 bytes per component. Here
    // UsesCompactControlPoints answers true and the same points count 2 bytes: 8 float points need
    // 16 bytes, not 32. Without this second call a channel would keep the type found for the plain
    // size.
    SetEvalChannelTypes();
}

// ---- The single-channel forms: the base record, then the handle.

#define KY_BSPLINE_VALUE_EVALUATOR(classname, handleName)                    \
    void classname::CopyMembers(classname* clone, KyCloneContext& context) { \
        KyBSplineEvaluator::CopyMembers(clone, context);                     \
        clone->m_uiHandle = m_uiHandle;                                      \
    }                                                                        \
    void classname::LoadBinary(KyStream& stream) {                           \
        KyBSplineEvaluator::LoadBinary(stream);                              \
        stream.Read(m_uiHandle);                                             \
    }                                                                        \
    void classname::SaveBinary(KyStream& stream) {                           \
        KyBSplineEvaluator::SaveBinary(stream);                              \
        stream.Write(m_uiHandle);                                            \
    }                                                                        \
    bool classname::IsEqual(const KyObject* other) const {                   \
        if (!KyBSplineEvaluator::IsEqual(other)) return false;               \
        const auto* evaluator = KyDynamicCast<classname>(other);             \
        return evaluator != nullptr && evaluator->m_uiHandle == m_uiHandle;  \
    }                                                                        \
    void classname::GetDebugStrings(KyDebugStringArray& strings) const {     \
        KyBSplineEvaluator::GetDebugStrings(strings);                        \
        strings.Add(KyGetDebugStringHeader(classname::ms_RTTI.GetName()));   \
        strings.Add(KyGetDebugStringUInt(handleName, m_uiHandle));           \
    }

// These bodies call KyBSplineEvaluator directly, as the template between them declares none of
// these methods. Equality compares the handle itself, so equal curves stored at different places
// in the data do not match. The quoted name is only the label in the debug strings.
KY_BSPLINE_VALUE_EVALUATOR(KyBSplinePoint3Evaluator, "m_kPoint3CPHandle")
KY_BSPLINE_VALUE_EVALUATOR(KyBSplineFloatEvaluator, "m_kFloatCPHandle")
KY_BSPLINE_VALUE_EVALUATOR(KyBSplineColorEvaluator, "m_kColorACPHandle")
#undef KY_BSPLINE_VALUE_EVALUATOR

// ---- The compact forms: their plain record, then the scalars.

KY_BSPLINE_COMPACT_MEMBERS(KyBSplineCompPoint3Evaluator, KyBSplinePoint3Evaluator)
KY_BSPLINE_COMPACT_MEMBERS(KyBSplineCompFloatEvaluator, KyBSplineFloatEvaluator)
KY_BSPLINE_COMPACT_MEMBERS(KyBSplineCompColorEvaluator, KyBSplineColorEvaluator)
KY_BSPLINE_COMPACT_MEMBERS(KyBSplineCompTransformEvaluator, KyBSplineTransformEvaluator)

// ---- The transform form.

void KyBSplineTransformEvaluator::CopyMembers(KyBSplineTransformEvaluator* clone,
                                              KyCloneContext& context) {
    // The pose and the handles are copied together, because a channel takes its value from one or
    // the other.
    KyBSplineEvaluator::CopyMembers(clone, context);
    clone->m_kValue = m_kValue;
    for (int i = 0; i < 3; ++i) clone->m_auiHandles[i] = m_auiHandles[i];
}

// Floats per control point. An unknown channel gives 0, which also makes its allocated size 0. A
// rotation with 10 points takes 4 * 10 * 4 = 160 bytes plain and 80 compact.
uint32_t KyBSplineTransformEvaluator::GetDimension(uint16_t channel) const {
    switch (channel) {
        case POSITION:
            return 3;
        case ROTATION:
            return 4;
        case SCALE:
            return 1;
        default:
            return 0;
    }
}

uint8_t KyBSplineTransformEvaluator::GetChannelTypeCode(uint16_t channel) const {
    switch (channel) {
        case POSITION:
            return CHANNEL_POINT3;
        case ROTATION:
            return CHANNEL_ROTATION;
        // SCALE lands here, and so does a channel that does not exist, so the code returned cannot
        // tell whether a channel is valid.
        default:
            return CHANNEL_FLOAT;
    }
}

// Validity is checked per part, so a transform can pose its translation and still have no scale.
// On false nothing is written to `values`; on true it receives as many floats as GetDimension
// gives, so the caller needs room for four.
bool KyBSplineTransformEvaluator::GetPosePart(uint16_t channel, float* values) const {
    switch (channel) {
        case POSITION:
            if (!m_kValue.IsTranslateValid()) return false;
            values[0] = m_kValue.m_kTranslate.x;
            values[1] = m_kValue.m_kTranslate.y;
            values[2] = m_kValue.m_kTranslate.z;
            return true;
        case ROTATION:
            if (!m_kValue.IsRotateValid()) return false;
            // The order is w, x, y, z; whoever reads the four floats has to build the quaternion
            // with w first.
            values[0] = m_kValue.m_kRotate.w;
            values[1] = m_kValue.m_kRotate.x;
            values[2] = m_kValue.m_kRotate.y;
            values[3] = m_kValue.m_kRotate.z;
            return true;
        case SCALE:
            if (!m_kValue.IsScaleValid()) return false;
            values[0] = m_kValue.m_fScale;
            return true;
        default:
            return false;
    }
}

// Turns a keyed channel into a posed one. The caller stores the pose part first, because the bytes
// computed at the end depend on the pose as well as on the handle. Without data the handle is left
// as it is. The channel is used as an index unchecked, so it must be one of the three constants.
void KyBSplineTransformEvaluator::DropHandle(uint16_t channel) {
    if (m_spData) m_auiHandles[channel] = kInvalidHandle;
    SetEvalChannelTypes();
}

void KyBSplineTransformEvaluator::SetPoseTranslate(const KyPoint3& translate) {
    m_kValue.SetTranslate(translate);
    DropHandle(POSITION);
}

void KyBSplineTransformEvaluator::SetPoseRotate(const tov::Quaternion& rotate) {
    m_kValue.SetRotate(rotate);
    DropHandle(ROTATION);
}

void KyBSplineTransformEvaluator::SetPoseScale(float scale) {
    m_kValue.SetScale(scale);
    DropHandle(SCALE);
}

// Only raw handles are read here. The links to the data and basis are resolved later, so no handle
// can be checked against the data yet.
void KyBSplineTransformEvaluator::LoadBinary(KyStream& stream) {
    KyBSplineEvaluator::LoadBinary(stream);
    m_kValue.LoadBinary(stream);
    for (uint32_t& handle : m_auiHandles) stream.Read(handle);
}

void KyBSplineTransformEvaluator::SaveBinary(KyStream& stream) {
    KyBSplineEvaluator::SaveBinary(stream);
    m_kValue.SaveBinary(stream);
    // Three handles are written in array order even when some are invalid, so the record has the
    // same layout for every mix of keyed and posed channels.
    for (uint32_t handle : m_auiHandles) stream.Write(handle);
}

bool KyBSplineTransformEvaluator::IsEqual(const KyObject* other) const {
    if (!KyBSplineEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyBSplineTransformEvaluator>(other);
    if (evaluator == nullptr || !(evaluator->m_kValue == m_kValue)) return false;
    // Handles are compared for posed channels too, so equal poses are not enough when one
    // evaluator still has a handle.
    for (int i = 0; i < 3; ++i)
        if (evaluator->m_auiHandles[i] != m_auiHandles[i]) return false;
    return true;
}

void KyBSplineTransformEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyBSplineEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBSplineTransformEvaluator::ms_RTTI.GetName()));
    m_kValue.GetDebugStrings(strings);
    strings.Add(KyGetDebugStringUInt("m_kTransCPHandle", m_auiHandles[POSITION]));
    strings.Add(KyGetDebugStringUInt("m_kRotCPHandle", m_auiHandles[ROTATION]));
    strings.Add(KyGetDebugStringUInt("m_kScaleCPHandle", m_auiHandles[SCALE]));
}
