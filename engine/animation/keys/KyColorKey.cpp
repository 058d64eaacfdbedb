// Colour keys: evaluation, segments, insertion and files.
#include "engine/animation/keys/KyColorKey.h"

#include "engine/animation/keys/KyKeyTemplates.h"
#include "engine/main/stream/KyStream.h"

using namespace kykeys;

namespace {

using C = KyColorA;
// Opaque black: the result when there are no keys, and what the KEY_NONE entry gives for any
// input.
const C kDefault{0.0f, 0.0f, 0.0f, 1.0f};

// Unchecked cast, valid for linear and step records alike because neither adds fields to
// KyColorKey.
C ValueOf(const KyAnimationKey* key) {
    return static_cast<const KyColorKey*>(key)->m_color;
}
C& Out(void* result) {
    return *static_cast<C*>(result);
}

// Blends the four channels separately, alpha included, without clamping. Red from 0.2 to 0.6 at u
// = 0.25 gives 0.15 + 0.15 = 0.3. This weighted form returns c1 itself at u = 1, as the c0 term
// drops out.
void InterpolateLinear(float u, const KyAnimationKey* k0, const KyAnimationKey* k1, void* result) {
    const C c0 = ValueOf(k0);
    const C c1 = ValueOf(k1);
    Out(result) = {u * c1.r + (1.0f - u) * c0.r, u * c1.g + (1.0f - u) * c0.g,
                   u * c1.b + (1.0f - u) * c0.b, u * c1.a + (1.0f - u) * c0.a};
}
// k0 holds until u reaches 1; a time exactly on the second key arrives as u = 1 and must already
// give that key's colour.
void InterpolateStep(float u, const KyAnimationKey* k0, const KyAnimationKey* k1, void* result) {
    Out(result) = u < 1.0f ? ValueOf(k0) : ValueOf(k1);
}
void InterpolateNone(float, const KyAnimationKey*, const KyAnimationKey*, void* result) {
    Out(result) = kDefault;
}

// The colour at u is a + b * u, the two higher terms being unused. That holds only while a default
// KyColorA is zero in all four channels; kDefault would not do here because its alpha is 1.
void Coefs(const C& a, const C& b, void* outA, void* outB, void* outC, void* outD) {
    Out(outA) = a;
    Out(outB) = b;
    Out(outC) = C();
    Out(outD) = C();
}
void CubicLinear(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
                 void* d) {
    const C c0 = At<KyColorKeyLinear>(keys, i).m_color;
    const C c1 = At<KyColorKeyLinear>(keys, i + 1).m_color;
    Coefs(c0, {c1.r - c0.r, c1.g - c0.g, c1.b - c0.b, c1.a - c0.a}, a, b, c, d);
}
void CubicStep(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
               void* d) {
    Coefs(At<KyColorKeyStep>(keys, i).m_color, C(), a, b, c, d);
}

// K sets the step from record to record, so it must be the type the array was made with. Zero or
// one key counts as constant.
template <typename K>
bool ValuesConstant(const KyAnimationKey* keys, uint32_t count) {
    for (uint32_t i = 1; i < count; ++i) {
        if (!(At<K>(keys, i).m_color == At<K>(keys, 0).m_color)) return false;
    }
    return true;
}
// Exact comparison with no tolerance: keys that differ by a rounding error are unequal.
bool EqualValue(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    return k0.m_time == k1.m_time && ValueOf(&k0) == ValueOf(&k1);
}

// K and kType must name the same kind: K gives the record size, kType the interpolation used to
// sample. A linear key put at 0.5 s between red 0 at 0 s and red 1 at 2 s gets red 0.25, which
// keeps the line as it was.
template <typename K, KyAnimationKey::KeyType kType>
bool InsertKey(float time, KyAnimationKey*& keys, uint32_t& count) {
    uint32_t index = 0;
    K* grown = MakeRoom<K>(time, keys, count, index);
    if (grown == nullptr) return false;
    // Needs the old array and count, so it must run before FinishInsert replaces them.
    grown[index].m_color = KyColorKey::GenInterpClamped(time, keys, kType, count, sizeof(K));
    FinishInsert(grown, keys, count, KyAnimationKey::CONTENT_COLOR, kType);
    return true;
}

// Five floats per key in the order time, r, g, b, a; LoadValues must read the same order.
template <typename K>
void SaveValues(KyStream& stream, const KyAnimationKey* keys, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const K& key = At<K>(keys, i);
        stream.Write(key.m_time);
        stream.Write(key.m_color.r);
        stream.Write(key.m_color.g);
        stream.Write(key.m_color.b);
        stream.Write(key.m_color.a);
    }
}
template <typename K>
KyAnimationKey* LoadValues(KyStream& stream, uint32_t count) {
    KyAnimationKey* keys = NewArray<K>(count);
    if (keys == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        K& key = At<K>(keys, i);
        stream.Read(key.m_time);
        stream.Read(key.m_color.r);
        stream.Read(key.m_color.g);
        stream.Read(key.m_color.b);
        stream.Read(key.m_color.a);
    }
    // Checked after the last key is read, so that a refusal does not leave the stream in the
    // middle of the array.
    return RefuseUnordered<K>(keys, count);
}

