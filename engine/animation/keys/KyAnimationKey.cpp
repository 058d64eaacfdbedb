// The key function tables and the operations that work on any key kind.
#include "engine/animation/keys/KyAnimationKey.h"

#include "engine/animation/keys/KyBoolKey.h"
#include "engine/animation/keys/KyColorKey.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyKeyTemplates.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/main/stream/KyStream.h"

namespace {

// Every kind registers before main runs.
bool RegisterEveryKind() {
    // The calls match the non-zero entries of kSizes in GetStoredKeySize: colour has no Bezier or
    // TCB, bool has only step, text has nothing. A new kind needs both a call here and a size
    // there, or its stored size comes back as 0.
    KyFloatKeyRegisterNone();
    KyFloatKeyLinear::RegisterKeyFunctions();
    KyFloatKeyBezier::RegisterKeyFunctions();
    KyFloatKeyTCB::RegisterKeyFunctions();
    KyFloatKeyStep::RegisterKeyFunctions();
    KyPoint3KeyRegisterNone();
    KyPoint3KeyLinear::RegisterKeyFunctions();
    KyPoint3KeyBezier::RegisterKeyFunctions();
    KyPoint3KeyTCB::RegisterKeyFunctions();
    KyPoint3KeyStep::RegisterKeyFunctions();
    KyRotKeyRegisterNone();
    KyRotKeyLinear::RegisterKeyFunctions();
    KyRotKeyBezier::RegisterKeyFunctions();
    KyRotKeyTCB::RegisterKeyFunctions();
    KyRotKeyEuler::RegisterKeyFunctions();
    KyRotKeyStep::RegisterKeyFunctions();
    KyColorKeyRegisterNone();
    KyColorKeyLinear::RegisterKeyFunctions();
    KyColorKeyStep::RegisterKeyFunctions();
    KyBoolKeyRegisterNone();
    KyBoolKeyStep::RegisterKeyFunctions();
    return true;
}
// The initialiser exists for its side effect. The order of static initialisers across source files
// is not fixed, so another file's static constructor can't count on filled tables.
[[maybe_unused]] const bool s_everyKindRegistered = RegisterEveryKind();

}  // namespace

// Defined after the registration flag, so it must stay constant-initialised: a constructor run at
// startup would come after the registration and wipe the rows.
KyAnimationKey::KindFunctions KyAnimationKey::ms_akTables[KyAnimationKey::kEntries + 1];

// The caller's flag makes a registration count once: a repeat returns false and keeps the first
// functions. An out-of-range content or type also returns false and leaves the flag unset.
bool KyAnimationKey::SetKindFunctions(KeyContent content, KeyType type,
                                      const KindFunctions& functions, bool& done) {
    if (done || content >= NUMKEYCONTENTS || type >= NUMKEYTYPES) return false;
    done = true;
    ms_akTables[uint32_t{content} * uint32_t{NUMKEYTYPES} + uint32_t{type}] = functions;
    return true;
}

// Takes the type as a plain number, so a value can be checked before it is cast to KeyType.
bool KyAnimationKey::IsKeyTypeValid(KeyContent content, uint32_t type) {
    // A kind with a load function is one whose arrays can be read; the
    // abstract "none" records have none that reads anything.
    if (type == KEY_NONE || type >= NUMKEYTYPES) return false;
    return Row(content, static_cast<KeyType>(type)).loadArray != nullptr;
}

// Bytes of one key in a stream, not the stride in memory that GetKeySize gives; 0 for a kind that
// can't be read. A point3 Bezier key is 40: 4 for the time and 36 for nine floats.
uint32_t KyAnimationKey::GetStoredKeySize(KeyContent content, uint32_t type) {
    if (!IsKeyTypeValid(content, type)) return 0;
    // Per content: linear, Bezier, TCB, Euler, step (a time and the fields
    // of the key's layout, four bytes each; a bool value is one byte).
    static constexpr uint8_t kSizes[NUMKEYCONTENTS][NUMKEYTYPES] = {
        {0, 8, 16, 20, 0, 8},     // float
        {0, 16, 40, 28, 0, 16},   // point3
        {0, 20, 20, 32, 12, 20},  // rotation
        {0, 20, 0, 0, 0, 20},     // colour
        {0, 0, 0, 0, 0, 0},       // text
        {0, 0, 0, 0, 0, 5},       // bool
    };
    return kSizes[content][type];
}

