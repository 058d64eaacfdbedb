// Float keys: evaluation, segments, derived tangents, insertion and files.
#include "engine/animation/keys/KyFloatKey.h"

#include <type_traits>

#include "engine/animation/keys/KyKeySegments.h"
#include "engine/animation/keys/KyKeyTemplates.h"
#include "engine/main/stream/KyStream.h"

using namespace kykeys;

namespace {

// The cast to the base record is enough for every float kind, because m_value is declared in
// KyFloatKey. Walking an array still needs the real record size as stride.
float ValueOf(const KyAnimationKey* key) {
    return static_cast<const KyFloatKey*>(key)->m_value;
}
float& Out(void* result) {
    return *static_cast<float*>(result);
}

// ---- Evaluation (linear, Bezier and TCB in KyKeySegments.h).
using kysegments::FloatBezier;
using kysegments::FloatLinear;
using kysegments::FloatTCB;
// The first key's value holds over the whole segment and the second takes over only at its own
// time: between 2 and 5, u = 0.99 gives 2 and u = 1 gives 5.
void InterpolateStep(float u, const KyAnimationKey* k0, const KyAnimationKey* k1, void* result) {
    Out(result) = u < 1.0f ? ValueOf(k0) : ValueOf(k1);
}
// The abstract record leaves the output as it is.
void InterpolateNone(float, const KyAnimationKey*, const KyAnimationKey*, void*) {}

// ---- Segments as cubic coefficients.
void Coefs(float a, float b, float c, float d, void* outA, void* outB, void* outC, void* outD) {
    Out(outA) = a;
    Out(outB) = b;
    Out(outC) = c;
    Out(outD) = d;
}
void CubicLinear(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
                 void* d) {
    // Reads record i + 1, so i must not be the last key; FindSegment answers that case itself
    // before it calls here. Values 2 and 5 give 2 + 3u.
    const float v0 = At<KyFloatKeyLinear>(keys, i).m_value;
    Coefs(v0, At<KyFloatKeyLinear>(keys, i + 1).m_value - v0, 0.0f, 0.0f, a, b, c, d);
}
void CubicStep(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
               void* d) {
    // The next key's value is left out on purpose: FindSegment moves a step curve on to the next
    // segment as soon as the time equals that key's time.
    Coefs(At<KyFloatKeyStep>(keys, i).m_value, 0.0f, 0.0f, 0.0f, a, b, c, d);
}
void CubicHermite(float v0, float out0, float v1, float in1, void* a, void* b, void* c, void* d) {
    const float delta = v1 - v0;
    Coefs(v0, out0, 3.0f * delta - (in1 + 2.0f * out0), out0 + in1 - 2.0f * delta, a, b, c, d);
}
void CubicBezier(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
                 void* d) {
    const auto& k0 = At<KyFloatKeyBezier>(keys, i);
    const auto& k1 = At<KyFloatKeyBezier>(keys, i + 1);
    CubicHermite(k0.m_value, k0.m_outTangent, k1.m_value, k1.m_inTangent, a, b, c, d);
}
void CubicTCB(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
              void* d) {
    const auto& k0 = At<KyFloatKeyTCB>(keys, i);
    const auto& k1 = At<KyFloatKeyTCB>(keys, i + 1);
    CubicHermite(k0.m_value, k0.m_outgoingTangent, k1.m_value, k1.m_incomingTangent, a, b, c, d);
}

// ---- Constancy and equality.
template <typename K>
bool ValuesConstant(const KyAnimationKey* keys, uint32_t count) {
    // Every value is compared with the first, without tolerance. With no key or one key the loop
    // does not run and the answer is true.
    for (uint32_t i = 1; i < count; ++i) {
        if (At<K>(keys, i).m_value != At<K>(keys, 0).m_value) return false;
    }
    return true;
}
bool BezierConstant(const KyAnimationKey* keys, uint32_t count) {
    // A single key holds its value whatever its tangents are, so they are looked at only from two
    // keys on.
    if (count <= 1) return true;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& key = At<KyFloatKeyBezier>(keys, i);
        // Equal values alone do not make a Bezier curve flat, since a nonzero tangent bends it
        // away between two equal keys.
        if (key.m_value != At<KyFloatKeyBezier>(keys, 0).m_value || key.m_inTangent != 0.0f ||
            key.m_outTangent != 0.0f)
            return false;
    }
    return true;
}
// Tests the derived tangents, so FillTCB should have run on the array. Where all values are equal
// it computes zero tangents, whatever the tension, continuity and bias.
bool TCBConstant(const KyAnimationKey* keys, uint32_t count) {
    if (count <= 1) return true;
    for (uint32_t i = 0; i < count; ++i) {
        const auto& key = At<KyFloatKeyTCB>(keys, i);
        if (key.m_value != At<KyFloatKeyTCB>(keys, 0).m_value || key.m_incomingTangent != 0.0f ||
            key.m_outgoingTangent != 0.0f)
            return false;
    }
    return true;
}
bool EqualValue(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    // Exact comparison, which is complete for linear and step keys; kinds with more stored fields
    // register their own function in place of this one.
    return k0.m_time == k1.m_time && ValueOf(&k0) == ValueOf(&k1);
}
bool EqualBezier(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    const auto& a = static_cast<const KyFloatKeyBezier&>(k0);
    const auto& b = static_cast<const KyFloatKeyBezier&>(k1);
    return a.m_time == b.m_time && a.m_value == b.m_value && a.m_inTangent == b.m_inTangent &&
           a.m_outTangent == b.m_outTangent;
}
bool EqualTCB(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    const auto& a = static_cast<const KyFloatKeyTCB&>(k0);
    const auto& b = static_cast<const KyFloatKeyTCB&>(k1);
    // The derived tangents are left out, because they follow from the fields compared here and the
    // neighbouring keys.
    return a.m_time == b.m_time && a.m_value == b.m_value && a.m_tension == b.m_tension &&
           a.m_continuity == b.m_continuity && a.m_bias == b.m_bias;
}

