/*
 * Computes position, rotation and scale at a time from key data, with a pose value that supplies
 * the channels without keys. Update tries the cheapest way first: the remembered segment if its
 * stamp still matches the data and the time lies in it, then one search for all channels when they
 * share key times, then a search per channel. Results go to the interpolator's own value and to
 * the caller's copy. The remembered segment holds pointers into the key arrays, so it has to be
 * dropped or fail its stamp test when keys change. The kytransform helpers work on data and pose
 * passed in and keep no state.
 */
#include "engine/animation/curves/KyTransformInterpolator.h"

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyKeySegments.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyTransformInterpolator, KyKeyBasedInterpolator)
KY_IMPLEMENT_CLONING(KyTransformInterpolator)

// ---- Shared with the evaluator.

namespace kytransform {

// The outputs are set before the first return, so callers may pass uninitialised variables.
// Missing data and unknown channels both read as a channel with no keys. For Euler rotation the
// pointer leads to one KyRotKeyEuler, not to an array of keys ordered by time.
KyAnimationKey* Channel(const KyTransformData* data, uint16_t channel, uint32_t& count,
                        KyAnimationKey::KeyType& type, uint8_t& stride) {
    count = 0;
    type = KyAnimationKey::KEY_NONE;
    stride = 0;
    if (data == nullptr) return nullptr;
    switch (channel) {
        case 0:
            return data->GetPosKeys(count, type, stride);
        case 1:
            return data->GetRotKeys(count, type, stride);
        case 2:
            return data->GetScaleKeys(count, type, stride);
        default:
            return nullptr;
    }
}

KyAnimationKey::KeyContent ContentOf(uint16_t channel) {
    switch (channel) {
        case 0:
            return KyAnimationKey::CONTENT_POINT3;
        case 1:
            return KyAnimationKey::CONTENT_ROTATION;
        case 2:
            return KyAnimationKey::CONTENT_FLOAT;
        default:
            return KyAnimationKey::NUMKEYCONTENTS;
    }
}

bool PartValid(const KyQuatTransform& value, uint16_t channel) {
    switch (channel) {
        case 0:
            return value.IsTranslateValid();
        case 1:
            return value.IsRotateValid();
        case 2:
            return value.IsScaleValid();
        default:
            return false;
    }
}

// Numbers other than 0 and 1 fall through to scale, so callers must pass a real channel.
void ClearChannel(KyTransformData& data, uint16_t channel) {
    switch (channel) {
        case 0:
            data.SetPosKeys(nullptr, 0, KyAnimationKey::KEY_NONE);
            break;
        case 1:
            data.SetRotKeys(nullptr, 0, KyAnimationKey::KEY_NONE);
            break;
        default:
            data.SetScaleKeys(nullptr, 0, KyAnimationKey::KEY_NONE);
            break;
    }
}

// Moves channels whose keys are all alike into the pose and removes their keys. If each position
// key is (1, 2, 3) while scale runs from 1 to 2, the pose takes (1, 2, 3), the position keys go
// and the scale keys stay. The data is edited in place, so others sharing it lose those keys as
// well.
void Collapse(KyPointer<KyTransformData>& data, KyQuatTransform& pose) {
    if (!data) return;
    KyQuatTransform collapsed;
    for (uint16_t channel = 0; channel < 3; ++channel) {
        uint32_t count = 0;
        KyAnimationKey::KeyType type = KyAnimationKey::KEY_NONE;
        uint8_t stride = 0;
        KyAnimationKey* keys = Channel(data, channel, count, type, stride);
        const KyAnimationKey::KeyContent content = ContentOf(channel);
        KyAnimationKey::IsConstantFunction constant =
            KyAnimationKey::GetIsConstantFunction(content, type);
        const bool keyed = count != 0 && keys != nullptr;
        // A kind without a constancy test is treated as varying and keeps its keys.
        if (keyed && constant != nullptr && constant(keys, count)) {
            if (channel == 0)
                collapsed.m_kTranslate = static_cast<const KyPoint3Key*>(keys)->m_value;
            // All keys agree, so the first one's value stands for the whole channel.
            if (channel == 2) collapsed.m_fScale = static_cast<const KyFloatKey*>(keys)->m_value;
            if (channel == 1) {
                // A constant Euler curve gives the same rotation at each time, so 0 is as good as
                // another.
                collapsed.m_kRotate = type == KyAnimationKey::KEY_EULER
                                          ? static_cast<const KyRotKeyEuler*>(keys)->Evaluate(0.0f)
                                          : static_cast<const KyRotKey*>(keys)->m_quat;
            }
            ClearChannel(*data, channel);
            continue;
        }
        // A channel with a count but no array, or the reverse, is brought to a consistent empty
        // state. Below, the old pose part is carried over even beside varying keys, if it is
        // valid.
        if (!keyed) ClearChannel(*data, channel);
        if (PartValid(pose, channel)) {
            if (channel == 0) collapsed.m_kTranslate = pose.m_kTranslate;
            if (channel == 1) collapsed.m_kRotate = pose.m_kRotate;
            if (channel == 2) collapsed.m_fScale = pose.m_fScale;
        }
    }
    // With no keys left the pose holds everything, so this reference to the data is released.
    if (data->GetNumPosKeys() == 0 && data->GetNumRotKeys() == 0 && data->GetNumScaleKeys() == 0)
        data = nullptr;
    // Stored last because the loop still reads the old parts. A part that was neither constant nor
    // valid keeps the default of a fresh KyQuatTransform.
    pose = collapsed;
}

// Gives the span that covers all keyed channels: position keys from 0 to 2 and rotation keys from
// 1 to 5 give 0 to 5. Only the first and last key of each array are read, which relies on keys
// being sorted by time.
void TimeRange(const KyTransformData* data, float& begin, float& end) {
    begin = FLT_MAX;
    end = -FLT_MAX;
    bool found = false;
    auto take = [&](const KyAnimationKey* keys, uint32_t count, uint8_t stride) {
        if (keys == nullptr || count == 0 || stride == 0) return;
        const float first = keys->m_time;
        const float last = KyAnimationKey::GetKeyAt(keys, count - 1, stride)->m_time;
        if (first < begin) begin = first;
        if (last > end) end = last;
        found = true;
    };
    for (uint16_t channel = 0; channel < 3; ++channel) {
        uint32_t count = 0;
        KyAnimationKey::KeyType type = KyAnimationKey::KEY_NONE;
        uint8_t stride = 0;
        const KyAnimationKey* keys = Channel(data, channel, count, type, stride);
        // The times of Euler keys sit in the three axis curves, so each curve is measured as an
        // array of its own.
        if (channel == 1 && type == KyAnimationKey::KEY_EULER) {
            if (keys == nullptr || count == 0) continue;
            const auto& euler = *static_cast<const KyRotKeyEuler*>(keys);
            for (uint32_t axis = 0; axis < 3; ++axis)
                take(euler.m_keys[axis], euler.m_numKeys[axis], euler.m_keySize[axis]);
            continue;
        }
        take(keys, count, stride);
    }
    // Without keys the two extremes would otherwise come back as a reversed range.
    if (!found) begin = end = 0.0f;
}

}  // namespace kytransform

