// The typed blends: the value records, the quaternion, bool and transform
// blends, and cloning.
#include "engine/animation/blends/KyTypedBlendInterpolators.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyBlendFloatInterpolator, KyBlendInterpolator)
KY_IMPLEMENT_RTTI(KyBlendPoint3Interpolator, KyBlendInterpolator)
KY_IMPLEMENT_RTTI(KyBlendColorInterpolator, KyBlendInterpolator)
KY_IMPLEMENT_RTTI(KyBlendBoolInterpolator, KyBlendInterpolator)
KY_IMPLEMENT_RTTI(KyBlendQuaternionInterpolator, KyBlendInterpolator)
KY_IMPLEMENT_RTTI(KyBlendTransformInterpolator, KyBlendInterpolator)
KY_IMPLEMENT_CLONING(KyBlendFloatInterpolator)
KY_IMPLEMENT_CLONING(KyBlendPoint3Interpolator)
KY_IMPLEMENT_CLONING(KyBlendColorInterpolator)
KY_IMPLEMENT_CLONING(KyBlendBoolInterpolator)
KY_IMPLEMENT_CLONING(KyBlendQuaternionInterpolator)
KY_IMPLEMENT_CLONING(KyBlendTransformInterpolator)

namespace {

void ReadValue(KyStream& stream, float& value) { stream.Read(value); }
void ReadValue(KyStream& stream, KyPoint3& value) {
    stream.Read(value.x);
    stream.Read(value.y);
    stream.Read(value.z);
}
void ReadValue(KyStream& stream, KyColorA& value) {
    stream.Read(value.r);
    stream.Read(value.g);
    stream.Read(value.b);
    stream.Read(value.a);
}
void WriteValue(KyStream& stream, const float& value) { stream.Write(value); }
void WriteValue(KyStream& stream, const KyPoint3& value) {
    stream.Write(value.x);
    stream.Write(value.y);
    stream.Write(value.z);
}
void WriteValue(KyStream& stream, const KyColorA& value) {
    stream.Write(value.r);
    stream.Write(value.g);
    stream.Write(value.b);
    stream.Write(value.a);
}

void AddValueString(KyDebugStringArray& strings, const char* name, float value) {
    strings.Add(KyGetDebugStringFloat(name, value));
}
void AddValueString(KyDebugStringArray& strings, const char* name, const KyPoint3& value) {
    strings.Add(KyGetDebugStringFormatted(96, "%s = (%g, %g, %g)", name, static_cast<double>(value.x),
                                          static_cast<double>(value.y), static_cast<double>(value.z)));
}
void AddValueString(KyDebugStringArray& strings, const char* name, const KyColorA& value) {
    strings.Add(KyGetDebugStringFormatted(112, "%s = (%g, %g, %g, %g)", name, static_cast<double>(value.r),
                                          static_cast<double>(value.g), static_cast<double>(value.b),
                                          static_cast<double>(value.a)));
}

bool IsInvalidQuaternion(const tov::Quaternion& q) {
    return q.w == -FLT_MAX && q.x == -FLT_MAX && q.y == -FLT_MAX && q.z == -FLT_MAX;
}

}  // namespace

// ---- Float, point3 and colour

template <typename Value>
void KyBlendValueInterpolator<Value>::LoadValue(KyStream& stream) {
    ReadValue(stream, m_kValue);
    m_bValid = !Traits::IsInvalid(m_kValue);
}
template <typename Value>
void KyBlendValueInterpolator<Value>::SaveValue(KyStream& stream) const {
    WriteValue(stream, m_kValue);
}
template class KyBlendValueInterpolator<float>;
template class KyBlendValueInterpolator<KyPoint3>;
template class KyBlendValueInterpolator<KyColorA>;

