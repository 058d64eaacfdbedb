// What the key kinds share inside the keys folder: allocation, copying, the
// segment search and the insertion of one record. Not for use outside keys/.
#pragma once

#include <cfloat>
#include <cstdint>
#include <new>

#include "engine/animation/keys/KyAnimationKey.h"

namespace kykeys {

using KeyContent = KyAnimationKey::KeyContent;
using KeyType = KyAnimationKey::KeyType;
using CurveFunction = KyAnimationKey::CurveFunction;

template <typename K>
KyAnimationKey* NewArray(uint32_t count) {
    // The byte size of every array must fit 32 bits, as file offsets do.
    if (uint64_t{count} * sizeof(K) > 0xFFFFFFFFull) return nullptr;
    return new (std::nothrow) K[count == 0 ? 1 : count];
}

template <typename K>
void DeleteArray(KyAnimationKey* keys) {
    delete[] static_cast<K*>(keys);
}

template <typename K>
void CopyKey(KyAnimationKey* destination, const KyAnimationKey* source) {
    *static_cast<K*>(destination) = *static_cast<const K*>(source);
}

template <typename K>
const K& At(const KyAnimationKey* keys, uint32_t index) {
    return *static_cast<const K*>(KyAnimationKey::GetKeyAt(keys, index, sizeof(K)));
}
template <typename K>
K& At(KyAnimationKey* keys, uint32_t index) {
    return *static_cast<K*>(KyAnimationKey::GetKeyAt(keys, index, sizeof(K)));
}

inline const KyAnimationKey* KeyAt(const KyAnimationKey* keys, uint32_t index, uint8_t stride) {
    return KyAnimationKey::GetKeyAt(keys, index, stride);
}

// A content's value at a found position. `value` answers a record's own
// value; `interpolate(u, key0, key1, &result)` the segment's, where the kind
// is known to the caller (its table's own function, called directly so that
// it inlines), else the table's. A kind with no table row answers the
// fallback inside a segment.
template <typename Value, typename GetValue, typename Interpolate>
Value EvaluateAtWith(const KyAnimationKey::Position& at, const KyAnimationKey* keys,
                     KeyContent content, KeyType type, uint8_t stride, Value fallback,
                     GetValue value, Interpolate interpolate) {
    const KyAnimationKey* key0 = KeyAt(keys, at.index, stride);
    if (!at.inSegment) return value(key0);
    if (KyAnimationKey::GetInterpolateFunction(content, type) == nullptr) return fallback;
    Value result = fallback;
    interpolate(at.u, key0, KeyAt(keys, at.index + 1, stride), &result);
    return result;
}

// The search every content's GenInterp runs, then its value there. Outside
// the keys' span the nearer end's value holds: the segment past the last key
// would read a record beyond the array.
template <typename Value, typename GetValue, typename Interpolate>
Value SearchCurveWith(float time, const KyAnimationKey* keys, KeyContent content, KeyType type,
                      uint32_t count, uint32_t& lastIndex, uint8_t stride, Value fallback,
                      GetValue value, Interpolate interpolate) {
    if (keys == nullptr || count == 0 || stride == 0) return fallback;
    const KyAnimationKey::Position at =
        KyAnimationKey::FindPosition(time, keys, count, lastIndex, stride);
    return EvaluateAtWith(at, keys, content, type, stride, fallback, value, interpolate);
}

// `body(interpolate)` with the segment function of the kind: for a content
// whose linear, Bezier and TCB kinds are known here, those call the
// functions their table rows hold directly (inlined, no call through the
// table); other kinds go by the table.
template <typename Value, CurveFunction Linear, CurveFunction Bezier, CurveFunction TCB,
          typename Body>
Value WithKindInterpolate(KeyContent content, KeyType type, Body body) {
    switch (type) {
        case KyAnimationKey::KEY_LINEAR:
            return body([](float u, const KyAnimationKey* k0, const KyAnimationKey* k1,
                           Value* result) { Linear(u, k0, k1, result); });
        case KyAnimationKey::KEY_BEZIER:
            return body([](float u, const KyAnimationKey* k0, const KyAnimationKey* k1,
                           Value* result) { Bezier(u, k0, k1, result); });
        case KyAnimationKey::KEY_TCB:
            return body([](float u, const KyAnimationKey* k0, const KyAnimationKey* k1,
                           Value* result) { TCB(u, k0, k1, result); });
        default:
            return body([content, type](float u, const KyAnimationKey* k0, const KyAnimationKey* k1,
                                        Value* result) {
                KyAnimationKey::GetInterpolateFunction(content, type)(u, k0, k1, result);
            });
    }
}

template <typename Value, typename GetValue>
Value SearchCurve(float time, const KyAnimationKey* keys, KeyContent content, KeyType type,
                  uint32_t count, uint32_t& lastIndex, uint8_t stride, Value fallback,
                  GetValue value) {
    return SearchCurveWith(time, keys, content, type, count, lastIndex, stride, fallback, value,
                           [content, type](float u, const KyAnimationKey* key0,
                                           const KyAnimationKey* key1, Value* result) {
                               KyAnimationKey::GetInterpolateFunction(content, type)(u, key0, key1,
                                                                                     result);
                           });
}

// SearchCurve with the kind's own segment function where it is known.
template <typename Value, CurveFunction Linear, CurveFunction Bezier, CurveFunction TCB,
          typename GetValue>
Value SearchCurveOfKind(float time, const KyAnimationKey* keys, KeyContent content, KeyType type,
                        uint32_t count, uint32_t& lastIndex, uint8_t stride, Value fallback,
                        GetValue value) {
    return WithKindInterpolate<Value, Linear, Bezier, TCB>(content, type, [&](auto interpolate) {
        return SearchCurveWith(time, keys, content, type, count, lastIndex, stride, fallback, value,
                               interpolate);
    });
}

// EvaluateAtWith with the kind's own segment function where it is known.
template <typename Value, CurveFunction Linear, CurveFunction Bezier, CurveFunction TCB,
          typename GetValue>
Value EvaluateAtOfKind(const KyAnimationKey::Position& at, const KyAnimationKey* keys,
                       KeyContent content, KeyType type, uint8_t stride, Value fallback,
                       GetValue value) {
    return WithKindInterpolate<Value, Linear, Bezier, TCB>(content, type, [&](auto interpolate) {
        return EvaluateAtWith(at, keys, content, type, stride, fallback, value, interpolate);
    });
}

template <typename Value, typename GetValue>
Value SearchCurveClamped(float time, const KyAnimationKey* keys, KeyContent content, KeyType type,
                         uint32_t count, uint8_t stride, Value fallback, GetValue value) {
    uint32_t lastIndex = 0;
    return SearchCurve(time, keys, content, type, count, lastIndex, stride, fallback, value);
}

// The segment search of the evaluators. `constant` fills a, b, c, d with a
// record's value held. Past the last key (at it, for step keys) the last
// value holds with start = end = its time, for every key type; before the
// first key the first value holds the same way.
template <typename Coef, typename Constant>
bool FindSegment(float time, const KyAnimationKey* keys, KeyContent content, KeyType type,
                 uint32_t count, uint32_t& lastIndex, uint8_t stride, float& start, float& end,
                 Coef& a, Coef& b, Coef& c, Coef& d, Constant constant) {
    KyAnimationKey::CubicCoefsFunction cubic = KyAnimationKey::GetCubicCoefsFunction(content, type);
    if (keys == nullptr || count == 0 || stride == 0 || cubic == nullptr) return false;
    if (count == 1) {
        constant(keys, a, b, c, d);
        start = 0.0f;
        end = FLT_MAX;
        lastIndex = 0;
        return true;
    }
    // Before the first key its value holds, as past the last one.
    if (time < keys->m_time) {
        constant(keys, a, b, c, d);
        start = end = keys->m_time;
        lastIndex = 0;
        return true;
    }
    uint32_t i = lastIndex < count ? lastIndex : 0;
    float t0 = KeyAt(keys, i, stride)->m_time;
    if (time < t0) {
        i = 0;
        t0 = keys->m_time;
    }
    float t1 = 0.0f;
    for (uint32_t j = i + 1; j < count; ++j) {
        t1 = KeyAt(keys, j, stride)->m_time;
        if (time < t1) break;
        if (time == t1 && type != KyAnimationKey::KEY_STEP) break;
        i = j;
        t0 = t1;
    }
    if (i + 1 == count) {
        constant(KeyAt(keys, i, stride), a, b, c, d);
        start = end = t0;
        lastIndex = i;
        return true;
    }
    cubic(keys, count, i, &a, &b, &c, &d);
    start = t0;
    end = t1;
    lastIndex = i;
    return true;
}

// Steps shared by every InsertKey: a new array of count + 1 records with
// the others copied around `index`, the new record default and timed.
// Null (nothing changed) when a key has the time or the allocation fails.
template <typename K>
K* MakeRoom(float time, const KyAnimationKey* keys, uint32_t count, uint32_t& index) {
    if (!KyAnimationKey::FindInsertIndex(time, keys, count, sizeof(K), index)) return nullptr;
    if (count == 0xFFFFFFFFu) return nullptr;
    K* grown = static_cast<K*>(NewArray<K>(count + 1));
    if (grown == nullptr) return nullptr;
    for (uint32_t k = 0; k < index; ++k) grown[k] = At<K>(keys, k);
    for (uint32_t k = index; k < count; ++k) grown[k + 1] = At<K>(keys, k);
    grown[index] = K();
    grown[index].m_time = time;
    return grown;
}

// The last steps: the old array goes, the new one's derived data is filled.
template <typename K>
void FinishInsert(K* grown, KyAnimationKey*& keys, uint32_t& count, KeyContent content,
                  KeyType type) {
    DeleteArray<K>(keys);
    keys = grown;
    ++count;
    if (KyAnimationKey::FillDerivedFunction fill =
            KyAnimationKey::GetFillDerivedFunction(content, type)) {
        fill(keys, count, sizeof(K));
    }
}

// Strict time order of records just read; a curve that goes back is refused.
template <typename K>
KyAnimationKey* RefuseUnordered(KyAnimationKey* keys, uint32_t count) {
    if (keys != nullptr && !KyAnimationKey::TimesIncrease(keys, count, sizeof(K))) {
        DeleteArray<K>(keys);
        return nullptr;
    }
    return keys;
}

// Registration helpers: the entries every kind with records stores.
template <typename K>
KyAnimationKey::KindFunctions ArrayFunctions() {
    KyAnimationKey::KindFunctions functions;
    functions.newArray = &NewArray<K>;
    functions.deleteArray = &DeleteArray<K>;
    functions.copyKey = &CopyKey<K>;
    functions.stride = sizeof(K);
    return functions;
}

// The "none" records: no arrays, nothing to copy or save.
inline KyAnimationKey* NoArray(uint32_t) {
    return nullptr;
}
inline KyAnimationKey* NoLoad(KyStream&, uint32_t) {
    return nullptr;
}
inline void NoDelete(KyAnimationKey*) {}
inline void NoCopy(KyAnimationKey*, const KyAnimationKey*) {}
inline void NoSave(KyStream&, const KyAnimationKey*, uint32_t) {}
inline void NoFill(KyAnimationKey*, uint32_t, uint8_t) {}
inline bool TimesEqual(const KyAnimationKey& key0, const KyAnimationKey& key1) {
    return key0.m_time == key1.m_time;
}

template <typename K>
KyAnimationKey::KindFunctions NoneFunctions() {
    KyAnimationKey::KindFunctions functions;
    functions.newArray = &NoArray;
    functions.loadArray = &NoLoad;
    functions.deleteArray = &NoDelete;
    functions.copyKey = &NoCopy;
    functions.saveArray = &NoSave;
    functions.stride = sizeof(K);
    return functions;
}

}  // namespace kykeys
