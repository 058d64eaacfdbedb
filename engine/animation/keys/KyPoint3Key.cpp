// Point3 keys: evaluation, derivatives, frames, segments, derived tangents
// and coefficients, insertion and files.
#include "engine/animation/keys/KyPoint3Key.h"

#include <cmath>
#include <type_traits>

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyKeySegments.h"
#include "engine/animation/keys/KyKeyTemplates.h"
#include "engine/main/stream/KyStream.h"

using namespace kykeys;

namespace {

using P = KyPoint3;

P Add(const P& a, const P& b) {
    return KyAdd(a, b);
}
P Sub(const P& a, const P& b) {
    return KySubtract(a, b);
}
P Scale(const P& a, float s) {
    return a * s;
}

// The cast is unchecked, so the key must be one of the point kinds. m_value lies in their common
// base, which lets one reader serve them all.
P ValueOf(const KyAnimationKey* key) {
    return static_cast<const KyPoint3Key*>(key)->m_value;
}
P& Out(void* result) {
    return *static_cast<P*>(result);
}

// The cubic p0 + u·(m + u·(a + u·b)) (kysegments::Cubic) and its derivatives.
P CubicFirst(float u, const P& m, const P& a, const P& b) {
    // The slope is per unit of u, not of time. With m = 1, a = 2, b = 3 and u = 0.5 it is 1 + (4 +
    // 4.5)·0.5 = 5.25.
    return Add(m, Scale(Add(Scale(a, 2.0f), Scale(b, 3.0f * u)), u));
}
P CubicSecond(float u, const P& a, const P& b) {
    return Add(Scale(a, 2.0f), Scale(b, 6.0f * u));
}

// ---- Evaluation (linear, Bezier and TCB in KyKeySegments.h).
using kysegments::Point3Bezier;
using kysegments::Point3Linear;
using kysegments::Point3TCB;
void InterpolateStep(float u, const KyAnimationKey* k0, const KyAnimationKey* k1, void* result) {
    // The left value holds over the whole segment and gives way only at u = 1, so a query right at
    // the second key gets that key's own value.
    Out(result) = u < 1.0f ? ValueOf(k0) : ValueOf(k1);
}
void Zero(float, const KyAnimationKey*, const KyAnimationKey*, void* result) {
    Out(result) = P();
}

// The slope is the same at any u and ignores the key times: from 2 to 6 it is 4, however long the
// segment lasts.
void FirstLinear(float, const KyAnimationKey* k0, const KyAnimationKey* k1, void* result) {
    Out(result) = Sub(ValueOf(k1), ValueOf(k0));
}
// The reverse of the linear slope, as the step keys have always answered.
void FirstStep(float, const KyAnimationKey* k0, const KyAnimationKey* k1, void* result) {
    Out(result) = Sub(ValueOf(k0), ValueOf(k1));
}
// Only the left key is read, because m_a and m_b already hold the effect of the right one. They
// must be refilled after a change to either key, or the slope no longer fits the curve.
void FirstBezier(float u, const KyAnimationKey* k0, const KyAnimationKey*, void* result) {
    const auto& key = *static_cast<const KyPoint3KeyBezier*>(k0);
    Out(result) = CubicFirst(u, key.m_outTangent, key.m_a, key.m_b);
}
void FirstTCB(float u, const KyAnimationKey* k0, const KyAnimationKey*, void* result) {
    const auto& key = *static_cast<const KyPoint3KeyTCB*>(k0);
    Out(result) = CubicFirst(u, key.m_outgoingTangent, key.m_a, key.m_b);
}
void SecondBezier(float u, const KyAnimationKey* k0, const KyAnimationKey*, void* result) {
    const auto& key = *static_cast<const KyPoint3KeyBezier*>(k0);
    Out(result) = CubicSecond(u, key.m_a, key.m_b);
}
void SecondTCB(float u, const KyAnimationKey* k0, const KyAnimationKey*, void* result) {
    const auto& key = *static_cast<const KyPoint3KeyTCB*>(k0);
    Out(result) = CubicSecond(u, key.m_a, key.m_b);
}

// ---- Segments.
void Coefs(const P& a, const P& b, const P& c, const P& d, void* outA, void* outB, void* outC,
           void* outD) {
    // The order is the constant, linear, square and cube term in u.
    Out(outA) = a;
    Out(outB) = b;
    Out(outC) = c;
    Out(outD) = d;
}
void CubicLinear(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
                 void* d) {
    // Key i + 1 is read and the count is ignored, so i must not be the last key. From 2 to 6 gives
    // a = 2 and b = 4, hence 2 + 4·0.5 = 4 halfway.
    const P p0 = At<KyPoint3KeyLinear>(keys, i).m_value;
    Coefs(p0, Sub(At<KyPoint3KeyLinear>(keys, i + 1).m_value, p0), P(), P(), a, b, c, d);
}
void CubicStep(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
               void* d) {
    // Only key i is read, so the last key works here too; the zero terms hold its value for any u.
    Coefs(At<KyPoint3KeyStep>(keys, i).m_value, P(), P(), P(), a, b, c, d);
}
void CubicBezier(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
                 void* d) {
    const auto& key = At<KyPoint3KeyBezier>(keys, i);
    Coefs(key.m_value, key.m_outTangent, key.m_a, key.m_b, a, b, c, d);
}
void CubicTCB(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
              void* d) {
    const auto& key = At<KyPoint3KeyTCB>(keys, i);
    Coefs(key.m_value, key.m_outgoingTangent, key.m_a, key.m_b, a, b, c, d);
}

// ---- Derived data.
// Aₖ = 3(Pₖ₊₁ − Pₖ) − (inₖ₊₁ + 2·outₖ), Bₖ = outₖ + inₖ₊₁ − 2(Pₖ₊₁ − Pₖ).
template <typename K, typename In, typename OutTangent>
void FillCoefficients(KyAnimationKey* keys, uint32_t count, In in, OutTangent out) {
    // The last key has no segment after it and keeps the coefficients it had. Writing k + 1 <
    // count also covers a count of zero, where count - 1 would wrap around.
    for (uint32_t k = 0; k + 1 < count; ++k) {
        K& key = At<K>(keys, k);
        const K& next = At<K>(keys, k + 1);
        const P delta = Sub(next.m_value, key.m_value);
        // With these two terms the cubic reaches the next value at u = 1 with the slope in(next).
        // For values 0 and 10 and both tangents 10, A = 30 − 30 = 0 and B = 20 − 20 = 0, a
        // straight line. With both tangents zero, A = 30 and B = −20, which eases out and in and
        // passes 7.5 − 2.5 = 5 halfway.
        key.m_a = Sub(Scale(delta, 3.0f), Add(in(next), Scale(out(key), 2.0f)));
        key.m_b = Sub(Add(out(key), in(next)), Scale(delta, 2.0f));
    }
}
void FillBezier(KyAnimationKey* keys, uint32_t count, uint8_t) {
    FillCoefficients<KyPoint3KeyBezier>(
        keys, count, [](const KyPoint3KeyBezier& key) { return key.m_inTangent; },
        [](const KyPoint3KeyBezier& key) { return key.m_outTangent; });
}
void FillTCB(KyAnimationKey* keys, uint32_t count, uint8_t) {
    // One key has no neighbour to take a direction from, and the k == 0 branch below would read
    // key 1 past the end.
    if (count < 2) return;
    for (uint32_t k = 0; k < count; ++k) {
        auto& key = At<KyPoint3KeyTCB>(keys, k);
        P prev;
        P next;
        float dp = 1.0f;
        float dn = 1.0f;
        if (k == 0) {
            next = At<KyPoint3KeyTCB>(keys, 1).m_value;
            // The missing neighbour is the real one mirrored through the end key, so back and
            // ahead become the same difference. With dp = dn = 1 and all three parameters zero,
            // the end tangent is exactly that difference.
            prev = Sub(Scale(key.m_value, 2.0f), next);
        } else if (k + 1 == count) {
            prev = At<KyPoint3KeyTCB>(keys, k - 1).m_value;
            next = Sub(Scale(key.m_value, 2.0f), prev);
        } else {
            const auto& before = At<KyPoint3KeyTCB>(keys, k - 1);
            const auto& after = At<KyPoint3KeyTCB>(keys, k + 1);
            prev = before.m_value;
            next = after.m_value;
            dp = key.m_time - before.m_time;
            dn = after.m_time - key.m_time;
        }
        const float t = key.m_tension;
        const float c = key.m_continuity;
        const float b = key.m_bias;
        const P back = Sub(key.m_value, prev);
        const P ahead = Sub(next, key.m_value);
        // Tangents are per unit of u, and u covers a different time on each side, so each side is
        // scaled by its share. For times 0, 1, 3, values 0, 10, 30 and zero parameters the mean
        // step is 15; the incoming tangent is 15·2/3 = 10 and the outgoing 15·4/3 = 20, both 10
        // per unit of time.
        const float inScale = 2.0f * dp / (dp + dn);
        const float outScale = 2.0f * dn / (dp + dn);
        // Tension 1 makes all four weights zero, and with them both tangents. Bias shifts weight
        // between the back and the ahead step. Continuity enters the two sides with opposite
        // signs, so a value other than 0 can make the tangents disagree and put a corner at the
        // key.
        const float inBack = 0.5f * (1.0f - t) * (1.0f - c) * (1.0f + b);
        const float inAhead = 0.5f * (1.0f - t) * (1.0f + c) * (1.0f - b);
        const float outBack = 0.5f * (1.0f - t) * (1.0f + c) * (1.0f + b);
        const float outAhead = 0.5f * (1.0f - t) * (1.0f - c) * (1.0f - b);
        key.m_incomingTangent = Scale(Add(Scale(back, inBack), Scale(ahead, inAhead)), inScale);
        key.m_outgoingTangent = Scale(Add(Scale(back, outBack), Scale(ahead, outAhead)), outScale);
    }
    // This must follow the whole loop: the coefficients of key k need the incoming tangent of key
    // k + 1, which is computed one turn later.
    FillCoefficients<KyPoint3KeyTCB>(
        keys, count, [](const KyPoint3KeyTCB& key) { return key.m_incomingTangent; },
        [](const KyPoint3KeyTCB& key) { return key.m_outgoingTangent; });
}

// ---- Constancy and equality.
const P kZero;

template <typename K>
bool ValuesConstant(const KyAnimationKey* keys, uint32_t count) {
    // The comparison with key 0 is exact, without a tolerance. An empty array or a single key
    // counts as constant.
    for (uint32_t i = 1; i < count; ++i) {
        if (!(At<K>(keys, i).m_value == At<K>(keys, 0).m_value)) return false;
    }
    return true;
}
bool BezierConstant(const KyAnimationKey* keys, uint32_t count) {
    if (count <= 1) return true;
    // Equal values are not enough, since a tangent other than zero makes the curve leave the value
    // between two keys. The loop starts at key 0 for the sake of that key's own tangents.
    for (uint32_t i = 0; i < count; ++i) {
        const auto& key = At<KyPoint3KeyBezier>(keys, i);
        if (!(key.m_value == At<KyPoint3KeyBezier>(keys, 0).m_value) ||
            !(key.m_inTangent == kZero) || !(key.m_outTangent == kZero))
            return false;
    }
    return true;
}
// The tangents tested here are derived, so FillTCB must have run since the last change to the
// keys.
bool TCBConstant(const KyAnimationKey* keys, uint32_t count) {
    if (count <= 1) return true;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& key = At<KyPoint3KeyTCB>(keys, i);
        if (!(key.m_value == At<KyPoint3KeyTCB>(keys, 0).m_value) ||
            !(key.m_incomingTangent == kZero) || !(key.m_outgoingTangent == kZero))
            return false;
    }
    return true;
}
bool EqualValue(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    return k0.m_time == k1.m_time && ValueOf(&k0) == ValueOf(&k1);
}
// m_a and m_b are left out because they also depend on the next key: equal keys in different
// arrays can carry different coefficients.
bool EqualBezier(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    const auto& a = static_cast<const KyPoint3KeyBezier&>(k0);
    const auto& b = static_cast<const KyPoint3KeyBezier&>(k1);
    return a.m_time == b.m_time && a.m_value == b.m_value && a.m_inTangent == b.m_inTangent &&
           a.m_outTangent == b.m_outTangent;
}
// Compares the parameters and not the tangents, which FillTCB derives from the neighbours as well.
bool EqualTCB(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    const auto& a = static_cast<const KyPoint3KeyTCB&>(k0);
    const auto& b = static_cast<const KyPoint3KeyTCB&>(k1);
    return a.m_time == b.m_time && a.m_value == b.m_value && a.m_tension == b.m_tension &&
           a.m_continuity == b.m_continuity && a.m_bias == b.m_bias;
}