// ---- Derived data: TCB tangents (Kochanek-Bartels).
void FillTCB(KyAnimationKey* keys, uint32_t count, uint8_t) {
    // A lone key has no neighbour to derive from and no segment that would use a tangent, so its
    // tangents stay as they are.
    if (count < 2) return;
    for (uint32_t k = 0; k < count; ++k) {
        auto& key = At<KyFloatKeyTCB>(keys, k);
        float prev = 0.0f;
        float next = 0.0f;
        float dp = 1.0f;
        float dn = 1.0f;
        // An end key has one neighbour, so the other is mirrored through the key's value. With
        // value 1 and next 4, prev becomes -2, and back and ahead are both 3. The spans stay 1 and
        // 1, which makes the time factor below 1.
        if (k == 0) {
            next = At<KyFloatKeyTCB>(keys, 1).m_value;
            prev = 2.0f * key.m_value - next;
        } else if (k + 1 == count) {
            prev = At<KyFloatKeyTCB>(keys, k - 1).m_value;
            next = 2.0f * key.m_value - prev;
        } else {
            const auto& before = At<KyFloatKeyTCB>(keys, k - 1);
            const auto& after = At<KyFloatKeyTCB>(keys, k + 1);
            prev = before.m_value;
            next = after.m_value;
            // The spans are in key times. Strictly increasing times keep them above zero, and so
            // also the divisor dp + dn.
            dp = key.m_time - before.m_time;
            dn = after.m_time - key.m_time;
        }
        const float t = key.m_tension;
        const float c = key.m_continuity;
        const float b = key.m_bias;
        const float back = key.m_value - prev;
        const float ahead = next - key.m_value;
        // Tangents are slopes times the length of their segment, so each side is scaled by its own
        // span. Values 0, 2, 6 at times 0, 1, 4 with zero parameters blend to 0.5 * 2 + 0.5 * 4 =
        // 3; the factors 0.5 and 1.5 give 1.5 incoming and 4.5 outgoing, the same slope of 1.5 per
        // time unit on both sides.
        key.m_incomingTangent = 2.0f * dp / (dp + dn) *
                                (0.5f * (1.0f - t) * (1.0f - c) * (1.0f + b) * back +
                                 0.5f * (1.0f - t) * (1.0f + c) * (1.0f - b) * ahead);
        // Continuity enters with the opposite sign from the incoming tangent, so a nonzero value
        // makes the two sides differ and puts a corner at the key.
        key.m_outgoingTangent = 2.0f * dn / (dp + dn) *
                                (0.5f * (1.0f - t) * (1.0f + c) * (1.0f + b) * back +
                                 0.5f * (1.0f - t) * (1.0f - c) * (1.0f - b) * ahead);
    }
}

