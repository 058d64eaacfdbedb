// Bool keys: evaluation, segments, insertion and files.
#include "engine/animation/keys/KyBoolKey.h"

#include "engine/animation/keys/KyKeyTemplates.h"
#include "engine/main/stream/KyStream.h"

using namespace kykeys;

namespace {

// Unchecked cast: the key must be a bool key. KyBoolKeyStep adds no fields, so this reads base and
// step records alike.
bool ValueOf(const KyAnimationKey* key) {
    return static_cast<const KyBoolKey*>(key)->m_bValue;
}
bool& Out(void* result) {
    return *static_cast<bool*>(result);
}
float& OutFloat(void* result) {
    return *static_cast<float*>(result);
}

// Holds k0 for the whole segment and takes k1 only at its end. With false at 0 s and true at 2 s,
// time 1.5 gives u = 0.75 and false. Time 2 still falls in this segment, because FindPosition
// advances only past keys strictly earlier than the time, so u = 1 has to give true here.
void InterpolateStep(float u, const KyAnimationKey* k0, const KyAnimationKey* k1, void* result) {
    Out(result) = u < 1.0f ? ValueOf(k0) : ValueOf(k1);
}
void InterpolateNone(float, const KyAnimationKey*, const KyAnimationKey*, void* result) {
    Out(result) = false;
}
void CurveNone(float, const KyAnimationKey*, const KyAnimationKey*, void* result) {
    Out(result) = false;
}
float NoCurvature(const KyAnimationKey*, uint32_t) {
    return 0.0f;
}

// A step segment as a constant polynomial: a true key gives 1, 0, 0, 0. Only key i is read. At u =
// 1 the coefficients still give key i, where InterpolateStep already gives the next key.
void CubicStep(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
               void* d) {
    OutFloat(a) = At<KyBoolKeyStep>(keys, i).m_bValue ? 1.0f : 0.0f;
    OutFloat(b) = 0.0f;
    OutFloat(c) = 0.0f;
    OutFloat(d) = 0.0f;
}

// Comparing with key 0 is enough, as equality carries over between the others. The loop does not
// run for zero or one key, so both count as constant.
bool ValuesConstant(const KyAnimationKey* keys, uint32_t count) {
    for (uint32_t i = 1; i < count; ++i) {
        if (At<KyBoolKeyStep>(keys, i).m_bValue != At<KyBoolKeyStep>(keys, 0).m_bValue)
            return false;
    }
    return true;
}
bool EqualValue(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    return k0.m_time == k1.m_time && ValueOf(&k0) == ValueOf(&k1);
}

// The new key gets the value the curve already has at that time, so the insertion does not change
// the curve. Between false at 0 s and true at 2 s, a key at 1 s becomes false.
bool InsertKey(float time, KyAnimationKey*& keys, uint32_t& count) {
    uint32_t index = 0;
    KyBoolKeyStep* grown = MakeRoom<KyBoolKeyStep>(time, keys, count, index);
    if (grown == nullptr) return false;
    // Sampled from the old array, which `keys` and `count` must still describe; this has to come
    // before FinishInsert puts the grown array in its place.
    grown[index].m_bValue = KyBoolKey::GenInterpClamped(time, keys, KyAnimationKey::KEY_STEP, count,
                                                        sizeof(KyBoolKeyStep));
    FinishInsert(grown, keys, count, KyAnimationKey::CONTENT_BOOL, KyAnimationKey::KEY_STEP);
    return true;
}

// Fields are written one by one, so padding in the record never reaches the file. The count is not
// written here; LoadValues needs it from its caller.
void SaveValues(KyStream& stream, const KyAnimationKey* keys, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const auto& key = At<KyBoolKeyStep>(keys, i);
        stream.Write(key.m_time);
        stream.Write(static_cast<uint8_t>(key.m_bValue ? 1 : 0));
    }
}
KyAnimationKey* LoadValues(KyStream& stream, uint32_t count) {
    KyAnimationKey* keys = NewArray<KyBoolKeyStep>(count);
    if (keys == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        auto& key = At<KyBoolKeyStep>(keys, i);
        stream.Read(key.m_time);
        uint8_t value = 0;
        stream.Read(value);
        // Any nonzero byte reads as true, so a stored 7 becomes true and is saved again as 1.
        key.m_bValue = value != 0;
    }
    // The order is checked only after all `count` keys are read, so a refused array still leaves
    // the stream behind its keys and what follows can load.
    return RefuseUnordered<KyBoolKeyStep>(keys, count);
}

}  // namespace

// The `false` argument is the result for an empty curve; the lambda reads the value when a single
// key holds.
bool KyBoolKey::GenInterp(float time, const KyAnimationKey* keys, KeyType type, uint32_t count,
                          uint32_t& lastIndex, uint8_t stride) {
    return SearchCurve(time, keys, CONTENT_BOOL, type, count, lastIndex, stride, false,
                       [](const KyAnimationKey* key) { return ValueOf(key); });
}

bool KyBoolKey::GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                 uint32_t count, uint8_t stride) {
    return SearchCurveClamped(time, keys, CONTENT_BOOL, type, count, stride, false,
                              [](const KyAnimationKey* key) { return ValueOf(key); });
}

bool KyBoolKey::FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                 uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start,
                                 float& end, float& a, float& b, float& c, float& d) {
    return FindSegment(time, keys, CONTENT_BOOL, type, count, lastIndex, stride, start, end, a, b,
                       c, d,
                       [](const KyAnimationKey* key, float& a0, float& b0, float& c0, float& d0) {
                           // A held key has no neighbour to move towards, so its segment is flat:
                           // the value in a, zero in the rest.
                           a0 = ValueOf(key) ? 1.0f : 0.0f;
                           b0 = c0 = d0 = 0.0f;
                       });
}

// Registers the base record, whose interpolation gives false whatever the keys. `done` lives
// across calls, so a second call changes nothing and returns false.
bool KyBoolKeyRegisterNone() {
    static bool done = false;
    KyAnimationKey::KindFunctions functions = NoneFunctions<KyBoolKey>();
    functions.fillDerived = &NoFill;
    functions.equal = &EqualValue;
    functions.secondDerivative = &CurveNone;
    functions.firstDerivative = &CurveNone;
    functions.interpolate = &InterpolateNone;
    functions.maxCurvature = &NoCurvature;
    return KyAnimationKey::SetKindFunctions(KyAnimationKey::CONTENT_BOOL, KyAnimationKey::KEY_NONE,
                                            functions, done);
}

// Starts from the shared array entries and then sets those that depend on the bool value.
// InsertKey samples through the KEY_STEP row, so the type registered here must stay the one it
// names.
bool KyBoolKeyStep::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = ArrayFunctions<KyBoolKeyStep>();
    functions.isConstant = &ValuesConstant;
    functions.cubicCoefs = &CubicStep;
    functions.fillDerived = &NoFill;
    functions.insertKey = &InsertKey;
    functions.saveArray = &SaveValues;
    functions.loadArray = &LoadValues;
    functions.equal = &EqualValue;
    functions.interpolate = &InterpolateStep;
    return SetKindFunctions(CONTENT_BOOL, KEY_STEP, functions, done);
}