// ---- Curvature.
template <typename K, KyAnimationKey::KeyType kType>
float MaxCurvature(const KyAnimationKey* keys, uint32_t count) {
    float largest = 0.0f;
    if (count < 2) return largest;
    // Both functions are looked up by kind and called directly, so the kind must have been
    // registered before.
    KyAnimationKey::CurveFunction first =
        KyAnimationKey::GetFirstDerivativeFunction(KyAnimationKey::CONTENT_POINT3, kType);
    KyAnimationKey::CurveFunction second =
        KyAnimationKey::GetSecondDerivativeFunction(KyAnimationKey::CONTENT_POINT3, kType);
    for (uint32_t k = 0; k + 1 < count; ++k) {
        // The bound is inclusive, so a segment gets kCurvatureSamples + 1 samples. The result is
        // the largest sample, which can lie below a peak between two of them.
        for (uint32_t j = 0; j <= KyAnimationKey::kCurvatureSamples; ++j) {
            const float u = static_cast<float>(j) * KyAnimationKey::kCurvatureStep;
            P d1;
            P d2;
            first(u, &At<K>(keys, k), &At<K>(keys, k + 1), &d1);
            second(u, &At<K>(keys, k), &At<K>(keys, k + 1), &d2);
            const float curvature = KyPoint3Key::Curvature(d1, d2);
            if (curvature > largest) largest = curvature;
        }
    }
    return largest;
}
float NoCurvature(const KyAnimationKey*, uint32_t) {
    return 0.0f;
}

