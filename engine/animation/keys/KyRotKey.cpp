// Rotation keys: slerp and squad evaluation, sign continuity, control
// quaternions, Euler records, insertion and files.
#include "engine/animation/keys/KyRotKey.h"

#include <cmath>
#include <type_traits>

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyKeySegments.h"
#include "engine/animation/keys/KyKeyTemplates.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Assert/Assert.h"

using namespace kykeys;

namespace {

using Q = tov::Quaternion;
const Q kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

Q ValueOf(const KyAnimationKey* key) {
    return static_cast<const KyRotKey*>(key)->m_quat;
}
Q& Out(void* result) {
    return *static_cast<Q*>(result);
}

// ---- Evaluation (linear, Bezier and TCB in KyKeySegments.h).
using kysegments::RotationBezier;
using kysegments::RotationLinear;
using kysegments::RotationTCB;
// Holds the first key right up to the next one: u = 0.99 still gives k0, and only u = 1 or more
// gives k1.
void InterpolateStep(float u, const KyAnimationKey* k0, const KyAnimationKey* k1, void* result) {
    Out(result) = u < 1.0f ? ValueOf(k0) : ValueOf(k1);
}
void InterpolateNone(float, const KyAnimationKey*, const KyAnimationKey*, void* result) {
    Out(result) = kIdentity;
}
// Unlike the other interpolators, this one needs the curve time itself, not a 0 to 1 fraction,
// because one record holds the whole curve and its axes have keys of their own. The second key is
// ignored.
void InterpolateEuler(float time, const KyAnimationKey* k0, const KyAnimationKey*, void* result) {
    Out(result) = static_cast<const KyRotKeyEuler*>(k0)->Evaluate(time);
}

// ---- Segments: the squad's p, q and controls.
void Coefs(const Q& a, const Q& b, const Q& c, const Q& d, void* outA, void* outB, void* outC,
           void* outD) {
    Out(outA) = a;
    Out(outB) = b;
    Out(outC) = c;
    Out(outD) = d;
}
// Reads key i + 1, so i must stay below count - 1. With the controls equal to the end rotations,
// both inner slerps of a squad are the same and the squad falls back to a plain slerp.
void CubicLinear(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
                 void* d) {
    const Q q0 = At<KyRotKeyLinear>(keys, i).m_quat;
    const Q q1 = At<KyRotKeyLinear>(keys, i + 1).m_quat;
    Coefs(q0, q1, q0, q1, a, b, c, d);
}
void CubicBezier(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
                 void* d) {
    const auto& k0 = At<KyRotKeyBezier>(keys, i);
    const auto& k1 = At<KyRotKeyBezier>(keys, i + 1);
    Coefs(k0.m_quat, k1.m_quat, k0.m_intermediate, k1.m_intermediate, a, b, c, d);
}
void CubicTCB(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
              void* d) {
    const auto& k0 = At<KyRotKeyTCB>(keys, i);
    const auto& k1 = At<KyRotKeyTCB>(keys, i + 1);
    // Each key has two controls: m_a shapes the segment leaving it, m_b the one arriving. A
    // segment therefore takes m_a from its first key and m_b from its second.
    Coefs(k0.m_quat, k1.m_quat, k0.m_a, k1.m_b, a, b, c, d);
}
void CubicStep(const KyAnimationKey* keys, uint32_t, uint32_t i, void* a, void* b, void* c,
               void* d) {
    const Q q = At<KyRotKeyStep>(keys, i).m_quat;
    Coefs(q, q, q, q, a, b, c, d);
}

// ---- Derived data.
void FillSigns(KyAnimationKey* keys, uint32_t count, uint8_t stride) {
    KyRotKey::MakeSignsContinuous(keys, count, stride);
}
void FillBezier(KyAnimationKey* keys, uint32_t count, uint8_t stride) {
    // Signs come first: the intermediates are built from neighbouring quaternions, and a neighbour
    // of opposite sign would make the step between them look like the long way round. A single key
    // keeps m_intermediate as it was.
    KyRotKey::MakeSignsContinuous(keys, count, stride);
    if (count < 2) return;
    for (uint32_t k = 0; k < count; ++k) {
        auto& key = At<KyRotKeyBezier>(keys, k);
        // An end key stands in for its missing neighbour. With three keys, key 0 uses (0, 0, 1),
        // key 1 uses (0, 1, 2) and key 2 uses (1, 2, 2).
        const Q& prev = At<KyRotKeyBezier>(keys, k == 0 ? 0 : k - 1).m_quat;
        const Q& next = At<KyRotKeyBezier>(keys, k + 1 == count ? k : k + 1).m_quat;
        key.m_intermediate = Q::Intermediate(prev, key.m_quat, next);
    }
}
void FillTCB(KyAnimationKey* keys, uint32_t count, uint8_t stride) {
    KyRotKey::MakeSignsContinuous(keys, count, stride);
    if (count < 2) return;
    for (uint32_t k = 0; k < count; ++k) {
        auto& key = At<KyRotKeyTCB>(keys, k);
        const auto& before = At<KyRotKeyTCB>(keys, k == 0 ? 0 : k - 1);
        const auto& after = At<KyRotKeyTCB>(keys, k + 1 == count ? k : k + 1);
        // l1 is the turn from the previous key to this one and l2 the turn to the next, as
        // logarithms, so they can be weighted and added like vectors. At the first key l1 is zero,
        // at the last key l2 is.
        const Q l1 = (before.m_quat.Conjugate() * key.m_quat).Log();
        const Q l2 = (key.m_quat.Conjugate() * after.m_quat).Log();
        const float span = after.m_time - before.m_time;
        // The two shares add up to 1 and allow for unequal spacing: times 0, 1 and 4 give the
        // middle key dIn 0.25 and dOut 0.75. The first key gets 0 and 1, the last 1 and 0. The
        // neighbours' times must differ, as span divides.
        const float dIn = (key.m_time - before.m_time) / span;
        const float dOut = (after.m_time - key.m_time) / span;
        const float t = key.m_tension;
        const float c = key.m_continuity;
        const float b = key.m_bias;
        // A squad leaves a key with velocity l2 plus twice the log of its control, so the control
        // must carry half of the wanted tangent minus l2. With tension, continuity and bias 0 and
        // even spacing, this is (l1 - l2) / 2 here and (l1 - l2) / 4 after the halving below.
        const Q towardA = l1 * (dIn * (1.0f - t) * (1.0f + c) * (1.0f + b)) +
                          l2 * (dIn * (1.0f - t) * (1.0f - c) * (1.0f - b)) - l2;
        // The mirror case for the arriving segment, where the velocity is l1 minus twice the
        // control's log. With all three parameters 0 and even spacing it equals towardA, so m_a
        // and m_b coincide; continuity enters the two with opposite signs and can pull them apart.
        const Q towardB = l1 - l1 * (dOut * (1.0f - t) * (1.0f - c) * (1.0f + b)) -
                          l2 * (dOut * (1.0f - t) * (1.0f + c) * (1.0f - b));
        key.m_a = key.m_quat * (towardA * 0.5f).Exp();
        key.m_b = key.m_quat * (towardB * 0.5f).Exp();
    }
}

// ---- Constancy and equality.
template <typename K>
bool ValuesConstant(const KyAnimationKey* keys, uint32_t count) {
    for (uint32_t i = 1; i < count; ++i) {
        if (!(At<K>(keys, i).m_quat == At<K>(keys, 0).m_quat)) return false;
    }
    return true;
}
bool TCBConstant(const KyAnimationKey* keys, uint32_t count) {
    // FillTCB leaves the controls unset below two keys, so they must not be looked at here.
    if (count <= 1) return true;
    const Q& first = At<KyRotKeyTCB>(keys, 0).m_quat;
    // Starts at key 0 because its own controls count as well: equal rotations with a control
    // elsewhere would still bend the curve. The answer depends on FillTCB having run.
    for (uint32_t i = 0; i < count; ++i) {
        const auto& key = At<KyRotKeyTCB>(keys, i);
        if (!(key.m_quat == first) || !(key.m_a == first) || !(key.m_b == first)) return false;
    }
    return true;
}
bool EqualValue(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    return k0.m_time == k1.m_time && ValueOf(&k0) == ValueOf(&k1);
}
bool EqualTCB(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    const auto& a = static_cast<const KyRotKeyTCB&>(k0);
    const auto& b = static_cast<const KyRotKeyTCB&>(k1);
    return a.m_time == b.m_time && a.m_quat == b.m_quat && a.m_tension == b.m_tension &&
           a.m_continuity == b.m_continuity && a.m_bias == b.m_bias;
}

// ---- Insertion.
template <typename K, KyAnimationKey::KeyType kType>
bool InsertKey(float time, KyAnimationKey*& keys, uint32_t& count) {
    uint32_t index = 0;
    K* grown = MakeRoom<K>(time, keys, count, index);
    if (grown == nullptr) return false;
    // The sample is taken through keys, not grown, so the new key gets the rotation the curve has
    // at that time. It must come before FinishInsert, which is handed the completed array.
    grown[index].m_quat = KyRotKey::GenInterpClamped(time, keys, kType, count, sizeof(K));
    FinishInsert(grown, keys, count, KyAnimationKey::CONTENT_ROTATION, kType);
    return true;
}

// ---- Files.
void WriteQuat(KyStream& stream, const Q& q) {
    stream.Write(q.w);
    stream.Write(q.x);
    stream.Write(q.y);
    stream.Write(q.z);
}
void ReadQuat(KyStream& stream, Q& q) {
    stream.Read(q.w);
    stream.Read(q.x);
    stream.Read(q.y);
    stream.Read(q.z);
}
template <typename K>
void SaveValues(KyStream& stream, const KyAnimationKey* keys, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const K& key = At<K>(keys, i);
        stream.Write(key.m_time);
        WriteQuat(stream, key.m_quat);
        // if constexpr drops this block for kinds without these members, so one template can serve
        // all of them. Derived controls are not written for any kind; fillDerived has to rebuild
        // them after a load.
        if constexpr (std::is_same_v<K, KyRotKeyTCB>) {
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
    for (uint32_t i = 0; i < count; ++i) {
        K& key = At<K>(keys, i);
        stream.Read(key.m_time);
        ReadQuat(stream, key.m_quat);
        if constexpr (std::is_same_v<K, KyRotKeyTCB>) {
            stream.Read(key.m_tension);
            stream.Read(key.m_continuity);
            stream.Read(key.m_bias);
        }
    }
    return RefuseUnordered<K>(keys, count);
}

template <typename K, KyAnimationKey::KeyType kType>
KyAnimationKey::KindFunctions Functions() {
    // The shared start of the linear, Bezier, TCB and step tables. It sets neither cubicCoefs nor
    // interpolate itself, so each RegisterKeyFunctions adds those and replaces the entries its
    // kind needs different.
    KyAnimationKey::KindFunctions functions = ArrayFunctions<K>();
    functions.isConstant = &ValuesConstant<K>;
    functions.fillDerived = &FillSigns;
    functions.insertKey = &InsertKey<K, kType>;
    functions.saveArray = &SaveValues<K>;
    functions.loadArray = &LoadValues<K>;
    functions.equal = &EqualValue;
    return functions;
}

// ---- Euler records: one a rotation array, each axis a float curve.
using Euler = KyRotKeyEuler;

Euler& EulerAt(KyAnimationKey* keys) {
    return *static_cast<Euler*>(keys);
}
const Euler& EulerAt(const KyAnimationKey* keys) {
    return *static_cast<const Euler*>(keys);
}

KyAnimationKey::KeyType AxisType(const Euler& euler, uint32_t axis) {
    return static_cast<KyAnimationKey::KeyType>(euler.m_keyType[axis]);
}

KyAnimationKey* EulerNew(uint32_t count) {
    return NewArray<Euler>(count);
}
void EulerDelete(KyAnimationKey* keys) {
    if (keys == nullptr) return;
    // Records of an array never say how many they are; an Euler array holds one.
    EulerAt(keys).ReleaseAxes();
    // ReleaseAxes must run before this, while the record still has the pointers and types it
    // needs. It also nulls the pointers, so a second release finds nothing to free.
    DeleteArray<Euler>(keys);
}
void EulerCopy(KyAnimationKey* destination, const KyAnimationKey* source) {
    // Copying a record onto itself would otherwise release the very axes it is about to read.
    if (destination == source) return;
    Euler& to = EulerAt(destination);
    const Euler& from = EulerAt(source);
    to.ReleaseAxes();
    to.m_time = from.m_time;
    for (uint32_t axis = 0; axis < Euler::kAxes; ++axis) {
        // The count stays 0, and the pointer null from ReleaseAxes, until the new array is filled.
        // An axis that cannot be copied therefore reads as empty, and Evaluate gives it angle 0.
        to.m_numKeys[axis] = 0;
        to.m_keyType[axis] = from.m_keyType[axis];
        to.m_keySize[axis] = from.m_keySize[axis];
        to.m_lastIndex[axis] = 0;
        if (from.m_numKeys[axis] == 0 || from.m_keys[axis] == nullptr) continue;
        const KyAnimationKey::KeyType type = AxisType(from, axis);
        KyAnimationKey::NewFunction make =
            KyAnimationKey::GetNewFunction(KyAnimationKey::CONTENT_FLOAT, type);
        KyAnimationKey::CopyFunction copy =
            KyAnimationKey::GetCopyFunction(KyAnimationKey::CONTENT_FLOAT, type);
        const uint8_t stride = KyAnimationKey::GetKeySize(KyAnimationKey::CONTENT_FLOAT, type);
        KyAnimationKey* axisKeys = make != nullptr ? make(from.m_numKeys[axis]) : nullptr;
        if (axisKeys == nullptr || copy == nullptr) continue;
        for (uint32_t i = 0; i < from.m_numKeys[axis]; ++i) {
            copy(KyAnimationKey::GetKeyAt(axisKeys, i, stride),
                 KyAnimationKey::GetKeyAt(from.m_keys[axis], i, stride));
        }
        to.m_keys[axis] = static_cast<KyFloatKey*>(axisKeys);
        to.m_numKeys[axis] = from.m_numKeys[axis];
    }
}
bool EulerConstant(const KyAnimationKey* keys, uint32_t count) {
    if (count == 0) return true;
    const Euler& euler = EulerAt(keys);
    for (uint32_t axis = 0; axis < Euler::kAxes; ++axis) {
        if (euler.m_numKeys[axis] == 0) continue;
        KyAnimationKey::IsConstantFunction constant = KyAnimationKey::GetIsConstantFunction(
            KyAnimationKey::CONTENT_FLOAT, AxisType(euler, axis));
        if (constant != nullptr && !constant(euler.m_keys[axis], euler.m_numKeys[axis]))
            return false;
    }
    return true;
}
// The record's own time plays no part.
bool EulerEqual(const KyAnimationKey& k0, const KyAnimationKey& k1) {
    const Euler& a = static_cast<const Euler&>(k0);
    const Euler& b = static_cast<const Euler&>(k1);
    for (uint32_t axis = 0; axis < Euler::kAxes; ++axis) {
        // Types and key sizes must match before the keys are compared, because one equality
        // function and one stride then walk both arrays.
        if (a.m_numKeys[axis] != b.m_numKeys[axis] || a.m_keyType[axis] != b.m_keyType[axis] ||
            a.m_keySize[axis] != b.m_keySize[axis])
            return false;
        if (a.m_numKeys[axis] == 0) continue;
        const KyAnimationKey::KeyType type = AxisType(a, axis);
        KyAnimationKey::EqualFunction equal =
            KyAnimationKey::GetEqualFunction(KyAnimationKey::CONTENT_FLOAT, type);
        const uint8_t stride = a.m_keySize[axis];
        if (equal == nullptr) return false;
        for (uint32_t i = 0; i < a.m_numKeys[axis]; ++i) {
            if (!equal(*KyAnimationKey::GetKeyAt(a.m_keys[axis], i, stride),
                       *KyAnimationKey::GetKeyAt(b.m_keys[axis], i, stride)))
                return false;
        }
    }
    return true;
}
void EulerFill(KyAnimationKey* keys, uint32_t count, uint8_t) {
    if (count == 0 || keys == nullptr) return;
    Euler& euler = EulerAt(keys);
    for (uint32_t axis = 0; axis < Euler::kAxes; ++axis) {
        if (euler.m_numKeys[axis] == 0) continue;
        if (KyAnimationKey::FillDerivedFunction fill = KyAnimationKey::GetFillDerivedFunction(
                KyAnimationKey::CONTENT_FLOAT, AxisType(euler, axis))) {
            fill(euler.m_keys[axis], euler.m_numKeys[axis], euler.m_keySize[axis]);
        }
    }
}
bool EulerInsert(float time, KyAnimationKey*& keys, uint32_t& count) {
    if (keys == nullptr || count == 0) {
        // The new record is made before the old one is deleted, so a failed allocation leaves keys
        // and count untouched. This branch also replaces an array that has a count of 0.
        KyAnimationKey* record = EulerNew(1);
        if (record == nullptr) return false;
        if (keys != nullptr) EulerDelete(keys);
        keys = record;
        count = 1;
    }
    Euler& euler = EulerAt(keys);
    bool inserted = false;
    for (uint32_t axis = 0; axis < Euler::kAxes; ++axis) {
        if (euler.m_numKeys[axis] == 0) continue;
        KyAnimationKey::InsertKeyFunction insert = KyAnimationKey::GetInsertKeyFunction(
            KyAnimationKey::CONTENT_FLOAT, AxisType(euler, axis));
        if (insert == nullptr) continue;
        // insert may swap the array for another and needs a KyAnimationKey* it can change, which
        // the KyFloatKey* member is not. The local is stored back even when insert returns false,
        // so the member follows whatever was left there.
        KyAnimationKey* axisKeys = euler.m_keys[axis];
        if (insert(time, axisKeys, euler.m_numKeys[axis])) inserted = true;
        euler.m_keys[axis] = static_cast<KyFloatKey*>(axisKeys);
        euler.m_lastIndex[axis] = 0;
    }
    return inserted;
}
// An Euler array is one record, written once whatever the count.
void EulerSave(KyStream& stream, const KyAnimationKey* keys, uint32_t count) {
    if (count != 0 && keys != nullptr) {
        const Euler& euler = EulerAt(keys);
        for (uint32_t axis = 0; axis < Euler::kAxes; ++axis) {
            // Each axis is stored as count, type and keys, and an empty one as a bare 0, which
            // EulerLoad skips the same way. Neither m_keySize nor the record's m_time is written:
            // the size follows from the type, and EulerEqual ignores the time.
            stream.Write(euler.m_numKeys[axis]);
            if (euler.m_numKeys[axis] == 0) continue;
            stream.Write(euler.m_keyType[axis]);
            KyAnimationKey::SaveFunction save = KyAnimationKey::GetSaveFunction(
                KyAnimationKey::CONTENT_FLOAT, AxisType(euler, axis));
            if (save != nullptr) save(stream, euler.m_keys[axis], euler.m_numKeys[axis]);
        }
    }
}
// The smallest stored size of one float key of each type, to bound an
// axis's count by the bytes left before anything is allocated.
uint32_t StoredFloatKeySize(uint32_t type) {
    switch (type) {
        case KyAnimationKey::KEY_BEZIER:
            return 16;
        case KyAnimationKey::KEY_TCB:
            return 20;
        default:
            return 8;
    }
}
KyAnimationKey* EulerLoad(KyStream& stream, uint32_t count) {
    // An Euler array is one record whatever count the owner stored.
    if (count == 0) return nullptr;
    KyAnimationKey* keys = EulerNew(1);
    if (keys == nullptr) return nullptr;
    Euler& euler = EulerAt(keys);
    for (uint32_t axis = 0; axis < Euler::kAxes; ++axis) {
        uint32_t axisCount = 0;
        stream.Read(axisCount);
        if (axisCount == 0) continue;
        uint32_t type = 0;
        stream.Read(type);
        // The product is taken in 64 bits because 32 would wrap: 268435456 Bezier keys at 16 bytes
        // are 4294967296, which would become 0 and pass. For scale, 100 TCB keys need at least
        // 2000 bytes left.
        if (!KyAnimationKey::IsKeyTypeValid(KyAnimationKey::CONTENT_FLOAT, type) ||
            uint64_t{axisCount} * StoredFloatKeySize(type) > stream.BytesLeft()) {
            EulerDelete(keys);
            return nullptr;
        }
        const auto axisType = static_cast<KyAnimationKey::KeyType>(type);
        KyAnimationKey* axisKeys = KyAnimationKey::GetLoadFunction(KyAnimationKey::CONTENT_FLOAT,
                                                                   axisType)(stream, axisCount);
        if (axisKeys == nullptr) {
            EulerDelete(keys);
            return nullptr;
        }
        // The axis fields are set only once its keys exist, so EulerDelete can release the record,
        // with the axes loaded so far, at any point of the loop.
        euler.m_numKeys[axis] = axisCount;
        euler.m_keyType[axis] = type;
        euler.m_keySize[axis] = KyAnimationKey::GetKeySize(KyAnimationKey::CONTENT_FLOAT, axisType);
        euler.m_keys[axis] = static_cast<KyFloatKey*>(axisKeys);
    }
    return keys;
}

}  // namespace

// q and -q are the same rotation, but interpolating between opposite signs turns the long way.
// Each key is compared with its already corrected predecessor, so a flip carries on: (1,0,0,0),
// (-1,0,0,0), (-1,0,0,0) end up all equal to the first, whose sign is never changed.
void KyRotKey::MakeSignsContinuous(KyAnimationKey* keys, uint32_t count, uint8_t stride) {
    if (keys == nullptr || count == 0) return;
    for (uint32_t k = 1; k < count; ++k) {
        const Q& before = static_cast<KyRotKey*>(GetKeyAt(keys, k - 1, stride))->m_quat;
        Q& quat = static_cast<KyRotKey*>(GetKeyAt(keys, k, stride))->m_quat;
        if (before.Dot(quat) < 0.0f) quat = -quat;
    }
    for (uint32_t k = 0; k < count; ++k) {
        Q& quat = static_cast<KyRotKey*>(GetKeyAt(keys, k, stride))->m_quat;
        // Rounding can push w just past 1, such as 1.0000001, where an arc cosine gives NaN. This
        // loop starts at 0 so that the first key is covered too; x, y and z stay as they are.
        if (quat.w > 1.0f) quat.w = 1.0f;
        if (quat.w < -1.0f) quat.w = -1.0f;
    }
}

tov::Quaternion KyRotKey::GenInterp(float time, const KyAnimationKey* keys, KeyType type,
                                    uint32_t count, uint32_t& lastIndex, uint8_t stride) {
    // An Euler curve uses count only to see that a record exists, and ignores lastIndex and
    // stride: the record keeps a count, a search position and a key size for each axis.
    if (type == KEY_EULER)
        return keys != nullptr && count > 0 ? EulerAt(keys).Evaluate(time) : kIdentity;
    return SearchCurveOfKind<Q, RotationLinear, RotationBezier, RotationTCB>(
        time, keys, CONTENT_ROTATION, type, count, lastIndex, stride, kIdentity,
        [](const KyAnimationKey* key) { return ValueOf(key); });
}

tov::Quaternion KyRotKey::GenInterpAt(const Position& at, const KyAnimationKey* keys, KeyType type,
                                      uint8_t stride) {
    // An Euler record read as rotation keys would be read past its end.
    TOV_ASSERT(type != KEY_EULER && "Euler keys have no segments to evaluate at");
    // Where the assertion is compiled out, this keeps the call from reading the record as ordinary
    // keys.
    if (type == KEY_EULER) return kIdentity;
    return EvaluateAtOfKind<Q, RotationLinear, RotationBezier, RotationTCB>(
        at, keys, CONTENT_ROTATION, type, stride, kIdentity,
        [](const KyAnimationKey* key) { return ValueOf(key); });
}

tov::Quaternion KyRotKey::GenInterpClamped(float time, const KyAnimationKey* keys, KeyType type,
                                           uint32_t count, uint8_t stride) {
    uint32_t lastIndex = 0;
    return GenInterp(time, keys, type, count, lastIndex, stride);
}

bool KyRotKey::FindCubicSegment(float time, const KyAnimationKey* keys, KeyType type,
                                uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start,
                                float& end, tov::Quaternion& a, tov::Quaternion& b,
                                tov::Quaternion& c, tov::Quaternion& d) {
    return FindSegment(time, keys, CONTENT_ROTATION, type, count, lastIndex, stride, start, end, a,
                       b, c, d, [](const KyAnimationKey* key, Q& a0, Q& b0, Q& c0, Q& d0) {
                           // Four equal rotations describe a segment that stands still, so a
                           // caller can evaluate it like the others.
                           a0 = b0 = c0 = d0 = ValueOf(key);
                       });
}

KyRotKeyEuler::KyRotKeyEuler(const uint32_t numKeys[kAxes], const KeyType keyTypes[kAxes],
                             KyFloatKey* keys[kAxes]) {
    Initialize(numKeys, keyTypes, keys);
}

// The record takes over the axis arrays, which ReleaseAxes later frees through their type's delete
// function. Arrays it already held are not freed here, so a record in use needs ReleaseAxes first.
void KyRotKeyEuler::Initialize(const uint32_t numKeys[kAxes], const KeyType keyTypes[kAxes],
                               KyFloatKey* keys[kAxes]) {
    for (uint32_t axis = 0; axis < kAxes; ++axis) {
        // An array handed over with a count of 0 is freed at once, and the caller's pointer is
        // nulled too, because keys is the caller's own array. The given type is still needed here;
        // below it becomes KEY_NONE.
        if (keys[axis] != nullptr && numKeys[axis] == 0) {
            if (DeleteFunction release = GetDeleteFunction(CONTENT_FLOAT, keyTypes[axis]))
                release(keys[axis]);
            keys[axis] = nullptr;
        }
        // A null array forces the count to 0: a null pointer with a count of 5 is stored as 0
        // keys, KEY_NONE and size 0.
        m_numKeys[axis] = keys[axis] != nullptr ? numKeys[axis] : 0;
        // An axis without keys stores no type, so it has none here either:
        // a record and its saved copy compare equal.
        m_keyType[axis] = m_numKeys[axis] != 0 ? keyTypes[axis] : KEY_NONE;
        m_keys[axis] = keys[axis];
        m_keySize[axis] = m_numKeys[axis] != 0 ? GetKeySize(CONTENT_FLOAT, keyTypes[axis]) : 0;
        m_lastIndex[axis] = 0;
    }
}

void KyRotKeyEuler::ReleaseAxes() {
    for (uint32_t axis = 0; axis < kAxes; ++axis) {
        if (m_keys[axis] != nullptr) {
            if (DeleteFunction release = GetDeleteFunction(CONTENT_FLOAT, AxisType(*this, axis))) {
                release(m_keys[axis]);
            }
        }
        m_keys[axis] = nullptr;
        m_numKeys[axis] = 0;
        m_keySize[axis] = 0;
        m_lastIndex[axis] = 0;
    }
}

// Angles are in radians and halved for the quaternion. The result is the product qz * qy * qx, so
// a vector is turned about x first, then y, then z. x = pi/2 with the others 0 gives about (0.707,
// 0.707, 0, 0).
tov::Quaternion KyRotKeyEuler::FromAngles(float x, float y, float z) {
    const float cx = std::cos(0.5f * x);
    const float sx = std::sin(0.5f * x);
    const float cy = std::cos(0.5f * y);
    const float sy = std::sin(0.5f * y);
    const float cz = std::cos(0.5f * z);
    const float sz = std::sin(0.5f * z);
    return {cz * cy * cx + sz * sy * sx, cz * cy * sx - sz * sy * cx, cx * cz * sy + sx * cy * sz,
            cx * cy * sz - sx * cz * sy};
}

tov::Quaternion KyRotKeyEuler::Evaluate(float time) const {
    float angles[kAxes] = {0.0f, 0.0f, 0.0f};
    for (uint32_t axis = 0; axis < kAxes; ++axis) {
        // An axis without keys keeps angle 0, so a record with no keys at all gives the identity.
        // The position found for the others is kept in m_lastIndex between calls, so this const
        // method still changes the record.
        if (m_numKeys[axis] == 0 || m_keys[axis] == nullptr) continue;
        // Each axis holds its end values outside its own keys' span.
        angles[axis] = KyFloatKey::GenInterp(time, m_keys[axis], AxisType(*this, axis),
                                             m_numKeys[axis], m_lastIndex[axis], m_keySize[axis]);
    }
    return FromAngles(angles[0], angles[1], angles[2]);
}

bool KyRotKeyRegisterNone() {
    static bool done = false;
    KyAnimationKey::KindFunctions functions = NoneFunctions<KyRotKey>();
    functions.fillDerived = &FillSigns;
    functions.equal = &EqualValue;
    functions.interpolate = &InterpolateNone;
    return KyAnimationKey::SetKindFunctions(KyAnimationKey::CONTENT_ROTATION,
                                            KyAnimationKey::KEY_NONE, functions, done);
}

bool KyRotKeyLinear::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyRotKeyLinear, KEY_LINEAR>();
    functions.cubicCoefs = &CubicLinear;
    functions.interpolate = &RotationLinear;
    return SetKindFunctions(CONTENT_ROTATION, KEY_LINEAR, functions, done);
}