// ---- Insertion.
template <typename K, KyAnimationKey::KeyType kType>
bool InsertKey(float time, KyAnimationKey*& keys, uint32_t& count) {
    // The old array and count stay in force until FinishInsert, so a refusal by MakeRoom (time
    // already taken, no memory) returns false with the curve untouched.
    uint32_t index = 0;
    K* grown = MakeRoom<K>(time, keys, count, index);
    if (grown == nullptr) return false;
    // Sampled from the old array with the old count, which must still be alive here. Outside the
    // keys' span this is the nearer end's value, and in an empty array 0. The fields not set here
    // keep their defaults of zero.
    grown[index].m_value = KyFloatKey::GenInterpClamped(time, keys, kType, count, sizeof(K));
    if constexpr (kType == KyAnimationKey::KEY_BEZIER) {
        // Only a key between two others splits a segment. count is still the old one, so index <
        // count means that grown[index + 1] exists; a key put at either end keeps zero tangents.
        if (index > 0 && index < count) {
            K& left = grown[index - 1];
            K& right = grown[index + 1];
            // Bezier tangents are scaled by segment length, and the new key cuts the segment in
            // two, so the neighbours' facing tangents take part as well as the new key's own.
            KyAnimationKey::SplitBezierSegment(left.m_value, left.m_time, left.m_outTangent,
                                               right.m_value, right.m_time, right.m_inTangent, time,
                                               grown[index].m_inTangent, grown[index].m_outTangent);
        }
    }
    // Frees the old array, raises count and then derives again over the whole array, since a new
    // TCB key changes its neighbours' tangents too.
    FinishInsert(grown, keys, count, KyAnimationKey::CONTENT_FLOAT, kType);
    return true;
}

// ---- Files.
template <typename K>
void SaveValues(KyStream& stream, const KyAnimationKey* keys, uint32_t count) {
    // Writes fields one by one instead of whole records, so derived tangents stay out of the file.
    // The order must match LoadValues: two values for linear and step keys, four for Bezier, five
    // for TCB.
    for (uint32_t i = 0; i < count; ++i) {
        const K& key = At<K>(keys, i);
        stream.Write(key.m_time);
        stream.Write(key.m_value);
        if constexpr (std::is_same_v<K, KyFloatKeyBezier>) {
            stream.Write(key.m_inTangent);
            stream.Write(key.m_outTangent);
        } else if constexpr (std::is_same_v<K, KyFloatKeyTCB>) {
            stream.Write(key.m_tension);
            stream.Write(key.m_continuity);
            stream.Write(key.m_bias);
        }
    }
}
// Reads what SaveValues wrote. The derived TCB tangents keep their zero defaults until the caller
// runs the fill function; KeyDataStore::Load does that after checking the values read.
template <typename K>
KyAnimationKey* LoadValues(KyStream& stream, uint32_t count) {
    KyAnimationKey* keys = NewArray<K>(count);
    // Null means that the array would exceed 32 bits of size or that memory ran out; nothing has
    // been read from the stream by then.
    if (keys == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        K& key = At<K>(keys, i);
        stream.Read(key.m_time);
        stream.Read(key.m_value);
        if constexpr (std::is_same_v<K, KyFloatKeyBezier>) {
            stream.Read(key.m_inTangent);
            stream.Read(key.m_outTangent);
        } else if constexpr (std::is_same_v<K, KyFloatKeyTCB>) {
            stream.Read(key.m_tension);
            stream.Read(key.m_continuity);
            stream.Read(key.m_bias);
        }
    }
    // Frees the array and gives null when the times do not strictly increase, so a caller must not
    // touch keys after a null result.
    return RefuseUnordered<K>(keys, count);
}

// The common part of a kind's table row. It sets neither interpolate nor cubicCoefs, so each kind
// must add both; isConstant, fillDerived and equal are defaults that Bezier and TCB replace as
// they need. kType must be the type K is registered under, because InsertKey evaluates and refills
// through it.
template <typename K, KyAnimationKey::KeyType kType>
KyAnimationKey::KindFunctions Functions() {
    KyAnimationKey::KindFunctions functions = ArrayFunctions<K>();
    functions.isConstant = &ValuesConstant<K>;
    functions.fillDerived = &NoFill;
    functions.insertKey = &InsertKey<K, kType>;
    functions.saveArray = &SaveValues<K>;
    functions.loadArray = &LoadValues<K>;
    functions.equal = &EqualValue;
    return functions;
}

}  // namespace

// Nested evaluation of the cubic, where m0 and m1 are scaled by the segment's length. At u = 1 the
// terms sum to p1. From 0 to 1 with zero tangents, a = 3 and b = -2, so u = 0.5 gives 0.5 * 0.5 *
// (3 - 1) = 0.5.
float KyFloatKey::Hermite(float u, float p0, float m0, float p1, float m1) {
    const float a = 3.0f * (p1 - p0) - (m1 + 2.0f * m0);
    const float b = m0 + m1 - 2.0f * (p1 - p0);
    return p0 + u * (m0 + u * (a + u * b));
}