// ---- Interpolator.

void KyTransformInterpolator::CopyMembers(KyTransformInterpolator* clone, KyCloneContext& context) {
    KyKeyBasedInterpolator::CopyMembers(clone, context);
    clone->m_kTransformValue = m_kTransformValue;
    clone->m_spData = m_spData;
    clone->m_uiLastTransIdx = m_uiLastTransIdx;
    clone->m_uiLastRotIdx = m_uiLastRotIdx;
    clone->m_uiLastScaleIdx = m_uiLastScaleIdx;
    // The segment's key pointers stay right in the clone because both share the same data.
    clone->m_kSegment = m_kSegment;
}

namespace {

using Key = KyAnimationKey;

// A segment's three kinds in one number, 1 to 27, when each is a usual one.
constexpr uint8_t KindsOf(Key::KeyType pos, Key::KeyType rot, Key::KeyType scale) {
    return static_cast<uint8_t>(9 * (pos - 1) + 3 * (rot - 1) + (scale - 1) + 1);
}
constexpr bool IsUsualKind(Key::KeyType type) {
    return type == Key::KEY_LINEAR || type == Key::KEY_BEZIER || type == Key::KEY_TCB;
}

}  // namespace

// The parts in the order and from the functions of UpdateInSegment's
// general path: the same bits.
template <KyAnimationKey::KeyType Pos, KyAnimationKey::KeyType Rot, KyAnimationKey::KeyType Scale>
[[gnu::always_inline]] inline void KyTransformInterpolator::UpdateKindsInSegment(
    float u, KyQuatTransform& copy) {
    // All three channels must be keyed, as no pointer is tested here. The copy may be
    // m_kTransformValue itself, so each result is held in a local and then stored, never read back
    // from the other value.
    const Segment& segment = m_kSegment;
    const KyPoint3 translate =
        kysegments::Point3At(u, segment.key0[POSITION], segment.Key1(POSITION), Pos);
    m_kTransformValue.m_kTranslate = translate;
    copy.m_kTranslate = translate;
    const float scale = kysegments::FloatAt(u, segment.key0[SCALE], segment.Key1(SCALE), Scale);
    m_kTransformValue.m_fScale = scale;
    copy.m_fScale = scale;
    const tov::Quaternion rotate =
        kysegments::RotationAt(u, segment.key0[ROTATION], segment.Key1(ROTATION), Rot);
    m_kTransformValue.m_kRotate = rotate;
    copy.m_kRotate = rotate;
}