// ---- Insertion.
template <typename K, KyAnimationKey::KeyType kType>
bool InsertKey(float time, KyAnimationKey*& keys, uint32_t& count) {
    uint32_t index = 0;
    K* grown = MakeRoom<K>(time, keys, count, index);
    if (grown == nullptr) return false;
    // The value comes from the old array and the old count, so the new key lies on the curve as it
    // ran before. That array must stay intact until FinishInsert.
    grown[index].m_value = KyPoint3Key::GenInterpClamped(time, keys, kType, count, sizeof(K));
    if constexpr (kType == KyAnimationKey::KEY_BEZIER) {
        // Only a key between two others splits a segment. At index 0 there is no left neighbour,
        // and at index == count the new key is the last, so there is no right one.
        if (index > 0 && index < count) {
            K& left = grown[index - 1];
            K& right = grown[index + 1];
            K& key = grown[index];
            // The split works on single floats; the pointer arrays let one loop run it for x, y
            // and z.
            float* leftValue[3] = {&left.m_value.x, &left.m_value.y, &left.m_value.z};
            float* rightValue[3] = {&right.m_value.x, &right.m_value.y, &right.m_value.z};
            float* leftOut[3] = {&left.m_outTangent.x, &left.m_outTangent.y, &left.m_outTangent.z};
            float* rightIn[3] = {&right.m_inTangent.x, &right.m_inTangent.y, &right.m_inTangent.z};
            float* in[3] = {&key.m_inTangent.x, &key.m_inTangent.y, &key.m_inTangent.z};
            float* out[3] = {&key.m_outTangent.x, &key.m_outTangent.y, &key.m_outTangent.z};
            for (int c = 0; c < 3; ++c) {
                KyAnimationKey::SplitBezierSegment(*leftValue[c], left.m_time, *leftOut[c],
                                                   *rightValue[c], right.m_time, *rightIn[c], time,
                                                   *in[c], *out[c]);
            }
        }
    }
    FinishInsert(grown, keys, count, KyAnimationKey::CONTENT_POINT3, kType);
    return true;
}

