// Animation keys: the function tables, searches and segments of every
// content, derived tangents and controls, insertion, ranges, Euler records,
// curve frames and the keys' file forms.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/animation/keys/KyBoolKey.h"
#include "engine/animation/keys/KyColorKey.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace animtest {
namespace {

using Key = KyAnimationKey;
using Q = tov::Quaternion;

// ---- Tables.

TEST(KeyTables, EveryKindHasItsEntriesAndTheOthersAreAbsent) {
    // IsConstant, CubicCoefs, FillDerived, InsertKey, Delete, New, Copy,
    // Save, Equal, 2nd derivative, 1st derivative, Interpolate, MaxCurvature,
    // Load: 1 present, 0 absent.
    struct Row {
        Key::KeyContent content;
        Key::KeyType type;
        // One character for each function, in the order listed above. The array of lookups further
        // down must keep that order, since the two are compared by position.
        const char* presence;
        uint8_t stride;
    };
    // A kind that does not exist has zeros throughout and a size of 0. KEY_NONE is the plain
    // record of its content: it can have a size and some functions although no key array is of
    // that type. Euler rotations have no cubic coefficients, and colours nothing to derive.
    const Row rows[] = {
        {Key::CONTENT_FLOAT, Key::KEY_NONE, "00101111100101", sizeof(KyFloatKey)},
        {Key::CONTENT_FLOAT, Key::KEY_LINEAR, "11111111100101", sizeof(KyFloatKeyLinear)},
        {Key::CONTENT_FLOAT, Key::KEY_BEZIER, "11111111100101", sizeof(KyFloatKeyBezier)},
        {Key::CONTENT_FLOAT, Key::KEY_TCB, "11111111100101", sizeof(KyFloatKeyTCB)},
        {Key::CONTENT_FLOAT, Key::KEY_EULER, "00000000000000", 0},
        {Key::CONTENT_FLOAT, Key::KEY_STEP, "11111111100101", sizeof(KyFloatKeyStep)},
        {Key::CONTENT_POINT3, Key::KEY_NONE, "00101111111111", sizeof(KyPoint3Key)},
        {Key::CONTENT_POINT3, Key::KEY_LINEAR, "11111111111111", sizeof(KyPoint3KeyLinear)},
        {Key::CONTENT_POINT3, Key::KEY_BEZIER, "11111111111111", sizeof(KyPoint3KeyBezier)},
        {Key::CONTENT_POINT3, Key::KEY_TCB, "11111111111111", sizeof(KyPoint3KeyTCB)},
        {Key::CONTENT_POINT3, Key::KEY_STEP, "11111111111111", sizeof(KyPoint3KeyStep)},
        {Key::CONTENT_ROTATION, Key::KEY_NONE, "00101111100101", sizeof(KyRotKey)},
        {Key::CONTENT_ROTATION, Key::KEY_LINEAR, "11111111100101", sizeof(KyRotKeyLinear)},
        {Key::CONTENT_ROTATION, Key::KEY_BEZIER, "11111111100101", sizeof(KyRotKeyBezier)},
        {Key::CONTENT_ROTATION, Key::KEY_TCB, "11111111100101", sizeof(KyRotKeyTCB)},
        {Key::CONTENT_ROTATION, Key::KEY_EULER, "10111111100101", sizeof(KyRotKeyEuler)},
        {Key::CONTENT_ROTATION, Key::KEY_STEP, "11111111100101", sizeof(KyRotKeyStep)},
        {Key::CONTENT_COLOR, Key::KEY_NONE, "00001111100101", sizeof(KyColorKey)},
        {Key::CONTENT_COLOR, Key::KEY_LINEAR, "11011111100101", sizeof(KyColorKeyLinear)},
        {Key::CONTENT_COLOR, Key::KEY_BEZIER, "00000000000000", 0},
        {Key::CONTENT_COLOR, Key::KEY_STEP, "11011111100101", sizeof(KyColorKeyStep)},
        {Key::CONTENT_TEXT, Key::KEY_LINEAR, "00000000000000", 0},
        {Key::CONTENT_BOOL, Key::KEY_NONE, "00101111111111", sizeof(KyBoolKey)},
        {Key::CONTENT_BOOL, Key::KEY_LINEAR, "00000000000000", 0},
        {Key::CONTENT_BOOL, Key::KEY_STEP, "11111111100101", sizeof(KyBoolKeyStep)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "content " << row.content << " type " << row.type);
        const Key::KeyContent c = row.content;
        const Key::KeyType t = row.type;
        const bool present[] = {
            Key::GetIsConstantFunction(c, t) != nullptr,
            Key::GetCubicCoefsFunction(c, t) != nullptr,
            Key::GetFillDerivedFunction(c, t) != nullptr,
            Key::GetInsertKeyFunction(c, t) != nullptr,
            Key::GetDeleteFunction(c, t) != nullptr,
            Key::GetNewFunction(c, t) != nullptr,
            Key::GetCopyFunction(c, t) != nullptr,
            Key::GetSaveFunction(c, t) != nullptr,
            Key::GetEqualFunction(c, t) != nullptr,
            Key::GetSecondDerivativeFunction(c, t) != nullptr,
            Key::GetFirstDerivativeFunction(c, t) != nullptr,
            Key::GetInterpolateFunction(c, t) != nullptr,
            Key::GetMaxCurvatureFunction(c, t) != nullptr,
            Key::GetLoadFunction(c, t) != nullptr,
        };
        // Building a string instead of checking each pointer means that a failure prints both
        // rows, and the position of the differing digit names the function.
        std::string got;
        for (bool entry : present) got += entry ? '1' : '0';
        EXPECT_EQ(got, row.presence);
        EXPECT_EQ(Key::GetKeySize(c, t), row.stride);
        // Having a size is not enough: KEY_NONE has one for the float content, yet it must not
        // pass as a type of stored keys.
        EXPECT_EQ(Key::IsKeyTypeValid(c, t), t != Key::KEY_NONE && row.stride != 0);
    }
    // A type number outside the table must be answered as absent with size 0, without looking past
    // the end of the table.
    EXPECT_FALSE(Key::IsKeyTypeValid(Key::CONTENT_FLOAT, 6));
    EXPECT_EQ(Key::GetKeySize(Key::CONTENT_FLOAT, static_cast<Key::KeyType>(6)), 0);
    // The entry itself is present for this kind, as its row above shows, but calling it yields no
    // array. A caller has to check the result and not just the pointer to the function.
    EXPECT_EQ(Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_NONE)(3), nullptr)
        << "the abstract record has no arrays";
}

// The kinds are already registered when a test runs. A second call reports false and must leave
// the entry in place, which the last check confirms for linear float keys.
TEST(KeyTables, ARepeatedRegistrationAnswersFalse) {
    EXPECT_FALSE(KyFloatKeyLinear::RegisterKeyFunctions());
    EXPECT_FALSE(KyRotKeyEuler::RegisterKeyFunctions());
    EXPECT_FALSE(KyBoolKeyRegisterNone());
    EXPECT_NE(Key::GetInterpolateFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR), nullptr);
}

TEST(KeyTables, AnArrayWhoseByteSizeDoesNotFit32BitsIsNotMade) {
    // Such a record holds at least a time and three coordinates, 16 bytes, so this count needs
    // over 34 billion bytes. Cut to 32 bits the size would look small, and the array would be far
    // shorter than its count.
    EXPECT_EQ(Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_TCB)(0x7FFFFFFF), nullptr);
}

// ---- Searches.

// Keys at times 0, 1, 2 with values 1, 3, 2.
KeyArray FloatKeys(Key::KeyType type) {
    KeyArray array(Key::CONTENT_FLOAT, type, 3);
    const float values[] = {1.0f, 3.0f, 2.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        // Time and value belong to the base record shared by the float kinds, so one loop fills
        // them whatever the type.
        array.At<KyFloatKey>(i).m_time = static_cast<float>(i);
        array.At<KyFloatKey>(i).m_value = values[i];
    }
    // Bezier tangents are stored data and are set by hand, while TCB tangents are derived. The
    // first key's incoming and the last key's outgoing tangent belong to no segment and are left
    // alone.
    if (type == Key::KEY_BEZIER) {
        array.At<KyFloatKeyBezier>(0).m_outTangent = 0.5f;
        array.At<KyFloatKeyBezier>(1).m_inTangent = -1.0f;
        array.At<KyFloatKeyBezier>(1).m_outTangent = 2.0f;
        array.At<KyFloatKeyBezier>(2).m_inTangent = 0.25f;
    }
    // Has to come after the times and values are set, because derived data such as TCB tangents is
    // worked out from each key's neighbours.
    array.Fill();
    return array;
}

// The same Hermite the curve is defined by, written out here.
float Hermite(float u, float p0, float m0, float p1, float m1) {
    // The tangents are per segment, for u running from 0 to 1, not per second. At u = 0.5 the four
    // weights are 0.5, 0.125, 0.5 and -0.125, so values 1 and 3 with tangents 0.5 and -1 give 0.5
    // + 0.0625 + 1.5 + 0.125 = 2.1875.
    const float h00 = 2 * u * u * u - 3 * u * u + 1;
    const float h10 = u * u * u - 2 * u * u + u;
    const float h01 = -2 * u * u * u + 3 * u * u;
    const float h11 = u * u * u - u * u;
    return h00 * p0 + h10 * m0 + h01 * p1 + h11 * m1;
}