bool KyRotKeyBezier::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyRotKeyBezier, KEY_BEZIER>();
    functions.cubicCoefs = &CubicBezier;
    functions.fillDerived = &FillBezier;
    functions.interpolate = &RotationBezier;
    return SetKindFunctions(CONTENT_ROTATION, KEY_BEZIER, functions, done);
}

bool KyRotKeyTCB::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyRotKeyTCB, KEY_TCB>();
    // TCB keys need their own constancy test because equal rotations alone do not prove a still
    // curve, and their own equality because of the three parameters.
    functions.isConstant = &TCBConstant;
    functions.cubicCoefs = &CubicTCB;
    functions.fillDerived = &FillTCB;
    functions.interpolate = &RotationTCB;
    functions.equal = &EqualTCB;
    return SetKindFunctions(CONTENT_ROTATION, KEY_TCB, functions, done);
}

bool KyRotKeyStep::RegisterKeyFunctions() {
    static bool done = false;
    KindFunctions functions = Functions<KyRotKeyStep, KEY_STEP>();
    functions.cubicCoefs = &CubicStep;
    functions.interpolate = &InterpolateStep;
    return SetKindFunctions(CONTENT_ROTATION, KEY_STEP, functions, done);
}

bool KyRotKeyEuler::RegisterKeyFunctions() {
    static bool done = false;
    // Starts from an empty table instead of Functions, because the array is one record that owns
    // further arrays. cubicCoefs is not set: the axes are float curves and have no squad. The
    // functions look up the float kinds when they run, so those must be registered before Euler
    // keys are used.
    KindFunctions functions;
    functions.isConstant = &EulerConstant;
    functions.fillDerived = &EulerFill;
    functions.insertKey = &EulerInsert;
    functions.deleteArray = &EulerDelete;
    functions.newArray = &EulerNew;
    functions.copyKey = &EulerCopy;
    functions.saveArray = &EulerSave;
    functions.equal = &EulerEqual;
    functions.interpolate = &InterpolateEuler;
    functions.loadArray = &EulerLoad;
    functions.stride = sizeof(KyRotKeyEuler);
    return SetKindFunctions(CONTENT_ROTATION, KEY_EULER, functions, done);
}