// Expects increasing times. With keys at 0, 1 and 2, a time of 1.5 gives index 2; past the last
// key, or with no keys, the index is count. A time already present returns false and leaves the
// index untouched.
bool KyAnimationKey::FindInsertIndex(float time, const KyAnimationKey* keys, uint32_t count,
                                     uint8_t stride, uint32_t& index) {
    for (uint32_t i = 0; i < count; ++i) {
        const float keyTime = GetKeyAt(keys, i, stride)->m_time;
        if (keyTime == time) return false;
        if (keyTime > time) {
            index = i;
            return true;
        }
    }
    index = count;
    return true;
}

// Copies the keys inside [start, end], both ends included, into a new array whose times count from
// start. Keys at 0, 1, 2, 3 with the range 1 to 2 give two keys at 0 and 1. No key is made at the
// range's ends. The result stays null and 0 when nothing falls inside or an allocation fails.
void KyAnimationKey::CopyKeysInRange(KeyContent content, KeyType type, const KyAnimationKey* keys,
                                     uint32_t count, float start, float end,
                                     KyAnimationKey*& newKeys, uint32_t& newCount) {
    newKeys = nullptr;
    newCount = 0;
    if (keys == nullptr || count == 0) return;
    // An Euler channel is one record holding a float key array per axis, so each axis is cut by
    // its own recursive call, one level deep. The record is made even if every axis ends up empty.
    if (content == CONTENT_ROTATION && type == KEY_EULER) {
        const auto& euler = *static_cast<const KyRotKeyEuler*>(keys);
        uint32_t counts[KyRotKeyEuler::kAxes] = {0, 0, 0};
        KeyType types[KyRotKeyEuler::kAxes] = {KEY_NONE, KEY_NONE, KEY_NONE};
        KyFloatKey* arrays[KyRotKeyEuler::kAxes] = {nullptr, nullptr, nullptr};
        for (uint32_t axis = 0; axis < KyRotKeyEuler::kAxes; ++axis) {
            types[axis] = static_cast<KeyType>(euler.m_keyType[axis]);
            if (euler.m_numKeys[axis] == 0) continue;
            KyAnimationKey* axisKeys = nullptr;
            CopyKeysInRange(CONTENT_FLOAT, types[axis], euler.m_keys[axis], euler.m_numKeys[axis],
                            start, end, axisKeys, counts[axis]);
            arrays[axis] = static_cast<KyFloatKey*>(axisKeys);
        }
        KyAnimationKey* record = GetNewFunction(CONTENT_ROTATION, KEY_EULER)(1);
        // Without a record nothing would hold the axis arrays, so they are freed here, each by its
        // own kind's delete function.
        if (record == nullptr) {
            for (uint32_t axis = 0; axis < KyRotKeyEuler::kAxes; ++axis) {
                if (arrays[axis] != nullptr)
                    GetDeleteFunction(CONTENT_FLOAT, types[axis])(arrays[axis]);
            }
            return;
        }
        static_cast<KyRotKeyEuler*>(record)->Initialize(counts, types, arrays);
        newKeys = record;
        newCount = 1;
        return;
    }
    const uint8_t stride = GetKeySize(content, type);
    NewFunction make = GetNewFunction(content, type);
    CopyFunction copy = GetCopyFunction(content, type);
    if (stride == 0 || make == nullptr || copy == nullptr) return;
    uint32_t first = 0;
    while (first < count && GetKeyAt(keys, first, stride)->m_time < start) ++first;
    // Starts at first, so an empty range leaves last equal to first and nothing is allocated.
    uint32_t last = first;
    while (last < count && GetKeyAt(keys, last, stride)->m_time <= end) ++last;
    if (last == first) return;
    KyAnimationKey* copied = make(last - first);
    if (copied == nullptr) return;
    for (uint32_t i = first; i < last; ++i) {
        KyAnimationKey* key = GetKeyAt(copied, i - first, stride);
        copy(key, GetKeyAt(keys, i, stride));
        key->m_time -= start;
    }
    newKeys = copied;
    newCount = last - first;
}