TEST(FloatKeys, SearchesAtBetweenAndPastTheKeys) {
    struct Row {
        Key::KeyType type;
        float time;
        float expected;
    };
    // Linear at 0.25 is 1 + 0.25 · 2 = 1.5, and times outside the keys hold the end values. A step
    // key takes over exactly at its own time, so 1.0 already gives 3 while 0.5 still gives 1.
    const Row rows[] = {
        {Key::KEY_LINEAR, 0.0f, 1.0f},
        {Key::KEY_LINEAR, 0.25f, 1.5f},
        {Key::KEY_LINEAR, 1.0f, 3.0f},
        {Key::KEY_LINEAR, 1.5f, 2.5f},
        {Key::KEY_LINEAR, 2.0f, 2.0f},
        {Key::KEY_LINEAR, 7.0f, 2.0f},
        {Key::KEY_LINEAR, -1.0f, 1.0f},
        {Key::KEY_STEP, 0.5f, 1.0f},
        {Key::KEY_STEP, 1.0f, 3.0f},
        {Key::KEY_STEP, 1.99f, 3.0f},
        {Key::KEY_STEP, 2.0f, 2.0f},
        {Key::KEY_STEP, 9.0f, 2.0f},
        {Key::KEY_BEZIER, 0.5f, Hermite(0.5f, 1.0f, 0.5f, 3.0f, -1.0f)},
        {Key::KEY_BEZIER, 1.25f, Hermite(0.25f, 3.0f, 2.0f, 2.0f, 0.25f)},
        {Key::KEY_BEZIER, 1.0f, 3.0f},
        {Key::KEY_BEZIER, 5.0f, 2.0f},
        // TCB at 0, 1, 2 with 1, 3, 2: end tangents from the mirrored
        // neighbours, the inner one Catmull-Rom ½(2 − 1).
        {Key::KEY_TCB, 0.5f, Hermite(0.5f, 1.0f, 2.0f, 3.0f, 0.5f)},
        {Key::KEY_TCB, 3.0f, 2.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " time " << row.time);
        KeyArray array = FloatKeys(row.type);
        uint32_t last = 0;
        EXPECT_NEAR(KyFloatKey::GenInterp(row.time, array.keys, row.type, 3, last, array.Stride()),
                    row.expected, 1e-5f);
        // The clamped form takes no remembered index and must agree with the search that does.
        EXPECT_NEAR(KyFloatKey::GenInterpClamped(row.time, array.keys, row.type, 3, array.Stride()),
                    row.expected, 1e-5f);
        // The remembered index gives the same value from anywhere, also
        // from past the array.
        for (uint32_t start : {0u, 1u, 2u, 99u}) {
            uint32_t hint = start;
            EXPECT_NEAR(
                KyFloatKey::GenInterp(row.time, array.keys, row.type, 3, hint, array.Stride()),
                row.expected, 1e-5f);
            // Whatever index came in, the one left behind lies inside the array, so it can be
            // handed to the next search.
            EXPECT_LT(hint, 3u);
        }
    }
}

// The index saves searching from the first key when times move forward. These checks fix what it
// holds after each call, not just the value returned.
TEST(FloatKeys, TheRememberedIndexMovesForwardAndRestartsBehindItself) {
    KeyArray array = FloatKeys(Key::KEY_LINEAR);
    uint32_t last = 0;
    KyFloatKey::GenInterp(1.5f, array.keys, Key::KEY_LINEAR, 3, last, array.Stride());
    EXPECT_EQ(last, 1u);
    KyFloatKey::GenInterp(1.75f, array.keys, Key::KEY_LINEAR, 3, last, array.Stride());
    EXPECT_EQ(last, 1u);
    // Time 0.5 lies before key 1, where the index stands, so the search has to begin again at the
    // first key; halfway from 1 to 3 the value is 2.
    EXPECT_FLOAT_EQ(
        KyFloatKey::GenInterp(0.5f, array.keys, Key::KEY_LINEAR, 3, last, array.Stride()), 2.0f);
    EXPECT_EQ(last, 0u);
    // A query exactly at an inner key stops in the segment that ends there.
    KyFloatKey::GenInterp(1.0f, array.keys, Key::KEY_LINEAR, 3, last, array.Stride());
    EXPECT_EQ(last, 0u);
}

// What a search must answer: the segment found from the first key, and its
// value by the kind's table function.
template <typename Value>
Value TableAnswer(const KeyArray& array, float time, Value (*valueOf)(const KyAnimationKey*)) {
    // The step from one key to the next is the record size of the array's type, so the keys are
    // reached by address and not by indexing the base class.
    const uint8_t stride = array.Stride();
    auto key = [&](uint32_t i) { return Key::GetKeyAt(array.keys, i, stride); };
    // A single key, or a time before the first one, has no segment to interpolate in, so the first
    // value is the answer.
    if (array.count == 1 || time < key(0)->m_time) return valueOf(key(0));
    uint32_t i = 0;
    while (i + 1 < array.count && key(i + 1)->m_time < time) ++i;
    // The loop above moves on only while the next key is strictly earlier, so a time equal to a
    // key stays in the segment that ends there. Having reached the last key means that the time is
    // past it.
    if (i + 1 == array.count) return valueOf(key(i));
    // With keys at 0, 0.3, 1.1, 1.2 and 2.5, a time of 1.15 stops at i = 2 and gives u = 0.05 /
    // 0.1, about 0.5.
    const float u = (time - key(i)->m_time) / (key(i + 1)->m_time - key(i)->m_time);
    Value result{};
    // The table functions write through an untyped pointer, so Value must be the type that the
    // array's content produces.
    Key::GetInterpolateFunction(array.content, array.type)(u, key(i), key(i + 1), &result);
    return result;
}

template <typename Value>
bool SameBits(const Value& a, const Value& b) {
    // Comparing memory is stricter than ==: it tells 0 from -0, accepts a NaN with the same bits,
    // and leaves no room for rounding. It suits plain groups of floats without padding, as used
    // here.
    return std::memcmp(&a, &b, sizeof(Value)) == 0;
}

// The usual kinds are evaluated by their own functions, not through the
// table: every content and kind answers the table's bits, with the
// remembered index carried through forward steps, jumps back, times before
// the first key and past the last.
TEST(KeySearches, EachKindAnswersItsTablesFunctionFromAnyRememberedKey) {
    // The uneven spacing includes one very short segment, from 1.1 to 1.2, where a wrong index or
    // divisor shows at once.
    const float times[] = {0.0f, 0.3f, 1.1f, 1.2f, 2.5f};
    // The order matters as much as the values. It goes forward over several keys (0.2 to 1.15),
    // back (1.15 to 0.31), before the first key, past the last and back again, and it hits the
    // keys at 0, 1.1 and 2.5 exactly.
    const float queries[] = {-0.5f, 0.0f, 0.2f, 1.15f, 0.31f, 2.4f, 0.05f, 3.0f, 1.1f, 0.7f, 2.5f, 0.29f};
    for (Key::KeyType type : {Key::KEY_LINEAR, Key::KEY_BEZIER, Key::KEY_TCB}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        KeyArray floats(Key::CONTENT_FLOAT, type, 5);
        KeyArray points(Key::CONTENT_POINT3, type, 5);
        KeyArray rotations(Key::CONTENT_ROTATION, type, 5);
        for (uint32_t i = 0; i < 5; ++i) {
            const float f = static_cast<float>(i);
            floats.At<KyFloatKey>(i).m_time = times[i];
            floats.At<KyFloatKey>(i).m_value = std::sin(1.3f * f);
            points.At<KyPoint3Key>(i).m_time = times[i];
            points.At<KyPoint3Key>(i).m_value = {f, std::cos(f), -0.5f * f * f};
            rotations.At<KyRotKey>(i).m_time = times[i];
            const float half = 0.35f * f;
            // A turn about the axis (0.6, 0, 0.8), whose length is 1 because 0.36 + 0.64 = 1. The
            // quaternions are therefore of unit length, and neighbours are a constant angle apart.
            rotations.At<KyRotKey>(i).m_quat = {std::cos(half), 0.6f * std::sin(half), 0.0f, 0.8f * std::sin(half)};
            // Only Bezier records have room for these tangents. Writing them through this type
            // into a linear array would land in the following keys.
            if (type == Key::KEY_BEZIER) {
                floats.At<KyFloatKeyBezier>(i).m_inTangent = 0.25f * f;
                floats.At<KyFloatKeyBezier>(i).m_outTangent = 1.0f - 0.5f * f;
                points.At<KyPoint3KeyBezier>(i).m_inTangent = {0.5f, f, -1.0f};
                points.At<KyPoint3KeyBezier>(i).m_outTangent = {1.0f, -f, 0.25f};
            }
        }
        floats.Fill();
        points.Fill();
        rotations.Fill();
        // Set once for each type and then carried from query to query. Resetting them inside the
        // loop would never start a search from an index left by another time.
        uint32_t lastFloat = 0, lastPoint = 0, lastRotation = 0;
        for (float time : queries) {
            SCOPED_TRACE(testing::Message() << "time " << time);
            // Bits and not nearness are compared, so the separate functions have to do the same
            // arithmetic in the same order as the table's.
            EXPECT_TRUE(SameBits(
                KyFloatKey::GenInterp(time, floats.keys, type, 5, lastFloat, floats.Stride()),
                TableAnswer<float>(floats, time, [](const KyAnimationKey* k) {
                    return static_cast<const KyFloatKey*>(k)->m_value;
                })));
            EXPECT_TRUE(SameBits(
                KyPoint3Key::GenInterp(time, points.keys, type, 5, lastPoint, points.Stride()),
                TableAnswer<KyPoint3>(points, time, [](const KyAnimationKey* k) {
                    return static_cast<const KyPoint3Key*>(k)->m_value;
                })));
            EXPECT_TRUE(SameBits(
                KyRotKey::GenInterp(time, rotations.keys, type, 5, lastRotation, rotations.Stride()),
                TableAnswer<Q>(rotations, time, [](const KyAnimationKey* k) {
                    return static_cast<const KyRotKey*>(k)->m_quat;
                })));
        }
    }
}