// ---- Files.
void WritePoint(KyStream& stream, const P& p) {
    stream.Write(p.x);
    stream.Write(p.y);
    stream.Write(p.z);
}
void ReadPoint(KyStream& stream, P& p) {
    stream.Read(p.x);
    stream.Read(p.y);
    stream.Read(p.z);
}
template <typename K>
void SaveValues(KyStream& stream, const KyAnimationKey* keys, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const K& key = At<K>(keys, i);
        stream.Write(key.m_time);
        WritePoint(stream, key.m_value);
        // A linear or step key takes 4 floats, a Bezier key 10 and a TCB key 7. The coefficients
        // and the TCB tangents are not written, so fillDerived has to compute them again after a
        // load.
        if constexpr (std::is_same_v<K, KyPoint3KeyBezier>) {
            WritePoint(stream, key.m_inTangent);
            WritePoint(stream, key.m_outTangent);
        } else if constexpr (std::is_same_v<K, KyPoint3KeyTCB>) {
            stream.Write(key.m_tension);
            stream.Write(key.m_continuity);
            stream.Write(key.m_bias);
        }
    }
}
template <typename K>
KyAnimationKey* LoadValues(KyStream& stream, uint32_t count) {
    KyAnimationKey* keys = NewArray<K>(count);
    if (keys == nullptr) return nullptr;
    // The reads must follow SaveValues field by field, since no mark in the data shows where a key
    // begins.
    for (uint32_t i = 0; i < count; ++i) {
        K& key = At<K>(keys, i);
        stream.Read(key.m_time);
        ReadPoint(stream, key.m_value);
        if constexpr (std::is_same_v<K, KyPoint3KeyBezier>) {
            ReadPoint(stream, key.m_inTangent);
            ReadPoint(stream, key.m_outTangent);
        } else if constexpr (std::is_same_v<K, KyPoint3KeyTCB>) {
            stream.Read(key.m_tension);
            stream.Read(key.m_continuity);
            stream.Read(key.m_bias);
        }
    }
    return RefuseUnordered<K>(keys, count);
}