#define KY_BLEND_VALUE_CLASS(classname, valueName)                                      \
    void classname::CopyMembers(classname* clone, KyCloneContext& context) {            \
        KyBlendInterpolator::CopyMembers(clone, context);                               \
        CopyValue(clone);                                                               \
    }                                                                                   \
    void classname::LoadBinary(KyStream& stream) {                                      \
        KyBlendInterpolator::LoadBinary(stream);                                        \
        LoadValue(stream);                                                              \
    }                                                                                   \
    void classname::SaveBinary(KyStream& stream) {                                      \
        KyBlendInterpolator::SaveBinary(stream);                                        \
        SaveValue(stream);                                                              \
    }                                                                                   \
    bool classname::IsEqual(const KyObject* other) const {                              \
        return KyBlendInterpolator::IsEqual(other) &&                                   \
               ValueEqual(static_cast<const classname*>(other));                        \
    }                                                                                   \
    void classname::GetDebugStrings(KyDebugStringArray& strings) const {                \
        KyBlendInterpolator::GetDebugStrings(strings);                                  \
        strings.Add(KyGetDebugStringHeader(classname::ms_RTTI.GetName()));              \
        AddValueString(strings, valueName, m_kValue);                                   \
    }

KY_BLEND_VALUE_CLASS(KyBlendFloatInterpolator, "m_fFloatValue")
KY_BLEND_VALUE_CLASS(KyBlendPoint3Interpolator, "m_kPoint3Value")
KY_BLEND_VALUE_CLASS(KyBlendColorInterpolator, "m_kColorValue")
#undef KY_BLEND_VALUE_CLASS

// ---- Bool

bool KyBlendBoolInterpolator::Update(float time, KyObjectNET* target, bool& value) {
    m_fLastTime = time;
    if (m_ucInterpCount == 0) return false;
    if (m_ucInterpCount == 1) {
        const float itemTime = SingleTime(time);
        if (itemTime == kInvalidTime || m_pkSingleInterpolator == nullptr) return false;
        bool result = false;
        if (!m_pkSingleInterpolator->Update(itemTime, target, result)) {
            value = false;
            m_bBoolValue = kInvalidBool;
            return false;
        }
        m_bBoolValue = result ? 1 : 0;
        value = result;
        return true;
    }
    ComputeNormalizedWeights();
    float sum = 0.0f;
    float total = 1.0f;
    bool any = false;
    for (uint8_t slot = 0; slot < GetArraySize(); ++slot) {
        const InterpArrayItem& item = m_kInterpArray[slot];
        if (!item.m_spInterpolator || !(item.m_fNormalizedWeight > 0.0f)) continue;
        const float itemTime = ItemTime(slot, time);
        bool result = false;
        if (itemTime == kInvalidTime || !item.m_spInterpolator->Update(itemTime, target, result)) {
            total -= item.m_fNormalizedWeight;
            continue;
        }
        sum += item.m_fNormalizedWeight * (result ? 1.0f : 0.0f);
        any = true;
    }
    if (!any) {
        value = false;
        m_bBoolValue = kInvalidBool;
        return false;
    }
    const float vote = sum / total;
    // A NaN vote counts as true, as "not below one half".
    const bool result = !(vote < 0.5f);
    m_bBoolValue = result ? 1 : 0;
    value = result;
    return true;
}

void KyBlendBoolInterpolator::CopyMembers(KyBlendBoolInterpolator* clone, KyCloneContext& context) {
    KyBlendInterpolator::CopyMembers(clone, context);
    clone->m_bBoolValue = m_bBoolValue;
}
void KyBlendBoolInterpolator::LoadBinary(KyStream& stream) {
    KyBlendInterpolator::LoadBinary(stream);
    stream.Read(m_bBoolValue);
    if (m_bBoolValue > kInvalidBool) m_bBoolValue = kInvalidBool;
}
void KyBlendBoolInterpolator::SaveBinary(KyStream& stream) {
    KyBlendInterpolator::SaveBinary(stream);
    stream.Write(m_bBoolValue);
}
bool KyBlendBoolInterpolator::IsEqual(const KyObject* other) const {
    return KyBlendInterpolator::IsEqual(other) &&
           static_cast<const KyBlendBoolInterpolator*>(other)->m_bBoolValue == m_bBoolValue;
}
void KyBlendBoolInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyBlendInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBlendBoolInterpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_bBoolValue", m_bBoolValue));
}

// ---- Quaternion