// Answers from the remembered segment without a search. On false nothing has been written, so the
// caller can go on to search. The data must not be null.
[[gnu::always_inline]] inline bool KyTransformInterpolator::UpdateInSegment(float time,
                                                                            KyQuatTransform* copy) {
    const Segment& segment = m_kSegment;
    // The stamp ties the segment's key pointers to the present keys; after a change of keys they
    // must not be followed. The range test is written as a negated "inside", so a NaN time fails
    // it as well.
    if (segment.stamp != m_spData->GetKeyStamp() || !(time >= segment.t0 && time <= segment.t1))
        return false;
    // The search's parameter, divided as it divides it.
    const float u = (time - segment.t0) / segment.span;
    // Every channel keyed with a usual kind: one switch over the three.
    // Without a copy the parts are stored twice into the value.
    {
        // The kind functions store through a reference, so a missing copy is replaced by the
        // interpolator's own value.
        KyQuatTransform& target = copy != nullptr ? *copy : m_kTransformValue;
        constexpr Key::KeyType L = Key::KEY_LINEAR;
        constexpr Key::KeyType B = Key::KEY_BEZIER;
        constexpr Key::KeyType T = Key::KEY_TCB;
        // clang-format off
#define KY_KINDS_CASE(P, R, S)                    \
    case KindsOf(P, R, S):                        \
        UpdateKindsInSegment<P, R, S>(u, target); \
        return true;
// One expansion gives the nine rotation and scale pairs for a position kind; the three expansions
// in the switch make the 27 labels.
#define KY_KINDS_CASES(P)                                                 \
    KY_KINDS_CASE(P, L, L) KY_KINDS_CASE(P, L, B) KY_KINDS_CASE(P, L, T) \
    KY_KINDS_CASE(P, B, L) KY_KINDS_CASE(P, B, B) KY_KINDS_CASE(P, B, T) \
    KY_KINDS_CASE(P, T, L) KY_KINDS_CASE(P, T, B) KY_KINDS_CASE(P, T, T)
        // clang-format on
        switch (segment.kinds) {
            KY_KINDS_CASES(L)
            KY_KINDS_CASES(B)
            KY_KINDS_CASES(T)
            default:
                // Segments with an unkeyed channel or a less common kind go on to the general path
                // below.
                break;
        }
#undef KY_KINDS_CASES
#undef KY_KINDS_CASE
    }
    // A null key pointer marks a channel without keys. Its part of the own value is left as the
    // pose, and the copy receives that pose part, so the copy comes out complete. For key times 2
    // and 6 and time 3, u is 0.25 for all three channels.
    if (const KyAnimationKey* key0 = segment.key0[POSITION]) {
        const KyPoint3 translate =
            kysegments::Point3At(u, key0, segment.Key1(POSITION), segment.Type(POSITION));
        m_kTransformValue.m_kTranslate = translate;
        if (copy != nullptr) copy->m_kTranslate = translate;
    } else if (copy != nullptr) {
        copy->m_kTranslate = m_kTransformValue.m_kTranslate;
    }
    if (const KyAnimationKey* key0 = segment.key0[SCALE]) {
        const float scale = kysegments::FloatAt(u, key0, segment.Key1(SCALE), segment.Type(SCALE));
        m_kTransformValue.m_fScale = scale;
        if (copy != nullptr) copy->m_fScale = scale;
    } else if (copy != nullptr) {
        copy->m_fScale = m_kTransformValue.m_fScale;
    }
    if (const KyAnimationKey* key0 = segment.key0[ROTATION]) {
        const tov::Quaternion rotate =
            kysegments::RotationAt(u, key0, segment.Key1(ROTATION), segment.Type(ROTATION));
        m_kTransformValue.m_kRotate = rotate;
        if (copy != nullptr) copy->m_kRotate = rotate;
    } else if (copy != nullptr) {
        copy->m_kRotate = m_kTransformValue.m_kRotate;
    }
    return true;
}