template <typename K, KyAnimationKey::KeyType kType>
KyAnimationKey::KindFunctions Functions() {
    // The defaults below suit a kind without bend or derived data. Interpolation, first derivative
    // and cubic coefficients are not set here, so each registration adds its own, and it must do
    // so after this call.
    KyAnimationKey::KindFunctions functions = ArrayFunctions<K>();
    functions.isConstant = &ValuesConstant<K>;
    functions.fillDerived = &NoFill;
    functions.insertKey = &InsertKey<K, kType>;
    functions.saveArray = &SaveValues<K>;
    functions.loadArray = &LoadValues<K>;
    functions.equal = &EqualValue;
    functions.secondDerivative = &Zero;
    functions.maxCurvature = &NoCurvature;
    return functions;
}

}  // namespace

float KyPoint3Key::Curvature(const KyPoint3& d1, const KyPoint3& d2) {
    // The negated test below also catches a NaN length, which would pass a plain check for <= 0.
    const float lengthSquared = KyDot(d1, d1);
    // A vanishing first derivative has no direction to bend from.
    if (!(lengthSquared > 0.0f)) return 0.0f;
    const P cross = P::Cross(d1, d2);
    return std::sqrt(KyDot(cross, cross)) / lengthSquared;
}

void KyPoint3Key::CoordinateFrame(float u, const KyAnimationKey* key0, const KyAnimationKey* key1,
                                  KeyType type, KyPoint3& tangent, KyPoint3& normal,
                                  KyPoint3& binormal, float& curvature) {
    CurveFunction first = GetFirstDerivativeFunction(CONTENT_POINT3, type);
    CurveFunction second = GetSecondDerivativeFunction(CONTENT_POINT3, type);
    P d1;
    P d2;
    // A kind without a derivative function leaves the default point in d1 or d2.
    if (first != nullptr) first(u, key0, key1, &d1);
    if (second != nullptr) second(u, key0, key1, &d2);
    // Only the copy is brought to unit length, because the curvature needs d1 at its full length.
    tangent = d1;
    KyUnitize(tangent);
    curvature = Curvature(d1, d2);
    if (std::fabs(curvature) > 1e-6f) {
        // This is the part of d2 at right angles to d1, scaled by the squared length of d1 to
        // avoid a division. For d1 = (2, 0, 0) and d2 = (1, 3, 0) it gives (4, 12, 0) − (4, 0, 0)
        // = (0, 12, 0).
        normal = Sub(Scale(d2, KyDot(d1, d1)), Scale(d1, KyDot(d1, d2)));
    } else {
        curvature = 0.0f;
        // A straight piece has no bend to point the normal, so any perpendicular serves: tangent
        // (1, 0, 0) gives (0, -1, 0). Along z that formula would yield a vanishing vector, so the
        // other branch uses y and z: (0, 0, 1) gives (0, -1, 0).
        if (std::fabs(tangent.x) > 1e-6f || std::fabs(tangent.y) > 1e-6f) {
            normal = {tangent.y, -tangent.x, 0.0f};
        } else {
            normal = {0.0f, -tangent.z, tangent.y};
        }
    }
    KyUnitize(normal);
    // The factors are perpendicular and of unit length, so the product needs no scaling of its
    // own.
    binormal = P::Cross(tangent, normal);
}

