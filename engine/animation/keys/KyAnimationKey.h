// KyAnimationKey: the first member of every key record, and the process-wide
// function tables that say what can be done with an array of keys of one
// value kind (content) and interpolation kind (key type).
//
// Key records are plain structures without virtual functions, sorted by
// strictly increasing time and walked only by the stride of their kind.
// Every table has one entry per (content, key type), index content * 6 +
// key type; an entry may be absent (null) and callers test it first. Each
// key kind fills its entries through its own RegisterKeyFunctions during
// static initialisation; nothing writes the tables afterwards, so any thread
// may read them. The operations keep no global state: they write only the
// caller's arrays and the caller's remembered last index.
#pragma once

#include <cstdint>

class KyStream;

class KyAnimationKey {
public:
    enum KeyContent : uint32_t {
        CONTENT_FLOAT = 0,
        CONTENT_POINT3 = 1,
        CONTENT_ROTATION = 2,
        CONTENT_COLOR = 3,
        CONTENT_TEXT = 4,  // text keys have no table entries
        CONTENT_BOOL = 5,
        NUMKEYCONTENTS = 6,
    };
    enum KeyType : uint32_t {
        KEY_NONE = 0,  // the abstract base record of a content
        KEY_LINEAR = 1,
        KEY_BEZIER = 2,
        KEY_TCB = 3,
        KEY_EULER = 4,
        KEY_STEP = 5,
        NUMKEYTYPES = 6,
    };

    // Every evaluation result and coefficient is written through `void*` as
    // the content's value type: float, KyPoint3, tov::Quaternion, KyColorA;
    // bool for Interpolate of bool keys, float for their coefficients.
    using IsConstantFunction = bool (*)(const KyAnimationKey* keys, uint32_t count);
    using CubicCoefsFunction = void (*)(const KyAnimationKey* keys, uint32_t count,
                                        uint32_t segment, void* a, void* b, void* c, void* d);
    using FillDerivedFunction = void (*)(KyAnimationKey* keys, uint32_t count, uint8_t stride);
    // True when a key was inserted; the old array is then freed.
    using InsertKeyFunction = bool (*)(float time, KyAnimationKey*& keys, uint32_t& count);
    using DeleteFunction = void (*)(KyAnimationKey* keys);
    // Null when the allocation fails or its byte size does not fit 32 bits.
    using NewFunction = KyAnimationKey* (*)(uint32_t count);
    using CopyFunction = void (*)(KyAnimationKey* destination, const KyAnimationKey* source);
    using SaveFunction = void (*)(KyStream& stream, const KyAnimationKey* keys, uint32_t count);
    using EqualFunction = bool (*)(const KyAnimationKey& key0, const KyAnimationKey& key1);
    // u in [0, 1] over the segment from key0 to key1. Euler Interpolate takes
    // the absolute time and its one record as key0.
    using CurveFunction = void (*)(float u, const KyAnimationKey* key0, const KyAnimationKey* key1,
                                   void* result);
    using MaxCurvatureFunction = float (*)(const KyAnimationKey* keys, uint32_t count);
    // Reads `count` keys in the file's layout; null when the allocation fails
    // or what was read cannot be a curve (times not strictly increasing, an
    // Euler axis of a key type floats do not have).
    using LoadFunction = KyAnimationKey* (*)(KyStream& stream, uint32_t count);

    float m_time = 0.0f;  // seconds; keys of an array strictly increase