// Writes the transform to the value argument even when it answers false for an invalid result. In
// that case the last time is not advanced, so asking again for the same time computes again.
bool KyTransformInterpolator::Update(float time, KyObjectNET*, KyQuatTransform& value) {
    if (time == m_fLastTime || !m_spData) {
        // The answer read from the interpolator's own value, not back from
        // the copy just stored.
        const KyQuatTransform& own = Evaluate(time);
        const bool valid = !own.IsInvalid();
        value = own;
        return valid;
    }
    // Each keyed part stored into both values as it is made, the others
    // copied from the pose: a read of either then finds the store it needs
    // whole.
    if (!UpdateInSegment(time, &value)) {
        // The order matters: the search writes only the keyed parts into the copy, so the pose
        // parts have to be there before it runs. Reversed, this assignment would be a second full
        // store.
        value = m_kTransformValue;
        SearchKeyedParts(time, &value);
    }
    if (m_kTransformValue.IsInvalid()) return false;
    m_fLastTime = time;
    return true;
}

// Keeps the segment just found so that UpdateInSegment can answer later times in it. The timing
// array may belong to whichever keyed channel was searched, because the caller has made sure that
// all keyed channels share their times.
void KyTransformInterpolator::RememberSegment(const KyAnimationKey::Position& at,
                                              const KyAnimationKey* timing, uint8_t timingStride) {
    // Cleared first, so each early return below leaves no segment that could be used.
    m_kSegment.stamp = 0;
    if (!at.inSegment) return;
    const float first = timing->m_time;
    const float t0 = KyAnimationKey::GetKeyAt(timing, at.index, timingStride)->m_time;
    const float t1 = KyAnimationKey::GetKeyAt(timing, at.index + 1, timingStride)->m_time;
    // Only where the search's guards cannot answer otherwise for a time in
    // [t0, t1]: no jump (t1 > t0; NaN times fail it too) and no earlier key
    // before the first (a time before the first key holds key 0).
    if (!(t1 > t0) || t0 < first) return;
    // Built in a local and stored only at the end, so a return from inside the loop cannot leave
    // half of a new segment behind.
    Segment segment;
    for (uint16_t channel = 0; channel < 3; ++channel) {
        uint32_t count = 0;
        KyAnimationKey::KeyType type = KyAnimationKey::KEY_NONE;
        uint8_t stride = 0;
        const KyAnimationKey* keys = kytransform::Channel(m_spData, channel, count, type, stride);
        // The key pointer of an unkeyed channel stays null, which tells UpdateInSegment to use the
        // pose.
        if (count == 0) continue;
        // A kind without a segment function answers its fallback: searched.
        if (KyAnimationKey::GetInterpolateFunction(kytransform::ContentOf(channel), type) ==
                nullptr ||
            type == KyAnimationKey::KEY_EULER)
            return;
        // One index suits all channels because their times are the same; only the stride differs.
        segment.key0[channel] = KyAnimationKey::GetKeyAt(keys, at.index, stride);
        segment.stride[channel] = stride;
        segment.type[channel] = static_cast<uint8_t>(type);
    }
    // The number is set only when all three channels are keyed with linear, Bezier or TCB keys,
    // the precondition of UpdateKindsInSegment.
    if (segment.key0[POSITION] != nullptr && segment.key0[ROTATION] != nullptr &&
        segment.key0[SCALE] != nullptr && IsUsualKind(segment.Type(POSITION)) &&
        IsUsualKind(segment.Type(ROTATION)) && IsUsualKind(segment.Type(SCALE)))
        segment.kinds =
            KindsOf(segment.Type(POSITION), segment.Type(ROTATION), segment.Type(SCALE));
    segment.t0 = t0;
    segment.t1 = t1;
    // Kept so that an update need not subtract again. It is greater than 0 here, since t1 > t0 was
    // required above.
    segment.span = t1 - t0;
    // Taken from the data as it is now: a later change of the stamp makes the segment unusable.
    segment.stamp = m_spData->GetKeyStamp();
    m_kSegment = segment;
}