// The stride is the byte distance between keys and must fit the real key kind, since keys is only
// a base pointer. lastIndex belongs to the caller and is passed by reference, so keep one for each
// key array.
KyPoint3 KyPoint3Key::GenInterp(float time, const KyAnimationKey* keys, KeyType type,
                                uint32_t count, uint32_t& lastIndex, uint8_t stride) {
    return SearchCurveOfKind<P, Point3Linear, Point3Bezier, Point3TCB>(
        time, keys, CONTENT_POINT3, type, count, lastIndex, stride, P(),
        [](const KyAnimationKey* key) { return ValueOf(key); });
}

// Takes a position found beforehand in place of time, count and lastIndex; it must have been found
// for the times of these keys.
KyPoint3 KyPoint3Key::GenInterpAt(const Position& at, const KyAnimationKey* keys, KeyType type,
                                  uint8_t stride) {
    return EvaluateAtOfKind<P, Point3Linear, Point3Bezier, Point3TCB>(
        at, keys, CONTENT_POINT3, type, stride, P(),
        [](const KyAnimationKey* key) { return ValueOf(key); });
}

// Needs no lastIndex, which suits a single query such as the one in InsertKey.
KyPoint3 KyPoint3Key::GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                       uint32_t count, uint8_t stride) {
    return SearchCurveClamped(time, keys, CONTENT_POINT3, type, count, stride, P(),
                              [](const KyAnimationKey* key) { return ValueOf(key); });
}