    // The entries of a kind; searches read them at every query, so they are
    // inline. A content or type out of range reads as absent.
    static IsConstantFunction GetIsConstantFunction(KeyContent c, KeyType t) {
        return Row(c, t).isConstant;
    }
    static CubicCoefsFunction GetCubicCoefsFunction(KeyContent c, KeyType t) {
        return Row(c, t).cubicCoefs;
    }
    static FillDerivedFunction GetFillDerivedFunction(KeyContent c, KeyType t) {
        return Row(c, t).fillDerived;
    }
    static InsertKeyFunction GetInsertKeyFunction(KeyContent c, KeyType t) {
        return Row(c, t).insertKey;
    }
    static DeleteFunction GetDeleteFunction(KeyContent c, KeyType t) {
        return Row(c, t).deleteArray;
    }
    static NewFunction GetNewFunction(KeyContent c, KeyType t) { return Row(c, t).newArray; }
    static CopyFunction GetCopyFunction(KeyContent c, KeyType t) { return Row(c, t).copyKey; }
    static SaveFunction GetSaveFunction(KeyContent c, KeyType t) { return Row(c, t).saveArray; }
    static EqualFunction GetEqualFunction(KeyContent c, KeyType t) { return Row(c, t).equal; }
    static CurveFunction GetSecondDerivativeFunction(KeyContent c, KeyType t) {
        return Row(c, t).secondDerivative;
    }
    static CurveFunction GetFirstDerivativeFunction(KeyContent c, KeyType t) {
        return Row(c, t).firstDerivative;
    }
    static CurveFunction GetInterpolateFunction(KeyContent c, KeyType t) {
        return Row(c, t).interpolate;
    }
    static MaxCurvatureFunction GetMaxCurvatureFunction(KeyContent c, KeyType t) {
        return Row(c, t).maxCurvature;
    }
    static LoadFunction GetLoadFunction(KeyContent c, KeyType t) { return Row(c, t).loadArray; }
    // 0 for a kind that is not registered (and for any type above 5).
    static uint8_t GetKeySize(KeyContent c, KeyType t) { return Row(c, t).stride; }
    // The bytes one key of the kind takes in a file (an Euler record's
    // least: its three axis counts); 0 for a kind without arrays. What a
    // loader bounds a key count by before anything is allocated.
    static uint32_t GetStoredKeySize(KeyContent content, uint32_t type);
    // Whether a registered kind of that content has the type: what a loader
    // asks of a key type read from a file.
    static bool IsKeyTypeValid(KeyContent content, uint32_t type);

    static KyAnimationKey* GetKeyAt(KyAnimationKey* keys, uint32_t index, uint8_t stride) {
        return reinterpret_cast<KyAnimationKey*>(reinterpret_cast<char*>(keys) +
                                                 index * uint64_t{stride});
    }
    static const KyAnimationKey* GetKeyAt(const KyAnimationKey* keys, uint32_t index,
                                          uint8_t stride) {
        return reinterpret_cast<const KyAnimationKey*>(reinterpret_cast<const char*>(keys) +
                                                       index * uint64_t{stride});
    }

    // Where a time falls in a key array, as every content's GenInterp finds
    // it: the key `index` holding its value, or the segment from that key to
    // the next at parameter u.
    struct Position {
        uint32_t index = 0;      // the key held, or the segment's first key
        float u = 0.0f;          // in a segment (time − t0) / (t1 − t0), else 0
        bool inSegment = false;  // false: the key `index` holds
    };
    // GenInterp's search from the remembered `lastIndex`, which moves to the
    // answer. With one key or before the first, key 0 holds; past the last,
    // the last. keys non-null, count ≥ 1, stride ≠ 0. Two arrays whose times
    // are the same bits give the same answer and leave the same index.
    static Position FindPosition(float time, const KyAnimationKey* keys, uint32_t count,
                                 uint32_t& lastIndex, uint8_t stride) {
        if (count == 1 || time < keys->m_time) {
            lastIndex = 0;
            return {};
        }
        uint32_t i = lastIndex < count ? lastIndex : 0;
        if (time < GetKeyAt(keys, i, stride)->m_time) i = 0;
        while (i + 1 < count && GetKeyAt(keys, i + 1, stride)->m_time < time) ++i;
        lastIndex = i;
        if (i + 1 == count) return {i, 0.0f, false};
        const float t0 = GetKeyAt(keys, i, stride)->m_time;
        const float t1 = GetKeyAt(keys, i + 1, stride)->m_time;
        // Two keys at one time (a jump in the curve) asked at that time: the
        // first holds, as it does just before; 0/0 would be NaN.
        if (!(t1 > t0)) return {i, 0.0f, true};
        return {i, (time - t0) / (t1 - t0), true};
    }