bool KyBlendQuaternionInterpolator::Update(float time, KyObjectNET* target, tov::Quaternion& value) {
    m_fLastTime = time;
    const tov::Quaternion invalid{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    if (m_ucInterpCount == 0) return false;
    if (m_ucInterpCount == 1) {
        const float itemTime = SingleTime(time);
        tov::Quaternion result;
        if (itemTime == kInvalidTime || m_pkSingleInterpolator == nullptr ||
            !m_pkSingleInterpolator->Update(itemTime, target, result)) {
            m_kQuaternionValue = invalid;
            value = invalid;
            return false;
        }
        m_kQuaternionValue = result;
        value = result;
        return true;
    }
    ComputeNormalizedWeights();
    tov::Quaternion sum{0.0f, 0.0f, 0.0f, 0.0f};
    float accumulated = 0.0f;
    bool any = false;
    for (uint8_t slot = 0; slot < GetArraySize(); ++slot) {
        const InterpArrayItem& item = m_kInterpArray[slot];
        if (!item.m_spInterpolator || !(item.m_fNormalizedWeight > 0.0f)) continue;
        const float itemTime = ItemTime(slot, time);
        tov::Quaternion result;
        if (itemTime == kInvalidTime || !item.m_spInterpolator->Update(itemTime, target, result)) continue;
        if (accumulated > 0.0f && sum.Dot(result) < 0.0f) result = -result;
        sum = sum * accumulated + result * item.m_fNormalizedWeight;
        sum.Normalize();
        accumulated += item.m_fNormalizedWeight;
        any = true;
    }
    m_kQuaternionValue = any ? sum : invalid;
    value = m_kQuaternionValue;
    return any;
}

void KyBlendQuaternionInterpolator::CopyMembers(KyBlendQuaternionInterpolator* clone,
                                                KyCloneContext& context) {
    KyBlendInterpolator::CopyMembers(clone, context);
    clone->m_kQuaternionValue = m_kQuaternionValue;
}
void KyBlendQuaternionInterpolator::LoadBinary(KyStream& stream) {
    KyBlendInterpolator::LoadBinary(stream);
    stream.Read(m_kQuaternionValue.w);
    stream.Read(m_kQuaternionValue.x);
    stream.Read(m_kQuaternionValue.y);
    stream.Read(m_kQuaternionValue.z);
}
void KyBlendQuaternionInterpolator::SaveBinary(KyStream& stream) {
    KyBlendInterpolator::SaveBinary(stream);
    stream.Write(m_kQuaternionValue.w);
    stream.Write(m_kQuaternionValue.x);
    stream.Write(m_kQuaternionValue.y);
    stream.Write(m_kQuaternionValue.z);
}
bool KyBlendQuaternionInterpolator::IsEqual(const KyObject* other) const {
    return KyBlendInterpolator::IsEqual(other) &&
           static_cast<const KyBlendQuaternionInterpolator*>(other)->m_kQuaternionValue == m_kQuaternionValue;
}
void KyBlendQuaternionInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyBlendInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBlendQuaternionInterpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("m_kQuaternionValue", !IsInvalidQuaternion(m_kQuaternionValue)));
}

// ---- Transform

namespace {

// Adds a slot's rotation to the running sum, each later one first turned
// onto the sum's hemisphere.
[[gnu::always_inline]] inline void AddRotation(const KyQuatTransform& result, float weight, float& rw,
                                               float& rx, float& ry, float& rz, bool& anyRotate) {
    float qw = result.m_kRotate.w, qx = result.m_kRotate.x, qy = result.m_kRotate.y,
          qz = result.m_kRotate.z;
    if (anyRotate && rw * qw + rx * qx + ry * qy + rz * qz < 0.0f) {
        qw = -qw;
        qx = -qx;
        qy = -qy;
        qz = -qz;
    }
    rw += qw * weight;
    rx += qx * weight;
    ry += qy * weight;
    rz += qz * weight;
    anyRotate = true;
}

// The running sums of a transform blend, part by part. Kept in locals by
// the callers' loops: inlined, they stay in registers.
struct TransformSums {
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    float rw = 0.0f, rx = 0.0f, ry = 0.0f, rz = 0.0f;
    float scale = 0.0f;
    float translateTotal = 1.0f;
    float scaleTotal = 1.0f;
    bool anyTranslate = false;
    bool anyRotate = false;
    bool anyScale = false;