bool KyPoint3Key::FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                   uint32_t count, uint32_t& lastIndex, uint8_t stride,
                                   float& start, float& end, KyPoint3& a, KyPoint3& b, KyPoint3& c,
                                   KyPoint3& d) {
    // The lambda turns one key into a cubic that stands still: with b, c and d zero, the value is
    // a at any u.
    return FindSegment(time, keys, CONTENT_POINT3, type, count, lastIndex, stride, start, end, a, b,
                       c, d, [](const KyAnimationKey* key, P& a0, P& b0, P& c0, P& d0) {
                           a0 = ValueOf(key);
                           b0 = c0 = d0 = P();
                       });
}

bool KyPoint3KeyRegisterNone() {
    // Being static, the flag keeps its state between calls, so SetKindFunctions gets the same one
    // each time.
    static bool done = false;
    KyAnimationKey::KindFunctions functions = NoneFunctions<KyPoint3Key>();
    functions.fillDerived = &NoFill;
    functions.equal = &TimesEqual;
    // Without a key kind the curve answers the zero point, and so do both derivatives.
    functions.secondDerivative = &Zero;
    functions.firstDerivative = &Zero;
    functions.interpolate = &Zero;
    functions.maxCurvature = &NoCurvature;
    return KyAnimationKey::SetKindFunctions(KyAnimationKey::CONTENT_POINT3,
                                            KyAnimationKey::KEY_NONE, functions, done);
}

bool KyPoint3KeyLinear::RegisterKeyFunctions() {
    static bool done = false;
    // The zero second derivative and zero curvature set by Functions are kept, as straight
    // segments do not bend.
    KindFunctions functions = Functions<KyPoint3KeyLinear, KEY_LINEAR>();
    functions.cubicCoefs = &CubicLinear;
    functions.firstDerivative = &FirstLinear;
    functions.interpolate = &Point3Linear;
    return SetKindFunctions(CONTENT_POINT3, KEY_LINEAR, functions, done);
}

bool KyPoint3KeyBezier::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyPoint3KeyBezier, KEY_BEZIER>();
    // The defaults would be wrong for this kind: ValuesConstant ignores the tangents, and NoFill
    // would leave m_a and m_b without the values that evaluation needs.
    functions.isConstant = &BezierConstant;
    functions.cubicCoefs = &CubicBezier;
    functions.fillDerived = &FillBezier;
    functions.equal = &EqualBezier;
    functions.secondDerivative = &SecondBezier;
    functions.firstDerivative = &FirstBezier;
    functions.interpolate = &Point3Bezier;
    functions.maxCurvature = &MaxCurvature<KyPoint3KeyBezier, KEY_BEZIER>;
    return SetKindFunctions(CONTENT_POINT3, KEY_BEZIER, functions, done);
}

bool KyPoint3KeyTCB::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyPoint3KeyTCB, KEY_TCB>();
    functions.isConstant = &TCBConstant;
    functions.cubicCoefs = &CubicTCB;
    // Here even the tangents are derived, so after a load this fill must run before the first
    // evaluation or constancy test.
    functions.fillDerived = &FillTCB;
    functions.equal = &EqualTCB;
    functions.secondDerivative = &SecondTCB;
    functions.firstDerivative = &FirstTCB;
    functions.interpolate = &Point3TCB;
    functions.maxCurvature = &MaxCurvature<KyPoint3KeyTCB, KEY_TCB>;
    return SetKindFunctions(CONTENT_POINT3, KEY_TCB, functions, done);
}

bool KyPoint3KeyStep::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyPoint3KeyStep, KEY_STEP>();
    // The defaults for constancy, equality and curvature stay in place, since a step key has
    // nothing beyond its time and value.
    functions.cubicCoefs = &CubicStep;
    functions.firstDerivative = &FirstStep;
    functions.interpolate = &InterpolateStep;
    return SetKindFunctions(CONTENT_POINT3, KEY_STEP, functions, done);
}