// With a copy, the two ways differ for unkeyed channels: the segment path fills in their pose
// parts, the search leaves them alone. A caller that needs a complete copy must preset it, as
// Update does.
void KyTransformInterpolator::UpdateKeyedParts(float time, KyQuatTransform* copy) {
    if (!UpdateInSegment(time, copy)) SearchKeyedParts(time, copy);
}

// Tries one search for all channels and falls back to a search for each. The shared attempt writes
// nothing before it answers false, so the fallback starts from unchanged indexes and values.
void KyTransformInterpolator::SearchKeyedParts(float time, KyQuatTransform* copy) {
    if (m_spData->HasSharedKeyTimes() && UpdateKeyedPartsTogether(time, copy)) return;
    // Separate searches may end in different segments and remember none, so the old one is
    // dropped. Each moves its own last index, and when these agree again a later call can take the
    // shared way.
    m_kSegment.stamp = 0;
    uint32_t count = 0;
    KyAnimationKey::KeyType type = KyAnimationKey::KEY_NONE;
    uint8_t stride = 0;
    // The key searches hold each channel at its own keys' ends: the
    // channels' ranges may differ.
    if (KyAnimationKey* keys = m_spData->GetPosKeys(count, type, stride); count != 0) {
        const KyPoint3 translate =
            KyPoint3Key::GenInterp(time, keys, type, count, m_uiLastTransIdx, stride);
        m_kTransformValue.m_kTranslate = translate;
        if (copy != nullptr) copy->m_kTranslate = translate;
    }
    if (KyAnimationKey* keys = m_spData->GetRotKeys(count, type, stride); count != 0) {
        // The type passed along decides how the rotation keys are read, and the index kept from
        // the last call is where this search begins.
        const tov::Quaternion rotate =
            KyRotKey::GenInterp(time, keys, type, count, m_uiLastRotIdx, stride);
        m_kTransformValue.m_kRotate = rotate;
        if (copy != nullptr) copy->m_kRotate = rotate;
    }
    if (KyAnimationKey* keys = m_spData->GetScaleKeys(count, type, stride); count != 0) {
        const float scale =
            KyFloatKey::GenInterp(time, keys, type, count, m_uiLastScaleIdx, stride);
        m_kTransformValue.m_fScale = scale;
        if (copy != nullptr) copy->m_fScale = scale;
    }
}