    // A visited slot that gave no value.
    void Miss(float weight) {
        translateTotal -= weight;
        scaleTotal -= weight;
    }
    void Add(const KyQuatTransform& result, float weight) {
        if (result.IsTranslateValid()) {
            tx += result.m_kTranslate.x * weight;
            ty += result.m_kTranslate.y * weight;
            tz += result.m_kTranslate.z * weight;
            anyTranslate = true;
        } else {
            translateTotal -= weight;
        }
        if (result.IsScaleValid()) {
            scale += weight * result.m_fScale;
            anyScale = true;
        } else {
            scaleTotal -= weight;
        }
        if (result.IsRotateValid()) AddRotation(result, weight, rw, rx, ry, rz, anyRotate);
    }
    // Exactly 1 (no slot missing), tested by its bits: the same answer as
    // the float comparison, without its branch for NaNs.
    static bool IsOne(float total) {
        return std::bit_cast<uint32_t>(total) == std::bit_cast<uint32_t>(1.0f);
    }

    // Each part written once: its blend, or invalid.
    bool Finish(KyQuatTransform& value) const {
        // A total of exactly 1 divides nothing.
        if (!anyTranslate) {
            value.InvalidateTranslate();
        } else if (IsOne(translateTotal)) {
            value.SetTranslate({tx, ty, tz});
        } else {
            const float inverse = 1.0f / translateTotal;
            value.SetTranslate({tx * inverse, ty * inverse, tz * inverse});
        }
        if (anyScale) {
            value.SetScale(IsOne(scaleTotal) ? scale : scale / scaleTotal);
        } else {
            value.InvalidateScale();
        }
        if (anyRotate) {
            // Exactly normalised, in registers.
            const float inverse = 1.0f / std::sqrt(rw * rw + rx * rx + ry * ry + rz * rz);
            value.SetRotate({rw * inverse, rx * inverse, ry * inverse, rz * inverse});
        } else {
            value.InvalidateRotate();
        }
        return anyTranslate || anyRotate || anyScale;
    }
};

// What the slots that missed a part leave of its total, subtracted in slot
// order. Each slot's interpolator still holds the value it gave (one met
// twice gave the same value at the same time both times).
// Out of line: the usual blend's loop keeps its sums in registers.
template <typename WeightedSlots>
[[gnu::noinline]] bool FinishWithMisses(TransformSums& sums, const WeightedSlots& slots,
                                        bool translateMissed, bool scaleMissed,
                                        KyQuatTransform& value) {
    auto total = [&slots](bool (KyQuatTransform::*valid)() const) {
        float left = 1.0f;
        for (const auto& slot : slots)
            if (!(slot.interpolator->GetPoseValue().*valid)()) left -= slot.weight;
        return left;
    };
    if (translateMissed && sums.anyTranslate)
        sums.translateTotal = total(&KyQuatTransform::IsTranslateValid);
    if (scaleMissed && sums.anyScale) sums.scaleTotal = total(&KyQuatTransform::IsScaleValid);
    return sums.Finish(value);
}

#if defined(__SSE2__)
// A value's eight floats as they lie, in two registers: the translation and
// the rotation's w ("low"), the rotation's x, y, z and the scale ("high").
// Each lane's sum is the scalar sum of its part, product for product (no
// lane mixes with another), so the bits are those of the scalar loop.
static_assert(offsetof(KyQuatTransform, m_kTranslate) == 0 &&
                  offsetof(KyQuatTransform, m_kRotate) == 12 &&
                  offsetof(KyQuatTransform, m_fScale) == 28 && sizeof(KyQuatTransform) == 32,
              "the blend reads a value's parts as two runs of four floats");
static_assert(offsetof(tov::Quaternion, w) == 0 && offsetof(tov::Quaternion, z) == 12,
              "the rotation's w ends the low run, its x, y, z begin the high one");

// The rotation's w * w' + x * x' + y * y' + z * z' of two values' runs, in
// the lowest lane, added left to right as the scalar expression is.
__m128 RotationDot(__m128 low, __m128 high, __m128 otherLow, __m128 otherHigh) {
    const __m128 lowProducts = _mm_mul_ps(low, otherLow);
    const __m128 highProducts = _mm_mul_ps(high, otherHigh);
    __m128 sum =
        _mm_add_ss(_mm_shuffle_ps(lowProducts, lowProducts, _MM_SHUFFLE(3, 3, 3, 3)), highProducts);
    sum = _mm_add_ss(sum, _mm_shuffle_ps(highProducts, highProducts, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_add_ss(sum, _mm_movehl_ps(highProducts, highProducts));
}
#endif

}  // namespace

// The usual blend: each slot a plain transform interpolator, all at the
// blend's time; a loop with no other case in it, over the slots it would not
// skip (the same sums in the same order). A slot missing a part is rare: the
// loop only counts it, and the part's total (1 less the missing slots'
// weights, subtracted in slot order as the longer road does) is made after
// the loop from the values the slots still hold, so the loop keeps no totals
// and marks no parts.
// Where no slot's value needs making (posed only, or already at the time)
// and each has every part, the loop makes no call and keeps no counts: its
// sums stay in registers with nothing saved around them, and the update
// needs no frame. The first slot that does not fit sends the whole blend to
// the loop below, from the first slot again: those read so far answer it
// the same (their time was stored, or they have nothing to make).
[[gnu::always_inline]] inline bool KyBlendTransformInterpolator::BlendPlainSlots(
    float time, KyQuatTransform& value) {
    const WeightedSlot* slot = m_kWeightedSlots.data();
    const WeightedSlot* const end = slot + m_kWeightedSlots.size();
    if (slot == end) return BlendPlainSlotsMaking(time, value);
#if defined(__SSE2__)
    // The sums kept as a value lies, four floats to a register: a slot is
    // two products and two sums, its hemisphere test two products and three
    // additions.
    __m128 low = _mm_setzero_ps();
    __m128 high = _mm_setzero_ps();
    // The rotation's sign bits in each run.
    const __m128 lowRotation = _mm_castsi128_ps(_mm_set_epi32(INT_MIN, 0, 0, 0));
    const __m128 highRotation = _mm_castsi128_ps(_mm_set_epi32(0, INT_MIN, INT_MIN, INT_MIN));
    auto add = [&](const WeightedSlot& at, bool later) {
        const __m128 weight = _mm_set1_ps(at.weight);
        const KyQuatTransform* const result = at.interpolator->EvaluateUnkeyed(time);
        if (result == nullptr || !result->IsTranslateValid() || !result->IsScaleValid() ||
            !result->IsRotateValid())
            return false;
        const float* const floats = &result->m_kTranslate.x;
        __m128 slotLow = _mm_loadu_ps(floats);
        __m128 slotHigh = _mm_loadu_ps(floats + 4);
        if (later && _mm_cvtss_f32(RotationDot(low, high, slotLow, slotHigh)) < 0.0f) {
            slotLow = _mm_xor_ps(slotLow, lowRotation);
            slotHigh = _mm_xor_ps(slotHigh, highRotation);
        }
        low = _mm_add_ps(low, _mm_mul_ps(slotLow, weight));
        high = _mm_add_ps(high, _mm_mul_ps(slotHigh, weight));
        return true;
    };
    if (!add(*slot, false)) return BlendPlainSlotsMaking(time, value);
    while (++slot != end)
        if (!add(*slot, true)) return BlendPlainSlotsMaking(time, value);
    // Every part of every slot: totals of exactly 1, nothing to divide. The
    // rotation's lanes scaled, the translation's and the scale's kept as
    // they are.
    const __m128 length = _mm_sqrt_ss(RotationDot(low, high, low, high));
    const __m128 reciprocal = _mm_div_ss(_mm_set_ss(1.0f), length);
    const __m128 inverse = _mm_shuffle_ps(reciprocal, reciprocal, 0);
    const __m128 lowScaled = _mm_mul_ps(low, inverse);
    const __m128 highScaled = _mm_mul_ps(high, inverse);
    // [tz, tz, w', w'], then [tx, ty, tz, w']; [z', z', scale, scale], then
    // [x', y', z', scale].
    const __m128 lowTail = _mm_shuffle_ps(low, lowScaled, _MM_SHUFFLE(3, 3, 2, 2));
    const __m128 highTail = _mm_shuffle_ps(highScaled, high, _MM_SHUFFLE(3, 3, 2, 2));
    float* const out = &value.m_kTranslate.x;
    _mm_storeu_ps(out, _mm_shuffle_ps(low, lowTail, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(highScaled, highTail, _MM_SHUFFLE(2, 0, 1, 0)));
    return true;
#else
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    float rw = 0.0f, rx = 0.0f, ry = 0.0f, rz = 0.0f;
    float scale = 0.0f;
    // Each slot's sums; false for one that does not fit. The first slot is
    // taken before the loop, so the later ones need no test for it.
    auto add = [&](const WeightedSlot& at, bool later) {
        const float weight = at.weight;
        const KyQuatTransform* const result = at.interpolator->EvaluateUnkeyed(time);
        if (result == nullptr || !result->IsTranslateValid() || !result->IsScaleValid() ||
            !result->IsRotateValid())
            return false;
        tx += result->m_kTranslate.x * weight;
        ty += result->m_kTranslate.y * weight;
        tz += result->m_kTranslate.z * weight;
        scale += weight * result->m_fScale;
        AddRotation(*result, weight, rw, rx, ry, rz, later);
        return true;
    };
    if (!add(*slot, false)) return BlendPlainSlotsMaking(time, value);
    while (++slot != end)
        if (!add(*slot, true)) return BlendPlainSlotsMaking(time, value);
    // Every part of every slot: totals of exactly 1, nothing to divide.
    value.SetTranslate({tx, ty, tz});
    value.SetScale(scale);
    const float inverse = 1.0f / std::sqrt(rw * rw + rx * rx + ry * ry + rz * rz);
    value.SetRotate({rw * inverse, rx * inverse, ry * inverse, rz * inverse});
    return true;
#endif
}

bool KyBlendTransformInterpolator::BlendPlainSlotsMaking(float time, KyQuatTransform& value) {
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    float rw = 0.0f, rx = 0.0f, ry = 0.0f, rz = 0.0f;
    float scale = 0.0f;
    uint32_t translateMisses = 0;
    uint32_t scaleMisses = 0;
    bool anyRotate = false;
    for (const WeightedSlot& slot : m_kWeightedSlots) {
        // Read before the update, whose stores could otherwise be the weight's.
        const float weight = slot.weight;
        const KyQuatTransform& result = slot.interpolator->Evaluate(time);
        if (result.IsTranslateValid()) {
            tx += result.m_kTranslate.x * weight;
            ty += result.m_kTranslate.y * weight;
            tz += result.m_kTranslate.z * weight;
        } else {
            ++translateMisses;
        }
        if (result.IsScaleValid()) {
            scale += weight * result.m_fScale;
        } else {
            ++scaleMisses;
        }
        if (result.IsRotateValid()) AddRotation(result, weight, rw, rx, ry, rz, anyRotate);
    }
    const size_t visited = m_kWeightedSlots.size();
    if ((translateMisses | scaleMisses) == 0 && anyRotate) {
        // Every part of every slot: totals of exactly 1, nothing to divide.
        value.SetTranslate({tx, ty, tz});
        value.SetScale(scale);
        const float inverse = 1.0f / std::sqrt(rw * rw + rx * rx + ry * ry + rz * rz);
        value.SetRotate({rw * inverse, rx * inverse, ry * inverse, rz * inverse});
        return true;
    }
    TransformSums sums;
    sums.tx = tx;
    sums.ty = ty;
    sums.tz = tz;
    sums.rw = rw;
    sums.rx = rx;
    sums.ry = ry;
    sums.rz = rz;
    sums.scale = scale;
    sums.anyTranslate = translateMisses < visited;
    sums.anyScale = scaleMisses < visited;
    sums.anyRotate = anyRotate;
    return FinishWithMisses(sums, m_kWeightedSlots, translateMisses != 0, scaleMisses != 0, value);
}

bool KyBlendTransformInterpolator::Update(float time, KyObjectNET* target, KyQuatTransform& value) {
    m_fLastTime = time;
    // Every frame of every blended node comes through here. Whether it is
    // the usual blend (several slots, weights normalised and the slots learnt
    // since they last changed, no manager, every slot plain) is what the
    // longer road below would find; it is told by these tests alone.
    if (m_ucInterpCount > 1 && (m_uFlags & (kWeightsDirty | kManagerControlled)) == 0 &&
        m_uiPlainRevision == m_uiSlotRevision && m_bAllPlain)
        return BlendPlainSlots(time, value);
    return UpdateSlots(time, target, value);
}

bool KyBlendTransformInterpolator::UpdateSlots(float time, KyObjectNET* target,
                                               KyQuatTransform& value) {
    if (m_ucInterpCount == 0) return false;
    if (m_ucInterpCount == 1) {
        const float itemTime = SingleTime(time);
        KyQuatTransform result;
        if (itemTime == kInvalidTime || m_pkSingleInterpolator == nullptr ||
            !m_pkSingleInterpolator->Update(itemTime, target, result)) {
            value.MakeInvalid();
            return false;
        }
        value = result;
        return true;
    }
    if ((m_uFlags & kWeightsDirty) != 0) ComputeNormalizedWeights();
    if (m_uiPlainRevision != m_uiSlotRevision) LearnPlainSlots();
    // One walk over the slots, a plain transform interpolator's value read
    // where it lies (no virtual call, no copy), each answer summed before the
    // next slot is asked (one interpolator may sit in two slots, at two
    // times).
    const bool managed = GetManagerControlled();
    if (m_bAllPlain && !managed) return BlendPlainSlots(time, value);
    const size_t size = m_kInterpArray.size();
    const InterpArrayItem* const items = m_kInterpArray.data();
    KyTransformInterpolator* const* const plain = m_kPlainSlots.data();
    TransformSums sums;
    for (size_t slot = 0; slot < size; ++slot) {
        const InterpArrayItem& item = items[slot];
        const float weight = item.m_fNormalizedWeight;
        if (!item.m_spInterpolator || !(weight > 0.0f)) continue;
        const float itemTime = managed ? item.m_fUpdateTime : time;
        if (itemTime == kInvalidTime) {
            sums.Miss(weight);
        } else if (plain[slot] != nullptr) {
            // A failed update leaves every part invalid: summed, that is a miss.
            sums.Add(plain[slot]->Evaluate(itemTime), weight);
        } else {
            KyQuatTransform other;
            if (item.m_spInterpolator->Update(itemTime, target, other)) {
                sums.Add(other, weight);
            } else {
                sums.Miss(weight);
            }
        }
    }
    return sums.Finish(value);
}

void KyBlendTransformInterpolator::LearnPlainSlots() {
    m_kPlainSlots.assign(m_kInterpArray.size(), nullptr);
    m_kWeightedSlots.clear();
    m_bAllPlain = true;
    for (size_t slot = 0; slot < m_kInterpArray.size(); ++slot) {
        KyInterpolator* interpolator = m_kInterpArray[slot].m_spInterpolator;
        if (interpolator == nullptr) continue;
        // The class itself, not one derived from it: a subclass may update
        // otherwise.
        if (interpolator->GetRTTI() == &KyTransformInterpolator::ms_RTTI) {
            auto* plain = static_cast<KyTransformInterpolator*>(interpolator);
            m_kPlainSlots[slot] = plain;
            const float weight = m_kInterpArray[slot].m_fNormalizedWeight;
            if (weight > 0.0f) m_kWeightedSlots.push_back({plain, weight});
        } else {
            m_bAllPlain = false;
        }
    }
    m_uiPlainRevision = m_uiSlotRevision;
}

void KyBlendTransformInterpolator::CopyMembers(KyBlendTransformInterpolator* clone,
                                               KyCloneContext& context) {
    KyBlendInterpolator::CopyMembers(clone, context);
}
void KyBlendTransformInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyBlendInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBlendTransformInterpolator::ms_RTTI.GetName()));
}