float KyFloatKey::GenInterp(float time, const KyAnimationKey* keys, KeyType type, uint32_t count,
                            uint32_t& lastIndex, uint8_t stride) {
    // The three functions named here are called directly instead of through the table, so they
    // must be the ones registered for their kinds. The table is still asked whether the kind has
    // an interpolate entry; without one the result inside a segment is 0.
    return SearchCurveOfKind<float, FloatLinear, FloatBezier, FloatTCB>(
        time, keys, CONTENT_FLOAT, type, count, lastIndex, stride, 0.0f,
        [](const KyAnimationKey* key) { return ValueOf(key); });
}

// Unlike GenInterp this does not check the array: keys must not be null, and the position must
// come from an array with the same number of keys, since a segment reads the record after its
// index.
float KyFloatKey::GenInterpAt(const Position& at, const KyAnimationKey* keys, KeyType type,
                              uint8_t stride) {
    return EvaluateAtOfKind<float, FloatLinear, FloatBezier, FloatTCB>(
        at, keys, CONTENT_FLOAT, type, stride, 0.0f,
        [](const KyAnimationKey* key) { return ValueOf(key); });
}

float KyFloatKey::GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                   uint32_t count, uint8_t stride) {
    // Starts each search at the first key and keeps no index, which suits single lookups such as
    // InsertKey's. It goes through the table for every kind.
    return SearchCurveClamped(time, keys, CONTENT_FLOAT, type, count, stride, 0.0f,
                              [](const KyAnimationKey* key) { return ValueOf(key); });
}

bool KyFloatKey::FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                  uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start,
                                  float& end, float& a, float& b, float& c, float& d) {
    // The function passed last supplies the coefficients wherever a single value holds: one key
    // only, or a time outside the keys. Other times go to the kind's registered cubic function,
    // and a kind without one gives false.
    return FindSegment(time, keys, CONTENT_FLOAT, type, count, lastIndex, stride, start, end, a, b,
                       c, d,
                       [](const KyAnimationKey* key, float& a0, float& b0, float& c0, float& d0) {
                           a0 = ValueOf(key);
                           b0 = c0 = d0 = 0.0f;
                       });
}

bool KyFloatKeyRegisterNone() {
    static bool done = false;
    KyAnimationKey::KindFunctions functions = NoneFunctions<KyFloatKey>();
    functions.fillDerived = &NoFill;
    functions.equal = &TimesEqual;
    // Leaves the output alone, so an evaluation inside a segment returns the fallback value it
    // started from.
    functions.interpolate = &InterpolateNone;
    return KyAnimationKey::SetKindFunctions(KyAnimationKey::CONTENT_FLOAT, KyAnimationKey::KEY_NONE,
                                            functions, done);
}

bool KyFloatKeyLinear::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyFloatKeyLinear, KEY_LINEAR>();
    functions.cubicCoefs = &CubicLinear;
    // Must stay the function that GenInterp names for linear keys, or direct evaluation and
    // evaluation through the table would differ.
    functions.interpolate = &FloatLinear;
    return SetKindFunctions(CONTENT_FLOAT, KEY_LINEAR, functions, done);
}

bool KyFloatKeyBezier::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyFloatKeyBezier, KEY_BEZIER>();
    // Replaces the values-only test from Functions, which would call a curve flat although its
    // tangents bend it.
    functions.isConstant = &BezierConstant;
    functions.cubicCoefs = &CubicBezier;
    functions.interpolate = &FloatBezier;
    functions.equal = &EqualBezier;
    return SetKindFunctions(CONTENT_FLOAT, KEY_BEZIER, functions, done);
}

bool KyFloatKeyTCB::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyFloatKeyTCB, KEY_TCB>();
    functions.isConstant = &TCBConstant;
    functions.cubicCoefs = &CubicTCB;
    // Without this entry the tangents would stay zero after loading or inserting, and every
    // segment would ease to a stop at its keys.
    functions.fillDerived = &FillTCB;
    functions.interpolate = &FloatTCB;
    functions.equal = &EqualTCB;
    return SetKindFunctions(CONTENT_FLOAT, KEY_TCB, functions, done);
}

bool KyFloatKeyStep::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyFloatKeyStep, KEY_STEP>();
    // Constancy and equality stay at the defaults, because a step key has nothing beyond time and
    // value.
    functions.cubicCoefs = &CubicStep;
    functions.interpolate = &InterpolateStep;
    return SetKindFunctions(CONTENT_FLOAT, KEY_STEP, functions, done);
}