// Does one search and interpolates every keyed channel at the position found. It relies on the
// channels sharing key times, which SearchKeyedParts has checked, and leaves the parts without
// keys untouched.
bool KyTransformInterpolator::UpdateKeyedPartsTogether(float time, KyQuatTransform* copy) {
    uint32_t posCount = 0;
    uint32_t rotCount = 0;
    uint32_t scaleCount = 0;
    KyAnimationKey::KeyType posType = KyAnimationKey::KEY_NONE;
    KyAnimationKey::KeyType rotType = KyAnimationKey::KEY_NONE;
    KyAnimationKey::KeyType scaleType = KyAnimationKey::KEY_NONE;
    uint8_t posStride = 0;
    uint8_t rotStride = 0;
    uint8_t scaleStride = 0;
    const KyAnimationKey* pos = m_spData->GetPosKeys(posCount, posType, posStride);
    const KyAnimationKey* rot = m_spData->GetRotKeys(rotCount, rotType, rotStride);
    const KyAnimationKey* scale = m_spData->GetScaleKeys(scaleCount, scaleType, scaleStride);
    // Each part's own search would start from its own index: only when they
    // agree does one search answer for all (an index is the same after it).
    uint32_t index = posCount != 0 ? m_uiLastTransIdx : m_uiLastRotIdx;
    // The index of a channel without keys is ignored. With all three keyed and last indexes 4, 4
    // and 3, the answer is false and each channel is searched from its own.
    if ((rotCount != 0 && m_uiLastRotIdx != index) ||
        (scaleCount != 0 && m_uiLastScaleIdx != index))
        return false;
    // At least two channels are keyed, all at the same times: any keyed
    // one's times are every keyed one's. The search reads the one with the
    // smallest keys, which spreads those times over the fewest cache lines.
    const KyAnimationKey* timing = posCount != 0 ? pos : rot;
    uint32_t timingCount = posCount != 0 ? posCount : rotCount;
    uint8_t timingStride = posCount != 0 ? posStride : rotStride;
    // Array, count and stride must be switched together, as the search steps through the array by
    // that stride. With strides 16, 20 and 8 for position, rotation and scale, rotation is passed
    // over and scale is chosen.
    if (rotCount != 0 && rotStride < timingStride) {
        timing = rot;
        timingCount = rotCount;
        timingStride = rotStride;
    }
    if (scaleCount != 0 && scaleStride < timingStride) {
        timing = scale;
        timingCount = scaleCount;
        timingStride = scaleStride;
    }
    // The search moves index to the segment it found. The value is stored below as the last index
    // of each keyed channel, which keeps them in agreement for the next call.
    const KyAnimationKey::Position at =
        KyAnimationKey::FindPosition(time, timing, timingCount, index, timingStride);
    // From here on, times inside the same segment can be answered without a search, until the keys
    // change.
    RememberSegment(at, timing, timingStride);
    if (posCount != 0) {
        m_uiLastTransIdx = index;
        const KyPoint3 translate = KyPoint3Key::GenInterpAt(at, pos, posType, posStride);
        m_kTransformValue.m_kTranslate = translate;
        if (copy != nullptr) copy->m_kTranslate = translate;
    }
    if (rotCount != 0) {
        m_uiLastRotIdx = index;
        // Position and fraction come from the shared search, while keys, type and stride are the
        // channel's own, so channels of different kinds can still use one result.
        const tov::Quaternion rotate = KyRotKey::GenInterpAt(at, rot, rotType, rotStride);
        m_kTransformValue.m_kRotate = rotate;
        if (copy != nullptr) copy->m_kRotate = rotate;
    }
    if (scaleCount != 0) {
        m_uiLastScaleIdx = index;
        const float scaleValue = KyFloatKey::GenInterpAt(at, scale, scaleType, scaleStride);
        m_kTransformValue.m_fScale = scaleValue;
        if (copy != nullptr) copy->m_fScale = scaleValue;
    }
    return true;
}

void KyTransformInterpolator::Collapse() {
    kytransform::Collapse(m_spData, m_kTransformValue);
}

void KyTransformInterpolator::GetActiveTimeRange(float& begin, float& end) const {
    kytransform::TimeRange(m_spData, begin, end);
}

// Works on the data itself, so the change reaches others that share it.
void KyTransformInterpolator::GuaranteeTimeRange(float start, float end) {
    if (m_spData) m_spData->EnsureKeysAtEnds(start, end);
}

// The clone first shares the data, last indexes and remembered segment of this interpolator.
// SetTransformData swaps in the copied range and resets the rest, which would otherwise refer to
// the original's keys.
KyInterpolator* KyTransformInterpolator::GetSequenceInterpolator(float start, float end) {
    auto* clone = static_cast<KyTransformInterpolator*>(Clone());
    if (clone != nullptr && m_spData) clone->SetTransformData(m_spData->CopyRange(start, end));
    return clone;
}

// The helper sets all three locals before its first return, so they need no values here; this
// holds for the key getters that follow too.
uint32_t KyTransformInterpolator::GetKeyCount(uint16_t channel) const {
    uint32_t count;
    KyAnimationKey::KeyType type;
    uint8_t stride;
    kytransform::Channel(m_spData, channel, count, type, stride);
    return count;
}

KyAnimationKey::KeyType KyTransformInterpolator::GetKeyType(uint16_t channel) const {
    uint32_t count;
    KyAnimationKey::KeyType type;
    uint8_t stride;
    kytransform::Channel(m_spData, channel, count, type, stride);
    return type;
}

KyAnimationKey::KeyContent KyTransformInterpolator::GetKeyContent(uint16_t channel) const {
    return kytransform::ContentOf(channel);
}

