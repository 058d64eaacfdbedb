// A transform interpolator whose channels are keyed at the same times
// searches once for all of them: its answers must be the same bits as three
// separate searches give, whatever the keys, the query order and the keys
// replaced between queries.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/tests/AnimationTestSupport.h"

namespace animtest {
namespace {

using Key = KyAnimationKey;
using Q = tov::Quaternion;

constexpr float kTimes[] = {0.0f, 0.4f, 0.4f, 1.1f, 2.0f};
constexpr uint32_t kCount = 5;

// Keys of one content at `times` (the first `count`), derived data filled.
KyAnimationKey* Keys(Key::KeyContent content, Key::KeyType type, const float* times,
                     uint32_t count) {
    KyAnimationKey* keys = Key::GetNewFunction(content, type)(count);
    const uint8_t stride = Key::GetKeySize(content, type);
    for (uint32_t i = 0; i < count; ++i) {
        KyAnimationKey* key = Key::GetKeyAt(keys, i, stride);
        key->m_time = times[i];
        const float f = static_cast<float>(i);
        if (content == Key::CONTENT_ROTATION) {
            const float s = std::sin(0.35f * f);
            static_cast<KyRotKey*>(key)->m_quat = {std::cos(0.35f * f), 0.6f * s, 0.0f, 0.8f * s};
            if (type == Key::KEY_TCB) static_cast<KyRotKeyTCB*>(key)->m_bias = 0.3f;
        } else if (content == Key::CONTENT_POINT3) {
            static_cast<KyPoint3Key*>(key)->m_value = {f, 1.0f - f * f, 0.25f * f};
            if (type == Key::KEY_BEZIER) {
                static_cast<KyPoint3KeyBezier*>(key)->m_inTangent = {0.5f, -1.0f, f};
                static_cast<KyPoint3KeyBezier*>(key)->m_outTangent = {1.5f, 0.0f, 2.0f};
            }
        } else {
            static_cast<KyFloatKey*>(key)->m_value = 1.0f + 0.5f * f;
        }
    }
    if (auto fill = Key::GetFillDerivedFunction(content, type)) fill(keys, count, stride);
    return keys;
}

// The answer of three separate searches, each from its own remembered index,
// as the interpolator made it before it could share one. A part without
// keys keeps what it last had, as the interpolator's value does.
struct SeparateSearches {
    uint32_t pos = 0;
    uint32_t rot = 0;
    uint32_t scale = 0;
    KyQuatTransform value;  // all parts invalid until keyed
    KyQuatTransform At(const KyTransformData& data, float time) {
        uint32_t count = 0;
        Key::KeyType type = Key::KEY_NONE;
        uint8_t stride = 0;
        if (KyAnimationKey* keys = data.GetPosKeys(count, type, stride); count != 0)
            value.m_kTranslate = KyPoint3Key::GenInterp(time, keys, type, count, pos, stride);
        if (KyAnimationKey* keys = data.GetRotKeys(count, type, stride); count != 0)
            value.m_kRotate = KyRotKey::GenInterp(time, keys, type, count, rot, stride);
        if (KyAnimationKey* keys = data.GetScaleKeys(count, type, stride); count != 0)
            value.m_fScale = KyFloatKey::GenInterp(time, keys, type, count, scale, stride);
        return value;
    }
};

void ExpectSameBits(const KyQuatTransform& got, const KyQuatTransform& expected) {
    const float a[] = {got.m_kTranslate.x, got.m_kTranslate.y, got.m_kTranslate.z, got.m_kRotate.w,
                       got.m_kRotate.x,    got.m_kRotate.y,    got.m_kRotate.z,    got.m_fScale};
    const float b[] = {expected.m_kTranslate.x, expected.m_kTranslate.y, expected.m_kTranslate.z,
                       expected.m_kRotate.w,    expected.m_kRotate.x,    expected.m_kRotate.y,
                       expected.m_kRotate.z,    expected.m_fScale};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(a[i]), std::bit_cast<uint32_t>(b[i]))
            << "component " << i;
}

// Forward play, jumps back, a repeated time, before the first key, at and
// past the last, and every key time itself.
std::vector<float> Queries() {
    std::vector<float> times;
    for (int s = 0; s <= 40; ++s) times.push_back(-0.25f + 0.06f * static_cast<float>(s));
    for (float t : {1.5f, 0.2f, 0.4f, 0.4f, 1.9f, -1.0f, 2.0f, 7.0f, 1.1f, 0.0f, 0.41f})
        times.push_back(t);
    return times;
}

void ExpectSameAsSeparate(KyTransformInterpolator& interpolator, const KyTransformData& data,
                          SeparateSearches& separate, const std::vector<float>& times) {
    for (float time : times) {
        SCOPED_TRACE(time);
        KyQuatTransform got;
        ASSERT_TRUE(interpolator.Update(time, nullptr, got));
        ExpectSameBits(got, separate.At(data, time));
    }
}

// Position, rotation and scale keyed at the same `times` with the given kinds.
KyPointer<KyTransformData> ThreeChannels(const float* times, uint32_t count, Key::KeyType posType,
                                         Key::KeyType rotType, Key::KeyType scaleType) {
    KyPointer<KyTransformData> data = new KyTransformData();
    data->SetPosKeys(Keys(Key::CONTENT_POINT3, posType, times, count), count, posType);
    data->SetRotKeys(Keys(Key::CONTENT_ROTATION, rotType, times, count), count, rotType);
    data->SetScaleKeys(Keys(Key::CONTENT_FLOAT, scaleType, times, count), count, scaleType);
    return data;
}

struct Case {
    const char* name;
    Key::KeyType rotType;  // KEY_NONE: no rotation keys
    bool scaled;           // scale keys at all
    float scaleTime2;      // the scale channel's third time
    uint32_t scaleCount;   // the scale channel's count
    float firstPosTime;    // the position channel's first time
    bool shared;           // what the data should find
};

TEST(TransformSharedTimes, AnswersAreTheBitsOfSeparateSearches) {
    const Case cases[] = {
        {"every channel at the same times", Key::KEY_TCB, true, 0.4f, kCount, 0.0f, true},
        {"Bezier rotations", Key::KEY_BEZIER, true, 0.4f, kCount, 0.0f, true},
        {"position and scale only", Key::KEY_NONE, true, 0.4f, kCount, 0.0f, true},
        {"position and rotation only", Key::KEY_LINEAR, false, 0.4f, kCount, 0.0f, true},
        {"one scale time differs", Key::KEY_TCB, true, 0.5f, kCount, 0.0f, false},
        {"fewer scale keys", Key::KEY_TCB, true, 0.4f, kCount - 1, 0.0f, false},
        {"-0 against +0", Key::KEY_TCB, true, 0.4f, kCount, -0.0f, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        float posTimes[kCount];
        float scaleTimes[kCount];
        for (uint32_t i = 0; i < kCount; ++i) posTimes[i] = scaleTimes[i] = kTimes[i];
        posTimes[0] = row.firstPosTime;
        scaleTimes[2] = row.scaleTime2;
        KyPointer<KyTransformData> data = new KyTransformData();
        data->SetPosKeys(Keys(Key::CONTENT_POINT3, Key::KEY_BEZIER, posTimes, kCount), kCount,
                         Key::KEY_BEZIER);
        if (row.rotType != Key::KEY_NONE)
            data->SetRotKeys(Keys(Key::CONTENT_ROTATION, row.rotType, kTimes, kCount), kCount,
                             row.rotType);
        if (row.scaled)
            data->SetScaleKeys(
                Keys(Key::CONTENT_FLOAT, Key::KEY_LINEAR, scaleTimes, row.scaleCount),
                row.scaleCount, Key::KEY_LINEAR);
        EXPECT_EQ(data->HasSharedKeyTimes(), row.shared);
        KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
        interpolator->SetTransformData(data);
        SeparateSearches separate;
        ExpectSameAsSeparate(*interpolator, *data, separate, Queries());
    }
}

TEST(TransformSharedTimes, EulerRotationsAndASingleChannelAreNotShared) {
    KyPointer<KyTransformData> data = new KyTransformData();
    data->SetPosKeys(Keys(Key::CONTENT_POINT3, Key::KEY_LINEAR, kTimes, kCount), kCount,
                     Key::KEY_LINEAR);
    EXPECT_FALSE(data->HasSharedKeyTimes()) << "one channel has nothing to share";
    KyAnimationKey* record = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(1);
    KyAnimationKey* x = Keys(Key::CONTENT_FLOAT, Key::KEY_LINEAR, kTimes, kCount);
    const uint32_t counts[3] = {kCount, 0, 0};
    const Key::KeyType types[3] = {Key::KEY_LINEAR, Key::KEY_NONE, Key::KEY_NONE};
    KyFloatKey* arrays[3] = {static_cast<KyFloatKey*>(x), nullptr, nullptr};
    static_cast<KyRotKeyEuler*>(record)->Initialize(counts, types, arrays);
    data->SetRotKeys(record, 1, Key::KEY_EULER);
    data->SetScaleKeys(Keys(Key::CONTENT_FLOAT, Key::KEY_LINEAR, kTimes, kCount), kCount,
                       Key::KEY_LINEAR);
    EXPECT_FALSE(data->HasSharedKeyTimes());
    KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
    interpolator->SetTransformData(data);
    SeparateSearches separate;
    ExpectSameAsSeparate(*interpolator, *data, separate, Queries());
}

// Keys replaced after the interpolator has searched: the data finds again
// whether its times are shared, and the interpolator keeps each channel's
// own index. At a key's own time the answer depends on where the search
// starts (the segment before it at its end, or the key's own at its start),
// so while the indices differ the channels are searched on their own.
TEST(TransformSharedTimes, KeysReplacedAfterQueriesAreSearchedAsTheyNowAre) {
    const float times[] = {0.0f, 0.4f, 0.7f, 1.1f, 2.0f};
    KyPointer<KyTransformData> data =
        ThreeChannels(times, kCount, Key::KEY_BEZIER, Key::KEY_TCB, Key::KEY_LINEAR);
    KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
    interpolator->SetTransformData(data);
    SeparateSearches separate;
    ExpectSameAsSeparate(*interpolator, *data, separate, {0.1f, 0.7f, 1.5f});
    ASSERT_TRUE(data->HasSharedKeyTimes());

    // Rotations now keyed earlier: read at the position's index and
    // parameter they would give other values. At 0.3 the rotation's index
    // is 1, the others' 0. (A query at the last time would answer the value
    // kept for it: the interpolator does not see keys change.)
    const float earlier[] = {0.0f, 0.2f, 0.9f, 1.6f, 2.0f};
    data->SetRotKeys(Keys(Key::CONTENT_ROTATION, Key::KEY_TCB, earlier, kCount), kCount,
                     Key::KEY_TCB);
    EXPECT_FALSE(data->HasSharedKeyTimes());
    ExpectSameAsSeparate(*interpolator, *data, separate, {1.4f, 0.1f, 0.95f, 0.3f});

    // Shared times again with the indices apart: at the key time 0.4 the
    // rotation starts its search at key 1 and the others at key 0.
    data->SetRotKeys(Keys(Key::CONTENT_ROTATION, Key::KEY_TCB, times, kCount), kCount,
                     Key::KEY_TCB);
    EXPECT_TRUE(data->HasSharedKeyTimes());
    ExpectSameAsSeparate(*interpolator, *data, separate, {0.4f, 0.7f});
    ExpectSameAsSeparate(*interpolator, *data, separate, Queries());

    // A cleared channel and keys added at the ends are found again too.
    data->SetRotKeys(nullptr, 0, Key::KEY_NONE);
    EXPECT_TRUE(data->HasSharedKeyTimes()) << "position and scale still share";
    data->EnsureKeysAtEnds(-1.0f, 3.0f);
    EXPECT_TRUE(data->HasSharedKeyTimes()) << "both channels gained the same end keys";
    ExpectSameAsSeparate(*interpolator, *data, separate, Queries());
    data->SetPosKeys(nullptr, 0, Key::KEY_NONE);
    EXPECT_FALSE(data->HasSharedKeyTimes());
    ExpectSameAsSeparate(*interpolator, *data, separate, Queries());
}

// Once a search has found the segment of a time, later times within it are
// read from the interpolator's record of that segment: the answers must stay
// the bits of the searches for playback forward and back, jumps, times on
// keys, one-key clips, kinds evaluated through their tables, and times that
// are not numbers.
TEST(TransformSharedTimes, ARememberedSegmentAnswersTheBitsOfTheSearches) {
    struct Row {
        const char* name;
        Key::KeyType posType, rotType, scaleType;
        uint32_t count;
        std::vector<float> queries;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> forward;
    for (int frame = 0; frame < 140; ++frame) forward.push_back(static_cast<float>(frame) / 60.0f);
    const std::vector<Row> rows = {
        {"forward in frames", Key::KEY_BEZIER, Key::KEY_TCB, Key::KEY_LINEAR, kCount, forward},
        {"back within a segment and across",
         Key::KEY_BEZIER,
         Key::KEY_TCB,
         Key::KEY_LINEAR,
         kCount,
         {0.7f, 0.6f, 0.55f, 0.2f, 0.9f, 0.3f, 0.25f, 1.3f, 0.8f}},
        {"jumps over segments",
         Key::KEY_BEZIER,
         Key::KEY_TCB,
         Key::KEY_LINEAR,
         kCount,
         {0.1f, 1.9f, 0.1f, 1.2f, 0.45f, 2.5f, 1.95f, -0.5f, 0.05f}},
        {"on keys from before, at them and after",
         Key::KEY_BEZIER,
         Key::KEY_TCB,
         Key::KEY_LINEAR,
         kCount,
         {0.25f, 0.5f, 0.5f, 0.75f, 1.0f, 0.5f, 1.0f, 1.5f, 1.0f, 0.0f, 2.0f, 1.99f, 0.0f}},
        {"linear, Bezier and TCB of the other contents", Key::KEY_LINEAR, Key::KEY_BEZIER,
         Key::KEY_TCB, kCount, forward},
        {"linear rotations and Bezier scales",
         Key::KEY_TCB,
         Key::KEY_LINEAR,
         Key::KEY_BEZIER,
         kCount,
         {0.1f, 0.2f, 0.3f, 0.35f, 0.6f, 0.61f, 0.59f}},
        {"step keys through their tables",
         Key::KEY_STEP,
         Key::KEY_STEP,
         Key::KEY_STEP,
         kCount,
         {0.1f, 0.2f, 0.5f, 0.6f, 0.999f, 1.0f, 1.2f, 0.7f}},
        {"a clip of one key",
         Key::KEY_BEZIER,
         Key::KEY_TCB,
         Key::KEY_LINEAR,
         1,
         {-1.0f, 0.0f, 0.0f, 0.5f, 3.0f}},
        {"times that are not numbers",
         Key::KEY_BEZIER,
         Key::KEY_TCB,
         Key::KEY_LINEAR,
         kCount,
         {0.3f, nan, 0.3f, 0.31f, inf, 0.3f, -inf, 0.4f, nan, 0.45f}},
    };
    const float times[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyPointer<KyTransformData> data =
            ThreeChannels(times, row.count, row.posType, row.rotType, row.scaleType);
        ASSERT_TRUE(data->HasSharedKeyTimes());
        KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
        interpolator->SetTransformData(data);
        SeparateSearches separate;
        ExpectSameAsSeparate(*interpolator, *data, separate, row.queries);
        // A blend reads its slots through Evaluate: the same record.
        KyPointer<KyTransformInterpolator> evaluated = new KyTransformInterpolator();
        evaluated->SetTransformData(data);
        SeparateSearches again;
        for (float time : row.queries) {
            SCOPED_TRACE(time);
            ExpectSameBits(evaluated->Evaluate(time), again.At(*data, time));
        }
    }
}

// Every channel keyed with a usual kind goes through one switch over the
// three kinds: each of the 27 triples must read each channel's keys as its
// own kind (a triple taken for another reads the keys' fields wrongly).
TEST(TransformSharedTimes, EveryTripleOfUsualKindsAnswersTheBitsOfTheSearches) {
    const Key::KeyType kinds[] = {Key::KEY_LINEAR, Key::KEY_BEZIER, Key::KEY_TCB};
    const float times[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    std::vector<float> queries;
    for (int frame = 0; frame < 130; ++frame) queries.push_back(static_cast<float>(frame) / 60.0f);
    for (float t : {1.2f, 1.1f, 0.5f, 0.75f, 0.0f, 0.3f, 1.999f, 2.0f, 0.6f, 0.65f})
        queries.push_back(t);
    for (Key::KeyType pos : kinds) {
        for (Key::KeyType rot : kinds) {
            for (Key::KeyType scale : kinds) {
                SCOPED_TRACE(testing::Message() << "kinds " << pos << rot << scale);
                KyPointer<KyTransformData> data = ThreeChannels(times, kCount, pos, rot, scale);
                ASSERT_TRUE(data->HasSharedKeyTimes());
                KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
                interpolator->SetTransformData(data);
                SeparateSearches separate;
                ExpectSameAsSeparate(*interpolator, *data, separate, queries);
                KyPointer<KyTransformInterpolator> evaluated = new KyTransformInterpolator();
                evaluated->SetTransformData(data);
                SeparateSearches again;
                for (float time : queries) {
                    SCOPED_TRACE(time);
                    ExpectSameBits(evaluated->Evaluate(time), again.At(*data, time));
                }
            }
        }
    }
}

// The record keeps where the keys are, not their values: a value changed in
// place is read at once; keys set anew are searched again.
TEST(TransformSharedTimes, ARememberedSegmentReadsKeysChangedInPlaceAndForgetsReplacedOnes) {
    const float times[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    KyPointer<KyTransformData> data =
        ThreeChannels(times, kCount, Key::KEY_LINEAR, Key::KEY_TCB, Key::KEY_LINEAR);
    KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
    interpolator->SetTransformData(data);
    SeparateSearches separate;
    ExpectSameAsSeparate(*interpolator, *data, separate, {0.6f, 0.7f});

    uint32_t count = 0;
    Key::KeyType type = Key::KEY_NONE;
    uint8_t stride = 0;
    auto* positions = static_cast<KyPoint3KeyLinear*>(data->GetPosKeys(count, type, stride));
    positions[2].m_value = {-7.0f, 3.0f, 0.5f};
    auto* scales = static_cast<KyFloatKeyLinear*>(data->GetScaleKeys(count, type, stride));
    scales[1].m_value = 9.0f;
    KyAnimationKey* rotations = data->GetRotKeys(count, type, stride);
    static_cast<KyRotKeyTCB*>(rotations)[1].m_quat = {0.6f, 0.0f, 0.8f, 0.0f};
    Key::GetFillDerivedFunction(Key::CONTENT_ROTATION, Key::KEY_TCB)(rotations, count, stride);
    ExpectSameAsSeparate(*interpolator, *data, separate, {0.8f, 0.9f});

    // The same count of keys at other times: the old segment's ends would
    // answer from the wrong keys.
    const float later[] = {0.0f, 0.9f, 1.2f, 1.6f, 2.0f};
    data->SetPosKeys(Keys(Key::CONTENT_POINT3, Key::KEY_LINEAR, later, kCount), kCount,
                     Key::KEY_LINEAR);
    data->SetRotKeys(Keys(Key::CONTENT_ROTATION, Key::KEY_TCB, later, kCount), kCount,
                     Key::KEY_TCB);
    data->SetScaleKeys(Keys(Key::CONTENT_FLOAT, Key::KEY_LINEAR, later, kCount), kCount,
                       Key::KEY_LINEAR);
    ASSERT_TRUE(data->HasSharedKeyTimes());
    ExpectSameAsSeparate(*interpolator, *data, separate, {0.95f, 0.85f, 0.7f, 1.3f});

    // A clone remembers the same segment of the same keys.
    KyPointer<KyTransformInterpolator> clone =
        static_cast<KyTransformInterpolator*>(interpolator->Clone());
    ASSERT_NE(clone, nullptr);
    SeparateSearches cloneSearches = separate;
    ExpectSameAsSeparate(*clone, *data, cloneSearches, {1.35f, 1.4f, 0.2f});
}

}  // namespace
}  // namespace animtest