// A jump in a curve is two keys at one time: asked exactly then, every kind
// answers the first key's value, as just before it, and never NaN (0/0).
TEST(KeySearches, TwoKeysAtOneTimeAnswerTheFirstAtThatTime) {
    for (Key::KeyType type : {Key::KEY_LINEAR, Key::KEY_BEZIER, Key::KEY_TCB}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        KeyArray floats(Key::CONTENT_FLOAT, type, 4);
        // Keys 1 and 2 share the time 1.0 and have the values 1 and 5, so the segment between them
        // has no length.
        const float times[] = {0.0f, 1.0f, 1.0f, 2.0f};
        const float values[] = {0.0f, 1.0f, 5.0f, 6.0f};
        for (uint32_t i = 0; i < 4; ++i) {
            floats.At<KyFloatKey>(i).m_time = times[i];
            floats.At<KyFloatKey>(i).m_value = values[i];
        }
        floats.Fill();
        uint32_t last = 0;
        const float before = KyFloatKey::GenInterp(0.999f, floats.keys, type, 4, last, floats.Stride());
        // The search stops in the segment that ends at the first of the two keys, where u is 1 and
        // its value comes out exactly.
        const float at = KyFloatKey::GenInterp(1.0f, floats.keys, type, 4, last, floats.Stride());
        // Just past the jump the search must step over the empty segment into the one from 5 to 6.
        // The tolerance on both sides of the jump allows for the small distance from the key.
        const float after = KyFloatKey::GenInterp(1.001f, floats.keys, type, 4, last, floats.Stride());
        EXPECT_FALSE(std::isnan(at));
        EXPECT_NEAR(before, 1.0f, 0.05f);
        EXPECT_EQ(at, 1.0f);
        EXPECT_NEAR(after, 5.0f, 0.05f);
        // A search that starts on the jump's first key (an index remembered
        // from another channel with the same times) stops on the empty segment.
        last = 1;
        const float onJump = KyFloatKey::GenInterp(1.0f, floats.keys, type, 4, last, floats.Stride());
        EXPECT_EQ(onJump, 1.0f);
    }
}