KyAnimationKey* KyTransformInterpolator::GetKeyArray(uint16_t channel) const {
    uint32_t count;
    KyAnimationKey::KeyType type;
    uint8_t stride;
    return kytransform::Channel(m_spData, channel, count, type, stride);
}

uint8_t KyTransformInterpolator::GetKeyStride(uint16_t channel) const {
    uint32_t count;
    KyAnimationKey::KeyType type;
    uint8_t stride;
    kytransform::Channel(m_spData, channel, count, type, stride);
    return stride;
}

// Keys take precedence: a channel with keys is not posed, even if its pose part is valid.
bool KyTransformInterpolator::GetChannelPosed(uint16_t channel) const {
    if (channel > SCALE || GetKeyCount(channel) != 0) return false;
    return kytransform::PartValid(m_kTransformValue, channel);
}

// Takes over only the valid parts and removes the keys of those channels, since keys would
// overwrite the new pose at the next update. A value with just a valid scale of 2 drops the scale
// keys and leaves position and rotation as they are. The keys are cleared in the data, so others
// sharing it are affected.
void KyTransformInterpolator::SetPoseValue(const KyQuatTransform& value) {
    if (value.IsRotateValid()) {
        m_kTransformValue.m_kRotate = value.m_kRotate;
        if (m_spData) kytransform::ClearChannel(*m_spData, ROTATION);
    }
    if (value.IsScaleValid()) {
        m_kTransformValue.m_fScale = value.m_fScale;
        if (m_spData) kytransform::ClearChannel(*m_spData, SCALE);
    }
    if (value.IsTranslateValid()) {
        m_kTransformValue.m_kTranslate = value.m_kTranslate;
        if (m_spData) kytransform::ClearChannel(*m_spData, POSITION);
    }
}

// Search state belongs to one set of keys. An old index could lie past the end of a shorter array,
// and the old segment points into the previous data's keys, so both are reset with the pointer.
void KyTransformInterpolator::SetTransformData(KyTransformData* data) {
    m_spData = data;
    m_uiLastTransIdx = m_uiLastRotIdx = m_uiLastScaleIdx = 0;
    m_kSegment = Segment();
}

KyAnimationKey* KyTransformInterpolator::GetPosKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                                                    uint8_t& stride) const {
    return kytransform::Channel(m_spData, POSITION, count, type, stride);
}

// Follows the order of SaveBinary. The link is only read here and becomes the data pointer in
// ResolveLinks.
void KyTransformInterpolator::LoadBinary(KyStream& stream) {
    KyKeyBasedInterpolator::LoadBinary(stream);
    m_kTransformValue.LoadBinary(stream);
    stream.ReadLinkID();
}

void KyTransformInterpolator::ResolveLinks(KyStream& stream) {
    KyKeyBasedInterpolator::ResolveLinks(stream);
    m_spData = KyDynamicCast<KyTransformData>(stream.ResolveLinkID());
    // The data has just been replaced, so a segment from before must not be used with it.
    m_kSegment = Segment();
}

bool KyTransformInterpolator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedInterpolator::RegisterForSave(stream)) return false;
    // Registering the data makes it part of the save, so that the link written by SaveBinary has
    // an object to refer to.
    if (m_spData) m_spData->RegisterForSave(stream);
    return true;
}

void KyTransformInterpolator::SaveBinary(KyStream& stream) {
    KyKeyBasedInterpolator::SaveBinary(stream);
    m_kTransformValue.SaveBinary(stream);
    stream.SaveLinkID(m_spData);
}

// Compares the pose and the content of the keys. Last indexes and the remembered segment are only
// search state and do not count, so an interpolator that has been updated may still equal a fresh
// one with the same pose and keys.
bool KyTransformInterpolator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedInterpolator::IsEqual(other)) return false;
    const auto* interpolator = KyDynamicCast<KyTransformInterpolator>(other);
    if (interpolator == nullptr || !(interpolator->m_kTransformValue == m_kTransformValue))
        return false;
    if (!m_spData || !interpolator->m_spData) return !m_spData && !interpolator->m_spData;
    return m_spData->IsEqual(interpolator->m_spData);
}

void KyTransformInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTransformInterpolator::ms_RTTI.GetName()));
    m_kTransformValue.GetDebugStrings(strings);
    if (m_spData) m_spData->GetDebugStrings(strings);
}