    // The index of the first key later than `time` (count when none is);
    // false when a key has exactly that time.
    static bool FindInsertIndex(float time, const KyAnimationKey* keys, uint32_t count,
                                uint8_t stride, uint32_t& index);
    // New keys for those from `start` up to the first later than `end`, their
    // times less `start`; null and 0 when none lies in the range. An Euler
    // array gives one new Euler record with the axes cut the same way.
    static void CopyKeysInRange(KeyContent content, KeyType type, const KyAnimationKey* keys,
                                uint32_t count, float start, float end, KyAnimationKey*& newKeys,
                                uint32_t& newCount);
    // Keys at `start` and `end` unless the array is one key at `start`.
    static void EnsureKeysAtEnds(KeyContent content, KeyType type, KyAnimationKey*& keys,
                                 uint32_t& count, float start, float end);
    // The tangents of a key inserted at t into the Bezier segment (t0, y0,
    // outTangent0) to (t1, y1, inTangent1), which the neighbours' tangents are
    // scaled to keep: the curve's shape over the segment is unchanged.
    static void SplitBezierSegment(float y0, float t0, float& outTangent0, float y1, float t1,
                                   float& inTangent1, float t, float& inTangent, float& outTangent);

    static void LoadTime(KyAnimationKey& key, KyStream& stream);
    static void SaveTime(const KyAnimationKey& key, KyStream& stream);
    static bool TimeEqual(const KyAnimationKey& key0, const KyAnimationKey& key1) {
        return key0.m_time == key1.m_time;
    }
    // Times strictly increasing, as every curve must be.
    static bool TimesIncrease(const KyAnimationKey* keys, uint32_t count, uint8_t stride);

    // What each kind's RegisterKeyFunctions stores (absent entries as null).
    struct KindFunctions {
        IsConstantFunction isConstant = nullptr;
        CubicCoefsFunction cubicCoefs = nullptr;
        FillDerivedFunction fillDerived = nullptr;
        InsertKeyFunction insertKey = nullptr;
        DeleteFunction deleteArray = nullptr;
        NewFunction newArray = nullptr;
        CopyFunction copyKey = nullptr;
        SaveFunction saveArray = nullptr;
        EqualFunction equal = nullptr;
        CurveFunction secondDerivative = nullptr;
        CurveFunction firstDerivative = nullptr;
        CurveFunction interpolate = nullptr;
        MaxCurvatureFunction maxCurvature = nullptr;
        LoadFunction loadArray = nullptr;
        uint8_t stride = 0;
    };
    // Fills the kind's entries unless `done` is already set; true when it did.
    static bool SetKindFunctions(KeyContent content, KeyType type, const KindFunctions& functions,
                                 bool& done);

    // The library's curve constants.
    static constexpr uint32_t kCurvatureSamples = 20;
    static constexpr float kCurvatureStep = 1.0f / kCurvatureSamples;

private:
    static constexpr uint32_t kEntries = uint32_t{NUMKEYCONTENTS} * uint32_t{NUMKEYTYPES};
    // Zero before any dynamic initialisation runs, so a kind may register
    // from any file's initialiser; written only then.
    static KindFunctions ms_akTables[kEntries + 1];  // the last row stays absent
    static const KindFunctions& Row(KeyContent content, KeyType type) {
        const bool inRange = content < NUMKEYCONTENTS && type < NUMKEYTYPES;
        return ms_akTables[inRange ? uint32_t{content} * uint32_t{NUMKEYTYPES} + uint32_t{type}
                                   : kEntries];
    }
};