TEST(KeySearches, EveryContentHoldsItsEndValuesAndDefaultsWithoutKeys) {
    KeyArray points(Key::CONTENT_POINT3, Key::KEY_LINEAR, 2);
    // Clears the record, so time and value are known to be zero before the expected halfway point
    // is worked out.
    points.At<KyPoint3Key>(0) = {};
    points.At<KyPoint3Key>(1).m_time = 2.0f;
    points.At<KyPoint3Key>(1).m_value = {2.0f, 4.0f, -6.0f};
    uint32_t last = 0;
    EXPECT_EQ(KyPoint3Key::GenInterp(1.0f, points.keys, Key::KEY_LINEAR, 2, last, points.Stride()),
              (KyPoint3{1.0f, 2.0f, -3.0f}));
    EXPECT_EQ(KyPoint3Key::GenInterp(3.0f, points.keys, Key::KEY_LINEAR, 2, last, points.Stride()),
              (KyPoint3{2.0f, 4.0f, -6.0f}));

    KeyArray colours(Key::CONTENT_COLOR, Key::KEY_LINEAR, 2);
    colours.At<KyColorKey>(0).m_color = {0.0f, 0.5f, 1.0f, 1.0f};
    colours.At<KyColorKey>(1).m_time = 1.0f;
    colours.At<KyColorKey>(1).m_color = {1.0f, 0.5f, 0.0f, 0.0f};
    // Halfway between the keys each channel is averaged, alpha included: 1 and 0 give 0.5.
    EXPECT_EQ(
        KyColorKey::GenInterpClamped(0.5f, colours.keys, Key::KEY_LINEAR, 2, colours.Stride()),
        (KyColorA{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(
        KyColorKey::GenInterpClamped(-4.0f, colours.keys, Key::KEY_LINEAR, 2, colours.Stride()),
        (KyColorA{0.0f, 0.5f, 1.0f, 1.0f}));

    KeyArray bools(Key::CONTENT_BOOL, Key::KEY_STEP, 2);
    bools.At<KyBoolKey>(0).m_bValue = true;
    bools.At<KyBoolKey>(1).m_time = 1.0f;
    bools.At<KyBoolKey>(1).m_bValue = false;
    // The value changes at the second key's own time: just before it, at 0.9, the first key still
    // holds.
    EXPECT_TRUE(KyBoolKey::GenInterpClamped(0.9f, bools.keys, Key::KEY_STEP, 2, bools.Stride()));
    EXPECT_FALSE(KyBoolKey::GenInterpClamped(1.0f, bools.keys, Key::KEY_STEP, 2, bools.Stride()));
    EXPECT_FALSE(KyBoolKey::GenInterpClamped(5.0f, bools.keys, Key::KEY_STEP, 2, bools.Stride()));

    KeyArray rotations(Key::CONTENT_ROTATION, Key::KEY_STEP, 2);
    rotations.At<KyRotKey>(0).m_quat = {1.0f, 0.0f, 0.0f, 0.0f};
    rotations.At<KyRotKey>(1).m_time = 1.0f;
    rotations.At<KyRotKey>(1).m_quat = {0.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_EQ(
        KyRotKey::GenInterpClamped(8.0f, rotations.keys, Key::KEY_STEP, 2, rotations.Stride()),
        (Q{0.0f, 1.0f, 0.0f, 0.0f}));

    // With a count of 0 the null array must not be touched. The defaults are 0 for a float, the
    // origin, the rotation that turns nothing, opaque black and false. The strides are written out
    // because there is no array to ask.
    EXPECT_EQ(KyFloatKey::GenInterpClamped(1.0f, nullptr, Key::KEY_LINEAR, 0, 8), 0.0f);
    EXPECT_EQ(KyPoint3Key::GenInterpClamped(1.0f, nullptr, Key::KEY_LINEAR, 0, 16), (KyPoint3{}));
    EXPECT_EQ(KyRotKey::GenInterpClamped(1.0f, nullptr, Key::KEY_LINEAR, 0, 20),
              (Q{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(KyColorKey::GenInterpClamped(1.0f, nullptr, Key::KEY_LINEAR, 0, 20),
              (KyColorA{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_FALSE(KyBoolKey::GenInterpClamped(1.0f, nullptr, Key::KEY_STEP, 0, 8));
}

// ---- Segments.

TEST(KeySegments, OneKeyIsConstantOverAllTime) {
    float start = -1.0f;
    float end = -1.0f;
    // Starts past the end of the one-key array, so the search must put it back to 0.
    uint32_t last = 5;
    KeyArray floats(Key::CONTENT_FLOAT, Key::KEY_LINEAR, 1);
    floats.At<KyFloatKey>(0) = {};
    floats.At<KyFloatKey>(0).m_time = 2.0f;
    floats.At<KyFloatKey>(0).m_value = 4.5f;
    // The higher coefficients start at 1 so that the check for zero proves they were written.
    float a = 0, b = 1, c = 1, d = 1;
    ASSERT_TRUE(KyFloatKey::FindCubicSegment(7.0f, floats.keys, Key::KEY_LINEAR, 1, last, 8, start,
                                             end, a, b, c, d));
    // The key's own time of 2 does not appear: the segment runs from 0 to the largest float, so a
    // caller that keeps it until the time leaves the interval need not search again.
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(end, 3.4028235e38f);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(a, 4.5f);
    EXPECT_EQ(b + c + d, 0.0f);

    KeyArray rotations(Key::CONTENT_ROTATION, Key::KEY_TCB, 1);
    const Q quat{0.6f, 0.8f, 0.0f, 0.0f};
    rotations.At<KyRotKey>(0).m_quat = quat;
    Q qa, qb, qc, qd;
    ASSERT_TRUE(KyRotKey::FindCubicSegment(0.5f, rotations.keys, Key::KEY_TCB, 1, last,
                                           rotations.Stride(), start, end, qa, qb, qc, qd));
    EXPECT_EQ(end, FLT_MAX);
    // For a rotation the four outputs are quaternions. With one key all four are that key's, so
    // the held rotation can be read from any of them.
    EXPECT_TRUE(qa == quat && qb == quat && qc == quat && qd == quat);

    KeyArray bools(Key::CONTENT_BOOL, Key::KEY_STEP, 1);
    bools.At<KyBoolKey>(0).m_bValue = true;
    ASSERT_TRUE(KyBoolKey::FindCubicSegment(0.5f, bools.keys, Key::KEY_STEP, 1, last,
                                            bools.Stride(), start, end, a, b, c, d));
    // The truth value comes back as a float, 1 for true, so that it fits the same four outputs as
    // the float keys.
    EXPECT_EQ(a, 1.0f);
}

TEST(KeySegments, StepKeysStartAtAnInnerKeyAndHoldPastTheLast) {
    KeyArray array = FloatKeys(Key::KEY_STEP);
    struct Row {
        float time;
        float start, end, a;
        uint32_t last;
    };
    // At 1.0 the segment is already [1, 2] with index 1, since a step key owns its start. From the
    // last key on, start and end are both 2, so a caller must not divide by their difference.
    const Row rows[] = {
        {0.5f, 0.0f, 1.0f, 1.0f, 0},
        {1.0f, 1.0f, 2.0f, 3.0f, 1},
        {2.0f, 2.0f, 2.0f, 2.0f, 2},
        {6.0f, 2.0f, 2.0f, 2.0f, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.time);
        // A fresh index for each row keeps the rows independent; the remembered one is checked as
        // a result.
        uint32_t last = 0;
        float start, end, a, b = 1, c = 1, d = 1;
        ASSERT_TRUE(KyFloatKey::FindCubicSegment(row.time, array.keys, Key::KEY_STEP, 3, last,
                                                 array.Stride(), start, end, a, b, c, d));
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
        EXPECT_EQ(a, row.a);
        EXPECT_EQ(b + c + d, 0.0f);
        EXPECT_EQ(last, row.last);
    }
}

// Past the last key every type holds the last value: the segment after it
// would be made of the record beyond the array.
TEST(KeySegments, PastTheLastKeyEveryTypeHoldsTheLastValue) {
    for (Key::KeyType type : {Key::KEY_LINEAR, Key::KEY_BEZIER, Key::KEY_TCB}) {
        SCOPED_TRACE(type);
        KeyArray array = FloatKeys(type);
        // Begins in the last real segment, the place from which a search could most easily run on
        // past the array.
        uint32_t last = 1;
        float start, end, a, b = 1, c = 1, d = 1;
        ASSERT_TRUE(KyFloatKey::FindCubicSegment(2.5f, array.keys, type, 3, last, array.Stride(),
                                                 start, end, a, b, c, d));
        EXPECT_EQ(start, 2.0f);
        EXPECT_EQ(end, 2.0f);
        EXPECT_EQ(a, 2.0f);
        EXPECT_EQ(b + c + d, 0.0f);
        EXPECT_EQ(last, 2u);
        // At the last key from the last index its value holds too; from an
        // earlier index the segment before it ends there.
        ASSERT_TRUE(KyFloatKey::FindCubicSegment(2.0f, array.keys, type, 3, last, array.Stride(),
                                                 start, end, a, b, c, d));
        EXPECT_EQ(a, 2.0f);
        EXPECT_EQ(start, 2.0f);
        // The same time with an earlier index gives another segment, [1, 2], but the same value.
        // Both are valid answers, so a caller must read the coefficients together with the start
        // and end returned with them.
        last = 0;
        ASSERT_TRUE(KyFloatKey::FindCubicSegment(2.0f, array.keys, type, 3, last, array.Stride(),
                                                 start, end, a, b, c, d));
        EXPECT_EQ(start, 1.0f);
        EXPECT_EQ(end, 2.0f);
        // The sum of the coefficients is the curve at u = 1. For the linear keys that is 3 - 1 =
        // 2, the last key's value.
        EXPECT_NEAR(a + b + c + d, 2.0f, 1e-6f);
    }
    KeyArray rotations(Key::CONTENT_ROTATION, Key::KEY_TCB, 2);
    rotations.At<KyRotKey>(0).m_quat = {1.0f, 0.0f, 0.0f, 0.0f};
    rotations.At<KyRotKey>(1).m_time = 1.0f;
    rotations.At<KyRotKey>(1).m_quat = {0.0f, 0.0f, 1.0f, 0.0f};
    rotations.Fill();
    uint32_t last = 0;
    EXPECT_EQ(KyRotKey::GenInterp(4.0f, rotations.keys, Key::KEY_TCB, 2, last, rotations.Stride()),
              (Q{0.0f, 0.0f, 1.0f, 0.0f}));
    Q qa, qb, qc, qd;
    float start, end;
    ASSERT_TRUE(KyRotKey::FindCubicSegment(4.0f, rotations.keys, Key::KEY_TCB, 2, last,
                                           rotations.Stride(), start, end, qa, qb, qc, qd));
    // The first and last of the four quaternions are the last key's own, so the end of the curve
    // is held and nothing is blended.
    EXPECT_EQ(qa, (Q{0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(qd, (Q{0.0f, 0.0f, 1.0f, 0.0f}));
}

TEST(KeySegments, BeforeTheFirstKeyItsValueHolds) {
    KeyArray array = FloatKeys(Key::KEY_BEZIER);
    // Moved away from 0 so that start and end show the first key's time and could not be mistaken
    // for a default of zero.
    array.At<KyFloatKey>(0).m_time = 0.25f;
    // Points at the last key, ahead of the time asked for, so the search has to go back.
    uint32_t last = 2;
    float start, end, a, b = 1, c = 1, d = 1;
    ASSERT_TRUE(KyFloatKey::FindCubicSegment(-3.0f, array.keys, Key::KEY_BEZIER, 3, last,
                                             array.Stride(), start, end, a, b, c, d));
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b + c + d, 0.0f);
    EXPECT_EQ(start, 0.25f);
    EXPECT_EQ(end, 0.25f);
    EXPECT_EQ(last, 0u);
}

TEST(KeySegments, CoefficientsRebuildTheCurveOfTheirSegment) {
    for (Key::KeyType type : {Key::KEY_LINEAR, Key::KEY_BEZIER, Key::KEY_TCB}) {
        SCOPED_TRACE(type);
        KeyArray array = FloatKeys(type);
        uint32_t last = 0;
        // Steps of 0.125 add up without rounding and stay below the last key. The segment found
        // therefore always has a length, and the division below is defined.
        for (float time = 0.0f; time < 2.0f; time += 0.125f) {
            float start, end, a, b, c, d;
            ASSERT_TRUE(KyFloatKey::FindCubicSegment(time, array.keys, type, 3, last,
                                                     array.Stride(), start, end, a, b, c, d));
            const float u = (time - start) / (end - start);
            // The coefficients are for u within the segment, not for the time itself. Linear keys
            // at 1.5 give a = 3, b = -1 and u = 0.5, hence 2.5.
            EXPECT_NEAR(a + u * (b + u * (c + u * d)),
                        KyFloatKey::GenInterpClamped(time, array.keys, type, 3, array.Stride()),
                        1e-5f);
        }
    }
}

// ---- Derived data.

TEST(TCBKeys, NoTensionContinuityOrBiasOnEvenSpacingIsCatmullRom) {
    KeyArray floats(Key::CONTENT_FLOAT, Key::KEY_TCB, 4);
    KeyArray points(Key::CONTENT_POINT3, Key::KEY_TCB, 4);
    const float values[] = {0.0f, 1.0f, 4.0f, 9.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        // Clearing the whole TCB record sets tension, continuity and bias to 0, the condition
        // under which the tangents reduce to Catmull-Rom.
        floats.At<KyFloatKeyTCB>(i) = {};
        floats.At<KyFloatKeyTCB>(i).m_time = 0.5f * i;
        floats.At<KyFloatKeyTCB>(i).m_value = values[i];
        points.At<KyPoint3KeyTCB>(i) = {};
        points.At<KyPoint3KeyTCB>(i).m_time = 0.5f * i;
        points.At<KyPoint3KeyTCB>(i).m_value = {values[i], -values[i], 2.0f};
    }
    floats.Fill();
    points.Fill();
    for (uint32_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Half the difference of the two neighbours: 2 for key 1 and 4 for key 2. The spacing of
        // 0.5 does not enter, which shows that tangents are measured per segment and not per
        // second.
        const float catmullRom = 0.5f * (values[i + 1] - values[i - 1]);
        EXPECT_FLOAT_EQ(floats.At<KyFloatKeyTCB>(i).m_incomingTangent, catmullRom);
        EXPECT_FLOAT_EQ(floats.At<KyFloatKeyTCB>(i).m_outgoingTangent, catmullRom);
        EXPECT_FLOAT_EQ(points.At<KyPoint3KeyTCB>(i).m_incomingTangent.x, catmullRom);
        EXPECT_FLOAT_EQ(points.At<KyPoint3KeyTCB>(i).m_outgoingTangent.y, -catmullRom);
        EXPECT_FLOAT_EQ(points.At<KyPoint3KeyTCB>(i).m_outgoingTangent.z, 0.0f);
    }
    // The point curve passes through its keys and is the Hermite between.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(
            KyPoint3Key::GenInterpClamped(0.5f * i, points.keys, Key::KEY_TCB, 4, points.Stride())
                .x,
            values[i], 1e-5f);
    }
    // 0.75 is the middle of the segment from 0.5 to 1. With values 1 and 4 and tangents 2 and 4
    // the result is 0.5 + 0.25 + 2 - 0.5 = 2.25, which lies on the parabola (2t)² that the keys
    // were taken from.
    EXPECT_NEAR(
        KyPoint3Key::GenInterpClamped(0.75f, points.keys, Key::KEY_TCB, 4, points.Stride()).x,
        Hermite(0.5f, 1.0f, 2.0f, 4.0f, 4.0f), 1e-5f);
}

TEST(RotationKeys, NeighboursAreMadeSignContinuousAndWIsClamped) {
    for (Key::KeyType type : {Key::KEY_LINEAR, Key::KEY_STEP, Key::KEY_BEZIER, Key::KEY_TCB}) {
        SCOPED_TRACE(type);
        KeyArray array(Key::CONTENT_ROTATION, type, 3);
        // Rounding can push w a little over 1, and an arc cosine of that has no value, so it must
        // be brought back to exactly 1.
        array.At<KyRotKey>(0).m_quat = {1.0000001f, 0.0f, 0.0f, 0.0f};
        array.At<KyRotKey>(1).m_time = 1.0f;
        array.At<KyRotKey>(1).m_quat = {-0.8f, -0.6f, 0.0f, 0.0f};
        array.At<KyRotKey>(2).m_time = 2.0f;
        // Compared with the corrected second key the dot product is 0.48 + 0.48 = 0.96, so this
        // key stays. Against the second key as it was first set it would be negative, so the keys
        // have to be handled in order, each against its corrected neighbour.
        array.At<KyRotKey>(2).m_quat = {0.6f, 0.8f, 0.0f, 0.0f};
        array.Fill();
        EXPECT_EQ(array.At<KyRotKey>(0).m_quat, (Q{1.0f, 0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(array.At<KyRotKey>(1).m_quat, (Q{0.8f, 0.6f, 0.0f, 0.0f}))
            << "negated against its neighbour";
        EXPECT_EQ(array.At<KyRotKey>(2).m_quat, (Q{0.6f, 0.8f, 0.0f, 0.0f}))
            << "already continuous";
    }
}

TEST(RotationKeys, BezierAndTCBKeysPassThroughTheirQuaternions) {
    for (Key::KeyType type : {Key::KEY_BEZIER, Key::KEY_TCB}) {
        SCOPED_TRACE(type);
        KeyArray array(Key::CONTENT_ROTATION, type, 3);
        const float half = std::sqrt(0.5f);
        // No turn, a quarter turn and a half turn about y. A quaternion holds the cosine of half
        // the angle, so the quarter turn has the square root of 0.5 in both w and y.
        const Q quats[] = {
            {1.0f, 0.0f, 0.0f, 0.0f}, {half, 0.0f, half, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
        for (uint32_t i = 0; i < 3; ++i) {
            array.At<KyRotKey>(i).m_time = static_cast<float>(i);
            array.At<KyRotKey>(i).m_quat = quats[i];
        }
        array.Fill();
        for (uint32_t i = 0; i < 3; ++i) {
            const Q q = KyRotKey::GenInterpClamped(static_cast<float>(i), array.keys, type, 3,
                                                   array.Stride());
            // For unit quaternions the dot product is 1 only when they are equal. It would be -1
            // for the same rotation with the opposite sign, so the sign is tested as well.
            EXPECT_NEAR(q.Dot(quats[i]), 1.0f, 1e-3f);
        }
        // Between the keys the rotation stays about y and short of the
        // second key's quarter turn.
        const Q middle = KyRotKey::GenInterpClamped(0.5f, array.keys, type, 3, array.Stride());
        EXPECT_NEAR(middle.x, 0.0f, 1e-6f);
        EXPECT_NEAR(middle.z, 0.0f, 1e-6f);
        EXPECT_GT(middle.y, 0.0f);
        // A w above that of the quarter turn means a smaller angle, and the positive y above means
        // that the turn has begun.
        EXPECT_GT(middle.w, half);
    }
}

// ---- Insertion.

TEST(BezierKeys, AnInsertInsideKeepsTheCurveAndAnExistingTimeIsRefused) {
    KeyArray floats = FloatKeys(Key::KEY_BEZIER);
    KeyArray points(Key::CONTENT_POINT3, Key::KEY_BEZIER, 2);
    points.At<KyPoint3KeyBezier>(0) = {};
    points.At<KyPoint3KeyBezier>(0).m_outTangent = {1.0f, -2.0f, 0.5f};
    points.At<KyPoint3KeyBezier>(1) = {};
    points.At<KyPoint3KeyBezier>(1).m_time = 2.0f;
    points.At<KyPoint3KeyBezier>(1).m_value = {3.0f, 1.0f, -1.0f};
    points.At<KyPoint3KeyBezier>(1).m_inTangent = {0.0f, 4.0f, 1.0f};
    points.Fill();
    // The curves are sampled before the insertion, because the arrays are changed in place and the
    // old curve cannot be asked for afterwards.
    float floatsBefore[50];
    KyPoint3 pointsBefore[50];
    for (int s = 0; s < 50; ++s) {
        const float time = 2.0f * s / 49.0f;
        floatsBefore[s] =
            KyFloatKey::GenInterpClamped(time, floats.keys, Key::KEY_BEZIER, 3, floats.Stride());
        pointsBefore[s] =
            KyPoint3Key::GenInterpClamped(time, points.keys, Key::KEY_BEZIER, 2, points.Stride());
    }
    auto floatInsert = Key::GetInsertKeyFunction(Key::CONTENT_FLOAT, Key::KEY_BEZIER);
    auto pointInsert = Key::GetInsertKeyFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER);
    // The insert function takes the array and its count by reference and updates both, so pointers
    // to keys fetched earlier must not be used after it succeeds.
    ASSERT_TRUE(floatInsert(0.7f, floats.keys, floats.count));
    ASSERT_TRUE(pointInsert(1.3f, points.keys, points.count));
    ASSERT_EQ(floats.count, 4u);
    ASSERT_EQ(points.count, 3u);
    // The new key goes between the keys at 0 and 1, in time order. As tangents are per segment,
    // those around it have to be rescaled: over the first 0.7 of the segment the outgoing 0.5
    // becomes 0.35, or the curve would change its shape.
    EXPECT_EQ(floats.At<KyFloatKey>(1).m_time, 0.7f);
    for (int s = 0; s < 50; ++s) {
        SCOPED_TRACE(s);
        const float time = 2.0f * s / 49.0f;
        EXPECT_NEAR(
            KyFloatKey::GenInterpClamped(time, floats.keys, Key::KEY_BEZIER, 4, floats.Stride()),
            floatsBefore[s], 1e-5f);
        const KyPoint3 p =
            KyPoint3Key::GenInterpClamped(time, points.keys, Key::KEY_BEZIER, 3, points.Stride());
        EXPECT_NEAR(p.x, pointsBefore[s].x, 1e-5f);
        EXPECT_NEAR(p.y, pointsBefore[s].y, 1e-5f);
        EXPECT_NEAR(p.z, pointsBefore[s].z, 1e-5f);
    }
    // Remembering the address shows that a refused insertion neither replaces the array nor
    // changes its count.
    const KyAnimationKey* before = floats.keys;
    EXPECT_FALSE(floatInsert(0.7f, floats.keys, floats.count));
    EXPECT_FALSE(floatInsert(0.0f, floats.keys, floats.count));
    EXPECT_EQ(floats.keys, before);
    EXPECT_EQ(floats.count, 4u);
    // Before the first key a new key takes the first value.
    ASSERT_TRUE(floatInsert(-1.0f, floats.keys, floats.count));
    EXPECT_EQ(floats.At<KyFloatKey>(0).m_value, 1.0f);
    EXPECT_EQ(floats.At<KyFloatKeyBezier>(0).m_inTangent, 0.0f);
}

TEST(KeyInsertion, EveryKindKeepsItsValueAtTheNewTime) {
    struct Row {
        Key::KeyContent content;
        Key::KeyType type;
    };
    const Row rows[] = {
        {Key::CONTENT_FLOAT, Key::KEY_LINEAR},    {Key::CONTENT_FLOAT, Key::KEY_TCB},
        {Key::CONTENT_POINT3, Key::KEY_STEP},     {Key::CONTENT_COLOR, Key::KEY_LINEAR},
        {Key::CONTENT_ROTATION, Key::KEY_LINEAR}, {Key::CONTENT_BOOL, Key::KEY_STEP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.content << "/" << row.type);
        KeyArray array(row.content, row.type, 2);
        const uint8_t stride = array.Stride();
        // Both keys, at 0 and 2, are reached through the stride, because the record type changes
        // from row to row. The insertion at 0.5 is therefore a quarter of the way, u = 0.25.
        for (uint32_t i = 0; i < 2; ++i) Key::GetKeyAt(array.keys, i, stride)->m_time = 2.0f * i;
        // Each row sets just the fields its result depends on; what is left unset counts as zero
        // in the expected values, such as the first colour, from which a quarter of the way to
        // white is 0.25.
        if (row.content == Key::CONTENT_FLOAT) array.At<KyFloatKey>(1).m_value = 4.0f;
        if (row.content == Key::CONTENT_POINT3)
            array.At<KyPoint3Key>(0).m_value = {1.0f, 2.0f, 3.0f};
        if (row.content == Key::CONTENT_COLOR)
            array.At<KyColorKey>(1).m_color = {1.0f, 1.0f, 1.0f, 1.0f};
        if (row.content == Key::CONTENT_ROTATION) {
            array.At<KyRotKey>(0).m_quat = {1.0f, 0.0f, 0.0f, 0.0f};
            array.At<KyRotKey>(1).m_quat = {0.0f, 1.0f, 0.0f, 0.0f};
        }
        if (row.content == Key::CONTENT_BOOL) array.At<KyBoolKey>(0).m_bValue = true;
        // Derived data must be in place before the insertion, because the new value is taken from
        // the curve.
        array.Fill();
        ASSERT_TRUE(
            Key::GetInsertKeyFunction(row.content, row.type)(0.5f, array.keys, array.count));
        ASSERT_EQ(array.count, 3u);
        // Checks the order that the searches rely on; a new key appended at the end would break
        // it.
        EXPECT_TRUE(Key::TimesIncrease(array.keys, 3, stride));
        const KyAnimationKey* inserted = Key::GetKeyAt(array.keys, 1, stride);
        EXPECT_EQ(inserted->m_time, 0.5f);
        switch (row.content) {
            case Key::CONTENT_FLOAT:
                // The linear value is a quarter of 4. With two TCB keys both tangents are the
                // difference, 4, and the Hermite gives 0.5625 + 0.625 - 0.1875 = 1, the same
                // straight line.
                EXPECT_NEAR(
                    static_cast<const KyFloatKey*>(inserted)->m_value,
                    row.type == Key::KEY_LINEAR ? 1.0f : Hermite(0.25f, 0.0f, 4.0f, 4.0f, 4.0f),
                    1e-5f);
                break;
            case Key::CONTENT_POINT3:
                EXPECT_EQ(static_cast<const KyPoint3Key*>(inserted)->m_value,
                          (KyPoint3{1.0f, 2.0f, 3.0f}));
                break;
            case Key::CONTENT_COLOR:
                // Alpha is interpolated like the other channels, from 0 to 1, so it becomes 0.25
                // as well.
                EXPECT_EQ(static_cast<const KyColorKey*>(inserted)->m_color,
                          (KyColorA{0.25f, 0.25f, 0.25f, 0.25f}));
                break;
            case Key::CONTENT_ROTATION: {
                const Q q = static_cast<const KyRotKey*>(inserted)->m_quat;
                // The comparison is exact, so the insertion has to use the same Slerp with the
                // same fraction and with its keys in this order.
                EXPECT_EQ(q, Q::Slerp(0.25f, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}));
                break;
            }
            default:
                EXPECT_TRUE(static_cast<const KyBoolKey*>(inserted)->m_bValue);
        }
    }
}

// ---- Constancy, ranges and ends.

TEST(KeyConstancy, EqualValuesWithATangentAreNotConstant) {
    KeyArray floats(Key::CONTENT_FLOAT, Key::KEY_BEZIER, 2);
    floats.At<KyFloatKeyBezier>(0) = {};
    floats.At<KyFloatKeyBezier>(1) = {};
    floats.At<KyFloatKeyBezier>(1).m_time = 1.0f;
    auto constant = Key::GetIsConstantFunction(Key::CONTENT_FLOAT, Key::KEY_BEZIER);
    EXPECT_TRUE(constant(floats.keys, 2));
    // Both values stay 0, but the tangent bends the curve away between the keys. Dropping these
    // keys for one constant value would lose that motion.
    floats.At<KyFloatKeyBezier>(1).m_inTangent = 0.5f;
    EXPECT_FALSE(constant(floats.keys, 2));

    KeyArray points(Key::CONTENT_POINT3, Key::KEY_BEZIER, 2);
    points.At<KyPoint3KeyBezier>(0) = {};
    points.At<KyPoint3KeyBezier>(1) = {};
    points.At<KyPoint3KeyBezier>(1).m_time = 1.0f;
    // One component of one tangent is enough to make a point curve vary.
    points.At<KyPoint3KeyBezier>(0).m_outTangent.z = -1.0f;
    EXPECT_FALSE(Key::GetIsConstantFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER)(points.keys, 2));

    // Equal TCB values get zero tangents and are constant.
    KeyArray tcb(Key::CONTENT_FLOAT, Key::KEY_TCB, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        tcb.At<KyFloatKeyTCB>(i) = {};
        tcb.At<KyFloatKeyTCB>(i).m_time = static_cast<float>(i);
        tcb.At<KyFloatKeyTCB>(i).m_value = 2.0f;
        // The tension differs from key to key, yet it only scales differences between neighbours,
        // and these are all zero here.
        tcb.At<KyFloatKeyTCB>(i).m_tension = 0.3f * i;
    }
    // The derived tangents have to be computed before the test for constancy, which takes them
    // into account.
    tcb.Fill();
    EXPECT_TRUE(Key::GetIsConstantFunction(Key::CONTENT_FLOAT, Key::KEY_TCB)(tcb.keys, 3));
}

TEST(KeyRanges, CopiedKeysAreShiftedToTheStartAndAnEmptyRangeGivesNone) {
    KeyArray array(Key::CONTENT_FLOAT, Key::KEY_LINEAR, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        array.At<KyFloatKey>(i).m_time = static_cast<float>(i);
        array.At<KyFloatKey>(i).m_value = 10.0f * i;
    }
    KyAnimationKey* copied = nullptr;
    uint32_t count = 0;
    // The range from 1 to 2.5 holds the keys at 1 and 2. Their times are moved back by the start
    // of the range to 0 and 1, while the values 10 and 20 stay.
    Key::CopyKeysInRange(Key::CONTENT_FLOAT, Key::KEY_LINEAR, array.keys, 4, 1.0f, 2.5f, copied,
                         count);
    ASSERT_EQ(count, 2u);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(Key::GetKeyAt(copied, 0, 8)->m_time, 0.0f);
    EXPECT_EQ(Key::GetKeyAt(copied, 1, 8)->m_time, 1.0f);
    EXPECT_EQ(static_cast<KyFloatKey*>(Key::GetKeyAt(copied, 1, 8))->m_value, 20.0f);
    // The copy belongs to the caller and is freed with the delete function of its own kind. That
    // must happen before the next call, which overwrites the pointer.
    Key::GetDeleteFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(copied);
    // No key lies in this range. The outputs are still written, null and 0, so nothing from the
    // previous call remains in them.
    Key::CopyKeysInRange(Key::CONTENT_FLOAT, Key::KEY_LINEAR, array.keys, 4, 5.0f, 6.0f, copied,
                         count);
    EXPECT_EQ(copied, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(KeyRanges, KeysAtTheEndsAreAddedUnlessOneKeySitsAtTheStart) {
    KeyArray array(Key::CONTENT_FLOAT, Key::KEY_LINEAR, 1);
    array.At<KyFloatKey>(0).m_time = 0.0f;
    array.At<KyFloatKey>(0).m_value = 3.0f;
    // One key at the start time already holds over the whole range, so no key is added at 4.
    Key::EnsureKeysAtEnds(Key::CONTENT_FLOAT, Key::KEY_LINEAR, array.keys, array.count, 0.0f, 4.0f);
    EXPECT_EQ(array.count, 1u);
    array.At<KyFloatKey>(0).m_time = 1.0f;
    // With the key at 1 neither end is covered, so keys appear at 0 and 4 that hold its value of
    // 3. Array and count are passed by reference and may both change.
    Key::EnsureKeysAtEnds(Key::CONTENT_FLOAT, Key::KEY_LINEAR, array.keys, array.count, 0.0f, 4.0f);
    ASSERT_EQ(array.count, 3u);
    EXPECT_EQ(array.At<KyFloatKey>(0).m_time, 0.0f);
    EXPECT_EQ(array.At<KyFloatKey>(2).m_time, 4.0f);
    EXPECT_EQ(array.At<KyFloatKey>(2).m_value, 3.0f);
}

// ---- Euler records.

// An Euler record with x linear from 0 to 1 over [0, 1], no y keys and z
// Bezier from 0.5 to -0.25 over [0, 2].
KeyArray EulerKeys() {
    // An Euler array has a single record, which holds three separate float key arrays, one for
    // each axis.
    KeyArray array(Key::CONTENT_ROTATION, Key::KEY_EULER, 1);
    // The axis arrays are made with the New functions of their kinds and then handed to the
    // record; nothing here frees them afterwards.
    KyAnimationKey* x = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    KyAnimationKey* z = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_BEZIER)(2);
    auto* xs = static_cast<KyFloatKeyLinear*>(x);
    xs[0].m_time = 0.0f;
    xs[0].m_value = 0.0f;
    xs[1].m_time = 1.0f;
    xs[1].m_value = 1.0f;
    auto* zs = static_cast<KyFloatKeyBezier*>(z);
    // Clears time, value and both tangents first, so only the fields that differ from zero need
    // setting.
    zs[0] = {};
    zs[0].m_value = 0.5f;
    zs[0].m_outTangent = 0.3f;
    zs[1] = {};
    zs[1].m_time = 2.0f;
    zs[1].m_value = -0.25f;
    // The y axis has a count of 0 and a null array. Its type is still filled in, since the three
    // lists run in parallel.
    const uint32_t counts[3] = {2, 0, 2};
    const Key::KeyType types[3] = {Key::KEY_LINEAR, Key::KEY_LINEAR, Key::KEY_BEZIER};
    KyFloatKey* arrays[3] = {static_cast<KyFloatKey*>(x), nullptr, static_cast<KyFloatKey*>(z)};
    array.At<KyRotKeyEuler>(0).Initialize(counts, types, arrays);
    return array;
}

TEST(EulerKeys, AnEmptyAxisIsAngleZeroAgainstADoublePrecisionReference) {
    KeyArray array = EulerKeys();
    for (float time : {0.0f, 0.3f, 0.75f, 1.0f, 1.6f, 2.0f, 3.5f}) {
        SCOPED_TRACE(time);
        // Each axis holds its end values outside its keys.
        const double t = time;
        const double x = std::min(std::max(t, 0.0), 1.0);
        // The z keys span two seconds, so time becomes u by halving, and the limit of 2 holds the
        // end value: 1.6 gives 0.8 and 3.5 gives 1.
        const double u = std::min(t, 2.0) / 2.0;
        const double z = Hermite(static_cast<float>(u), 0.5f, 0.3f, -0.25f, 0.0f);
        const double cx = std::cos(x / 2), sx = std::sin(x / 2), cz = std::cos(z / 2),
                     sz = std::sin(z / 2);
        const double cy = 1.0, sy = 0.0;
        // The product of the z, y and x rotations written out. With the y angle at 0 it shrinks to
        // w = cz·cx, x = cz·sx, y = sx·sz and z = cx·sz. The y part comes from the order of the
        // turns alone, so a reversed order changes its sign and is caught.
        const double w = cz * cy * cx + sz * sy * sx;
        const double qx = cz * cy * sx - sz * sy * cx;
        const double qy = cx * cz * sy + sx * cy * sz;
        const double qz = cx * cy * sz - sx * cz * sy;
        uint32_t last = 0;
        // The count is 1 for the single record; the axes keep their own counts inside it.
        const Q q = KyRotKey::GenInterp(time, array.keys, Key::KEY_EULER, 1, last, array.Stride());
        EXPECT_NEAR(q.w, w, 1e-6);
        EXPECT_NEAR(q.x, qx, 1e-6);
        EXPECT_NEAR(q.y, qy, 1e-6);
        EXPECT_NEAR(q.z, qz, 1e-6);
    }
}

TEST(EulerKeys, CopyEqualityIgnoresTheRecordTimeAndRangesCutEachAxis) {
    KeyArray array = EulerKeys();
    KeyArray copy(Key::CONTENT_ROTATION, Key::KEY_EULER, 1);
    Key::GetCopyFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(copy.keys, array.keys);
    // The axes carry their own times, so the time of the outer record does not take part in the
    // comparison.
    copy.keys->m_time = 9.0f;
    auto equal = Key::GetEqualFunction(Key::CONTENT_ROTATION, Key::KEY_EULER);
    EXPECT_TRUE(equal(*array.keys, *copy.keys));
    EXPECT_NE(copy.At<KyRotKeyEuler>(0).m_keys[0], array.At<KyRotKeyEuler>(0).m_keys[0])
        << "its own arrays";
    // Changing the copy makes the two unequal, which could not happen if both records shared one
    // array for the z axis.
    copy.At<KyRotKeyEuler>(0).m_keys[2][0].m_value = 0.0f;
    EXPECT_FALSE(equal(*array.keys, *copy.keys));

    KyAnimationKey* cut = nullptr;
    uint32_t count = 0;
    // Each axis is cut by itself: from x the key at 1 remains and from z the key at 2, while the
    // empty y axis stays empty. The z key's time is then moved back by 1, to 1.
    Key::CopyKeysInRange(Key::CONTENT_ROTATION, Key::KEY_EULER, array.keys, 1, 1.0f, 2.0f, cut,
                         count);
    ASSERT_EQ(count, 1u);
    const auto& euler = *static_cast<KyRotKeyEuler*>(cut);
    EXPECT_EQ(euler.m_numKeys[0], 1u);
    EXPECT_EQ(euler.m_numKeys[1], 0u);
    EXPECT_EQ(euler.m_numKeys[2], 1u);
    EXPECT_EQ(euler.m_keys[2][0].m_time, 1.0f);
    // Deleting through the table is needed here, since the record owns its axis arrays and the
    // function knows how to release them.
    Key::GetDeleteFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(cut);

    EXPECT_FALSE(Key::GetIsConstantFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(array.keys, 1));
    // The insertion is passed on to each axis that has keys, so x and z grow from 2 to 3. The
    // empty axis gains none, as it has no curve to take a value from.
    EXPECT_TRUE(Key::GetInsertKeyFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(0.5f, array.keys,
                                                                                 array.count));
    EXPECT_EQ(array.At<KyRotKeyEuler>(0).m_numKeys[0], 3u);
    EXPECT_EQ(array.At<KyRotKeyEuler>(0).m_numKeys[1], 0u);
    EXPECT_EQ(array.At<KyRotKeyEuler>(0).m_numKeys[2], 3u);
}

// ---- Curve frames.

TEST(Point3Frames, AStraightLineHasZeroCurvatureAndAPerpendicularNormal) {
    KeyArray array(Key::CONTENT_POINT3, Key::KEY_LINEAR, 2);
    array.At<KyPoint3Key>(0) = {};
    array.At<KyPoint3Key>(1).m_time = 1.0f;
    array.At<KyPoint3Key>(1).m_value = {3.0f, 4.0f, 0.0f};
    KyPoint3 tangent, normal, binormal;
    float curvature = -1.0f;
    // The direction is (3, 4, 0) / 5 = (0.6, 0.8, 0). A straight line has no bend that would give
    // a normal, so a perpendicular one has to be chosen. The binormal is the cross product of
    // tangent and normal, with z = -0.36 - 0.64 = -1.
    KyPoint3Key::CoordinateFrame(0.5f, &array.At<KyPoint3Key>(0), &array.At<KyPoint3Key>(1),
                                 Key::KEY_LINEAR, tangent, normal, binormal, curvature);
    EXPECT_EQ(curvature, 0.0f);
    EXPECT_NEAR(tangent.x, 0.6f, 1e-6f);
    EXPECT_NEAR(normal.x, 0.8f, 1e-6f);
    EXPECT_NEAR(normal.y, -0.6f, 1e-6f);
    EXPECT_NEAR(binormal.z, -1.0f, 1e-6f);
    // Step keys answer the reverse slope.
    KyPoint3 slope;
    Key::GetFirstDerivativeFunction(Key::CONTENT_POINT3, Key::KEY_STEP)(
        0.5f, &array.At<KyPoint3Key>(0), &array.At<KyPoint3Key>(1), &slope);
    EXPECT_EQ(slope, (KyPoint3{-3.0f, -4.0f, 0.0f}));
}

// Where a curve stops (first derivative zero) nothing divides by zero.
TEST(Point3Frames, AVanishingFirstDerivativeGivesCurvatureZeroAndFiniteAxes) {
    KeyArray array(Key::CONTENT_POINT3, Key::KEY_BEZIER, 2);
    // The outgoing tangent is left at 0, and at u = 0 it is the first derivative, so the curve
    // stands still at this key.
    array.At<KyPoint3KeyBezier>(0) = {};
    array.At<KyPoint3KeyBezier>(1) = {};
    array.At<KyPoint3KeyBezier>(1).m_time = 1.0f;
    array.At<KyPoint3KeyBezier>(1).m_value = {1.0f, 1.0f, 0.0f};
    array.At<KyPoint3KeyBezier>(1).m_inTangent = {0.0f, 3.0f, 0.0f};
    array.Fill();
    KyPoint3 tangent, normal, binormal;
    float curvature = -1.0f;
    KyPoint3Key::CoordinateFrame(0.0f, &array.At<KyPoint3Key>(0), &array.At<KyPoint3Key>(1),
                                 Key::KEY_BEZIER, tangent, normal, binormal, curvature);
    EXPECT_EQ(curvature, 0.0f);
    // Each axis would normally be divided by a length that is zero here, so all nine components
    // are checked for infinity and NaN.
    for (float v : {tangent.x, tangent.y, tangent.z, normal.x, normal.y, normal.z, binormal.x,
                    binormal.y, binormal.z}) {
        EXPECT_TRUE(std::isfinite(v));
    }
    const float largest =
        Key::GetMaxCurvatureFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER)(array.keys, 2);
    EXPECT_TRUE(std::isfinite(largest));
    EXPECT_GT(largest, 0.0f) << "the bend after the stop still counts";
    // Curvature divides by the cube of the speed; with no speed the answer is defined as 0,
    // whatever the second derivative is.
    EXPECT_EQ(KyPoint3Key::Curvature({0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}), 0.0f);
}

// ---- Files.

class KeyFileTest : public AnimationTest {};

// Two keys of every kind with arrays, with the fields each stores set.
void FillTwoKeys(KeyArray& array) {
    const uint8_t stride = array.Stride();
    for (uint32_t i = 0; i < array.count; ++i) {
        KyAnimationKey* key = Key::GetKeyAt(array.keys, i, stride);
        // The times are 0.5 and 1.5, so neither is zero and a time that was not stored would show.
        key->m_time = 0.5f + i;
        const float v = 1.0f + 2.0f * i;
        switch (array.content) {
            case Key::CONTENT_FLOAT: {
                static_cast<KyFloatKey*>(key)->m_value = v;
                // The extra fields may be set only when the array really holds that type, because
                // the cast is unchecked and a smaller record has no room for them.
                if (array.type == Key::KEY_BEZIER)
                    static_cast<KyFloatKeyBezier*>(key)->m_outTangent = -v;
                if (array.type == Key::KEY_TCB)
                    static_cast<KyFloatKeyTCB*>(key)->m_bias = 0.25f * v;
                break;
            }
            case Key::CONTENT_POINT3:
                static_cast<KyPoint3Key*>(key)->m_value = {v, -v, 0.5f};
                if (array.type == Key::KEY_BEZIER)
                    static_cast<KyPoint3KeyBezier*>(key)->m_inTangent = {v, 0, 1};
                if (array.type == Key::KEY_TCB) static_cast<KyPoint3KeyTCB*>(key)->m_tension = 0.5f;
                break;
            case Key::CONTENT_ROTATION:
                // Both have unit length and their dot product is 0.6, not negative, so filling in
                // derived data leaves the signs as they are.
                static_cast<KyRotKey*>(key)->m_quat = i == 0 ? Q{1, 0, 0, 0} : Q{0.6f, 0, 0.8f, 0};
                if (array.type == Key::KEY_TCB)
                    static_cast<KyRotKeyTCB*>(key)->m_continuity = -0.5f;
                break;
            case Key::CONTENT_COLOR:
                static_cast<KyColorKey*>(key)->m_color = {v, 0.25f, 0.5f, 1.0f};
                break;
            default:
                static_cast<KyBoolKey*>(key)->m_bValue = i == 1;
        }
    }
    // Both sides of the later comparison pass through here, so derived fields are present whether
    // or not the comparison looks at them.
    array.Fill();
}

TEST_F(KeyFileTest, EveryKindSavesAndLoadsEqual) {
    struct Row {
        Key::KeyContent content;
        Key::KeyType type;
    };
    const Row rows[] = {
        {Key::CONTENT_FLOAT, Key::KEY_LINEAR},    {Key::CONTENT_FLOAT, Key::KEY_BEZIER},
        {Key::CONTENT_FLOAT, Key::KEY_TCB},       {Key::CONTENT_FLOAT, Key::KEY_STEP},
        {Key::CONTENT_POINT3, Key::KEY_LINEAR},   {Key::CONTENT_POINT3, Key::KEY_BEZIER},
        {Key::CONTENT_POINT3, Key::KEY_TCB},      {Key::CONTENT_POINT3, Key::KEY_STEP},
        {Key::CONTENT_ROTATION, Key::KEY_LINEAR}, {Key::CONTENT_ROTATION, Key::KEY_BEZIER},
        {Key::CONTENT_ROTATION, Key::KEY_TCB},    {Key::CONTENT_ROTATION, Key::KEY_STEP},
        {Key::CONTENT_COLOR, Key::KEY_LINEAR},    {Key::CONTENT_COLOR, Key::KEY_STEP},
        {Key::CONTENT_BOOL, Key::KEY_STEP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.content << "/" << row.type);
        KeyArray original(row.content, row.type, 2);
        FillTwoKeys(original);
        // A second array with the same content goes to the holder and into the file, while the
        // first stays with the test for the comparison.
        KeyArray saved(row.content, row.type, 2);
        FillTwoKeys(saved);
        KyPointer<KyObject> holder = NewKeyHolder(saved);
        ASSERT_TRUE(LoadBytes(SaveToBytes({holder})));
        Key::KeyContent content;
        Key::KeyType type;
        // The pointer is borrowed from the loaded object and is not freed here; the next load
        // replaces the object it belongs to.
        const KyAnimationKey* keys = nullptr;
        uint32_t count = 0;
        ASSERT_TRUE(HeldKeys(Top(0), content, type, keys, count));
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(type, row.type);
        auto equal = Key::GetEqualFunction(row.content, row.type);
        for (uint32_t i = 0; i < 2; ++i) {
            // The stride of the original serves both arrays, which is right only because the
            // loaded type was just compared with the row's.
            EXPECT_TRUE(equal(*Key::GetKeyAt(keys, i, original.Stride()),
                              *Key::GetKeyAt(original.keys, i, original.Stride())));
        }
    }
    // Euler keys are handled apart, since they are one record with nested arrays and the loop's
    // two-key filler does not cover them.
    KeyArray euler = EulerKeys();
    KeyArray savedEuler = EulerKeys();
    KyPointer<KyObject> holder = NewKeyHolder(savedEuler);
    ASSERT_TRUE(LoadBytes(SaveToBytes({holder})));
    Key::KeyContent content;
    Key::KeyType type;
    const KyAnimationKey* keys = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(HeldKeys(Top(0), content, type, keys, count));
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(Key::GetEqualFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(*keys, *euler.keys));
}

// The holder's record written field by field in either byte order.
kyf::Bytes HolderFile(bool bigEndian, const std::vector<kyf::Bytes>& records) {
    kyf::FileBytes file;
    file.bigEndian = bigEndian;
    file.classes = {"KeyHolder"};
    for (uint32_t i = 0; i < records.size(); ++i) {
        // The 0 refers to the single class named above. Each record is also listed as a top
        // object, so Top(i) in a test is the record with the same position in the list.
        file.objects.push_back({0, records[i]});
        file.topObjects.push_back(i);
    }
    return file.Build();
}

kyf::Bytes EulerRecord(bool bigEndian, uint32_t zType) {
    kyf::FieldWriter out(bigEndian);
    // The record starts with content, type and count; the three axes follow in the order x, y, z,
    // each with its own count, type and keys.
    out.U32(Key::CONTENT_ROTATION).U32(Key::KEY_EULER).U32(1);
    out.U32(2).U32(Key::KEY_LINEAR).F32(0.0f).F32(0.0f).F32(1.0f).F32(1.0f);
    // An empty axis is a bare count of 0. No type follows it, so the next number already belongs
    // to z.
    out.U32(0);
    // Each Bezier key is written as time, value, incoming and outgoing tangent, with the numbers
    // used in EulerKeys. The type is a parameter, so a test can put a wrong number there while the
    // bytes of the keys stay the same.
    out.U32(2)
        .U32(zType)
        .F32(0.0f)
        .F32(0.5f)
        .F32(0.0f)
        .F32(0.3f)
        .F32(2.0f)
        .F32(-0.25f)
        .F32(0.0f)
        .F32(0.0f);
    return out.Get();
}

TEST_F(KeyFileTest, BothByteOrdersLoadTheSameKeys) {
    KeyArray euler = EulerKeys();
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        kyf::FieldWriter bools(bigEndian);
        // A stored bool key is a float time and one byte, 5 bytes in all, while the loaded keys
        // lie 8 bytes apart. The 7 checks that truth is not tested as being equal to 1.
        bools.U32(Key::CONTENT_BOOL).U32(Key::KEY_STEP).U32(2).F32(0.0f).U8(7).F32(1.0f).U8(0);
        ASSERT_TRUE(LoadBytes(
            HolderFile(bigEndian, {EulerRecord(bigEndian, Key::KEY_BEZIER), bools.Get()})))
            << m_stream->GetLastErrorMessage();
        Key::KeyContent content;
        Key::KeyType type;
        const KyAnimationKey* keys = nullptr;
        uint32_t count = 0;
        ASSERT_TRUE(HeldKeys(Top(0), content, type, keys, count));
        ASSERT_EQ(count, 1u);
        // Both files are compared with keys made in memory and not with each other, so an error
        // common to both orders cannot hide.
        EXPECT_TRUE(
            Key::GetEqualFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(*keys, *euler.keys));
        ASSERT_TRUE(HeldKeys(Top(1), content, type, keys, count));
        ASSERT_EQ(count, 2u);
        EXPECT_TRUE(static_cast<const KyBoolKey*>(keys)->m_bValue) << "any non-zero byte is true";
        EXPECT_FALSE(static_cast<const KyBoolKey*>(Key::GetKeyAt(keys, 1, 8))->m_bValue);
    }
}

TEST_F(KeyFileTest, KeysOutOfOrderOrAnEulerAxisOfNoFloatTypeLoadNothingAndTheRestLoads) {
    kyf::FieldWriter backwards;
    backwards.U32(Key::CONTENT_FLOAT).U32(Key::KEY_LINEAR).U32(3);
    // The times are 0, 2 and 2: a repeated time is already enough for the keys to be refused on
    // loading, so the times in a file must strictly increase.
    backwards.F32(0.0f).F32(1.0f).F32(2.0f).F32(2.0f).F32(2.0f).F32(3.0f);
    kyf::FieldWriter good;
    // Stands after the two bad records in the file, so it shows that reading goes on at the right
    // place once they have been rejected.
    good.U32(Key::CONTENT_FLOAT).U32(Key::KEY_STEP).U32(1).F32(0.0f).F32(5.0f);
    for (uint32_t badType : {0u, 4u, 6u, 0x40u}) {
        SCOPED_TRACE(badType);
        ASSERT_TRUE(LoadBytes(
            HolderFile(false, {backwards.Get(), EulerRecord(false, badType), good.Get()})))
            << m_stream->GetLastErrorMessage();
        Key::KeyContent content;
        Key::KeyType type;
        const KyAnimationKey* keys = nullptr;
        // Starts as 9 so that the expected 0 has to come from the call.
        uint32_t count = 9;
        ASSERT_TRUE(HeldKeys(Top(0), content, type, keys, count));
        // The holder object is still there and can be asked; it just has no keys. One bad array
        // therefore does not make the whole file fail.
        EXPECT_EQ(keys, nullptr);
        EXPECT_EQ(count, 0u);
        ASSERT_TRUE(HeldKeys(Top(1), content, type, keys, count));
        EXPECT_EQ(keys, nullptr);
        ASSERT_TRUE(HeldKeys(Top(2), content, type, keys, count));
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(static_cast<const KyFloatKey*>(keys)->m_value, 5.0f);
    }
}

}  // namespace
}  // namespace animtest