// The insert functions take the array and count by reference and may replace both, so callers must
// not keep an old key pointer across this call.
void KyAnimationKey::EnsureKeysAtEnds(KeyContent content, KeyType type, KyAnimationKey*& keys,
                                      uint32_t& count, float start, float end) {
    if (content == CONTENT_ROTATION && type == KEY_EULER) {
        if (keys == nullptr || count == 0) return;
        auto& euler = *static_cast<KyRotKeyEuler*>(keys);
        for (uint32_t axis = 0; axis < KyRotKeyEuler::kAxes; ++axis) {
            if (euler.m_numKeys[axis] == 0) continue;
            const auto axisType = static_cast<KeyType>(euler.m_keyType[axis]);
            KyAnimationKey* axisKeys = euler.m_keys[axis];
            EnsureKeysAtEnds(CONTENT_FLOAT, axisType, axisKeys, euler.m_numKeys[axis], start, end);
            // The array may have moved, so the record takes the new pointer, and the remembered
            // search index restarts because it referred to the old keys.
            euler.m_keys[axis] = static_cast<KyFloatKey*>(axisKeys);
            euler.m_lastIndex[axis] = 0;
            euler.m_keySize[axis] = GetKeySize(CONTENT_FLOAT, axisType);
        }
        return;
    }
    const uint8_t stride = GetKeySize(content, type);
    // A single key already at start stays alone instead of gaining a second one at end.
    if (count == 1 && keys != nullptr && stride != 0 && keys->m_time == start) return;
    InsertKeyFunction insert = GetInsertKeyFunction(content, type);
    if (insert == nullptr) return;
    insert(start, keys, count);
    insert(end, keys, count);
}

// Splits a segment at t without changing its curve; needs t0 < t1. Tangents are scaled to their
// segment's length, so the outer two shrink with it. From (0, 0) to time 4, value 4, with tangents
// 8 and 0, t = 1 gives a slope of 1.5, new tangents 1.5 and 4.5, and an outer tangent of 2.
void KyAnimationKey::SplitBezierSegment(float y0, float t0, float& outTangent0, float y1, float t1,
                                        float& inTangent1, float t, float& inTangent,
                                        float& outTangent) {
    const float span = t1 - t0;
    const float u = (t - t0) / span;
    // P(u) = y0 + u·(m0 + u·(A + u·B)); P'(u) = m0 + u·(2A + 3u·B).
    const float delta = y1 - y0;
    // Both coefficients use the full segment's tangents, so they must be computed before the outer
    // tangents are rescaled below.
    const float a = 3.0f * delta - (inTangent1 + 2.0f * outTangent0);
    const float b = outTangent0 + inTangent1 - 2.0f * delta;
    const float slope = (outTangent0 + u * (2.0f * a + 3.0f * u * b)) / span;
    inTangent = slope * (t - t0);
    outTangent = slope * (t1 - t);
    outTangent0 *= (t - t0) / span;
    inTangent1 *= (t1 - t) / span;
}

void KyAnimationKey::LoadTime(KyAnimationKey& key, KyStream& stream) {
    stream.Read(key.m_time);
}

void KyAnimationKey::SaveTime(const KyAnimationKey& key, KyStream& stream) {
    stream.Write(key.m_time);
}

// Equal neighbours fail, and so does a NaN time, because the test is a negated less-than. Zero or
// one key passes.
bool KyAnimationKey::TimesIncrease(const KyAnimationKey* keys, uint32_t count, uint8_t stride) {
    for (uint32_t i = 1; i < count; ++i) {
        if (!(GetKeyAt(keys, i - 1, stride)->m_time < GetKeyAt(keys, i, stride)->m_time))
            return false;
    }
    return true;
}