// Builds the entries linear and step keys have in common. The cubic coefficients and the
// interpolation differ between them, so the two RegisterKeyFunctions add those before storing the
// row.
template <typename K, KyAnimationKey::KeyType kType>
KyAnimationKey::KindFunctions Functions() {
    KyAnimationKey::KindFunctions functions = ArrayFunctions<K>();
    functions.isConstant = &ValuesConstant<K>;
    functions.insertKey = &InsertKey<K, kType>;
    functions.saveArray = &SaveValues<K>;
    functions.loadArray = &LoadValues<K>;
    functions.equal = &EqualValue;
    return functions;
}

}  // namespace

// An empty curve gives kDefault. `lastIndex` belongs to the caller and carries the search position
// from one query to the next.
KyColorA KyColorKey::GenInterp(float time, const KyAnimationKey* keys, KeyType type, uint32_t count,
                               uint32_t& lastIndex, uint8_t stride) {
    return SearchCurve(time, keys, CONTENT_COLOR, type, count, lastIndex, stride, kDefault,
                       [](const KyAnimationKey* key) { return ValueOf(key); });
}

KyColorA KyColorKey::GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                      uint32_t count, uint8_t stride) {
    return SearchCurveClamped(time, keys, CONTENT_COLOR, type, count, stride, kDefault,
                              [](const KyAnimationKey* key) { return ValueOf(key); });
}

bool KyColorKey::FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                  uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start,
                                  float& end, KyColorA& a, KyColorA& b, KyColorA& c, KyColorA& d) {
    return FindSegment(time, keys, CONTENT_COLOR, type, count, lastIndex, stride, start, end, a, b,
                       c, d, [](const KyAnimationKey* key, C& a0, C& b0, C& c0, C& d0) {
                           // A single held key becomes a constant segment, with the colour in a
                           // and nothing that varies with u.
                           a0 = ValueOf(key);
                           b0 = c0 = d0 = C();
                       });
}

// `done` is specific to this kind and outlives the call, so the row is filled once and later calls
// return false.
bool KyColorKeyRegisterNone() {
    static bool done = false;
    KyAnimationKey::KindFunctions functions = NoneFunctions<KyColorKey>();
    functions.equal = &EqualValue;
    functions.interpolate = &InterpolateNone;
    return KyAnimationKey::SetKindFunctions(KyAnimationKey::CONTENT_COLOR, KyAnimationKey::KEY_NONE,
                                            functions, done);
}

bool KyColorKeyLinear::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyColorKeyLinear, KEY_LINEAR>();
    functions.cubicCoefs = &CubicLinear;
    functions.interpolate = &InterpolateLinear;
    return SetKindFunctions(CONTENT_COLOR, KEY_LINEAR, functions, done);
}

// Differs from the linear kind only in these two entries, which must agree on the colour inside a
// segment: both give the first key's for u below 1.
bool KyColorKeyStep::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyColorKeyStep, KEY_STEP>();
    functions.cubicCoefs = &CubicStep;
    functions.interpolate = &InterpolateStep;
    return SetKindFunctions(CONTENT_COLOR, KEY_STEP, functions, done);
}
