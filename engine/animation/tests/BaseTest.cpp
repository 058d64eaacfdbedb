// The interpolator and evaluator bases: KyQuatTransform algebra, the ID tag
// and its hashes, the interpolator's file form by version and clones.
#include <cfloat>
#include <cmath>

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace animtest {
namespace {

using Q = tov::Quaternion;
// The marker for a part that has no value. The tests compare it exactly, which works because it is
// stored as is and never computed.
constexpr float kNone = -FLT_MAX;

// ---- KyQuatTransform.

TEST(QuatTransform, ANewTransformIsInvalidInEveryPart) {
    const KyQuatTransform transform;
    EXPECT_TRUE(transform.IsInvalid());
    EXPECT_EQ(transform.m_kTranslate, (KyPoint3{kNone, kNone, kNone}));
    EXPECT_EQ(transform.m_kRotate, (Q{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(transform.m_fScale, kNone);
}

// The product is a's translation plus b's translation turned and scaled by a: (1, 0, 0) turns to
// (0, 1, 0), doubles to (0, 2, 0) and adds up to (1, 2, 0). The other order would give (4, 0, 0),
// so the test tells the two apart.
TEST(QuatTransform, CompositionAppliesTheRightOperandFirst) {
    // The cosine and sine of 45 degrees, half the angle of a quarter turn. Quaternions are written
    // w first.
    const float half = std::sqrt(0.5f);
    const KyQuatTransform a({1.0f, 0.0f, 0.0f}, {half, 0.0f, 0.0f, half},
                            2.0f);  // quarter turn about z
    const KyQuatTransform b({1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 3.0f);
    const KyQuatTransform r = a * b;
    EXPECT_FLOAT_EQ(r.m_fScale, 6.0f);
    EXPECT_NEAR(r.m_kTranslate.x, 1.0f, 1e-6f);
    EXPECT_NEAR(r.m_kTranslate.y, 2.0f, 1e-6f) << "b's translation turned and scaled by a";
    EXPECT_NEAR(r.m_kRotate.w, half, 1e-6f);
    EXPECT_NEAR(r.m_kRotate.z, half, 1e-6f);
}

TEST(QuatTransform, OneInvalidScaleStillScalesTheTranslation) {
    // Here a has no rotation and b has no scale. The result loses both, yet b's translation is
    // still doubled by a's valid scale, and the missing rotation leaves it unturned.
    KyQuatTransform a({0.0f, 0.0f, 0.0f}, {kNone, kNone, kNone, kNone}, 2.0f);
    KyQuatTransform b({1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, kNone);
    const KyQuatTransform r = a * b;
    EXPECT_FALSE(r.IsScaleValid());
    EXPECT_FALSE(r.IsRotateValid());
    EXPECT_EQ(r.m_kTranslate, (KyPoint3{2.0f, 4.0f, 6.0f}));
    // An all-invalid side makes everything invalid.
    EXPECT_TRUE((a * KyQuatTransform()).IsInvalid());
    EXPECT_TRUE((KyQuatTransform() * b).IsInvalid());
    EXPECT_TRUE(KyQuatTransform::CombineComponents(a, KyQuatTransform()).IsInvalid());
}

// Two kinds of inverse are compared. Invert gives the transform that composes with a to the
// identity, so its translation is turned and scaled back, here to (-0.25, -0.75, 0.5).
// InvertComponents inverts each part alone and simply negates the translation.
TEST(QuatTransform, InversesUndoTheTransformAndAZeroScaleHasNone) {
    const float half = std::sqrt(0.5f);
    const KyQuatTransform a({1.0f, 2.0f, 3.0f}, {half, half, 0.0f, 0.0f}, 4.0f);
    KyQuatTransform inverse;
    a.Invert(inverse);
    const KyQuatTransform identity = a * inverse;
    EXPECT_NEAR(identity.m_fScale, 1.0f, 1e-6f);
    EXPECT_NEAR(identity.m_kRotate.w, 1.0f, 1e-6f);
    for (float v : {identity.m_kTranslate.x, identity.m_kTranslate.y, identity.m_kTranslate.z}) {
        EXPECT_NEAR(v, 0.0f, 1e-5f);
    }
    KyQuatTransform parts;
    a.InvertComponents(parts);
    EXPECT_EQ(parts.m_kTranslate, (KyPoint3{-1.0f, -2.0f, -3.0f}));
    // The inverse of a unit quaternion keeps w and negates x, y and z. The scale becomes 1 / 4,
    // which a float holds exactly, so EXPECT_EQ is enough.
    EXPECT_EQ(parts.m_kRotate, (Q{half, -half, 0.0f, 0.0f}));
    EXPECT_EQ(parts.m_fScale, 0.25f);

    // A zero scale cannot be inverted: the inverse's scale is invalid and
    // nothing becomes infinite.
    const KyQuatTransform flat({1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
    // The variable still holds the inverse of a with a valid scale, so this also shows that the
    // scale is overwritten with the marker. The translation is negated but left unscaled, since 1
    // / 0 would spread infinities into it.
    flat.Invert(inverse);
    EXPECT_FALSE(inverse.IsScaleValid());
    EXPECT_EQ(inverse.m_kTranslate, (KyPoint3{-1.0f, -2.0f, -3.0f}));
    flat.InvertComponents(parts);
    EXPECT_FALSE(parts.IsScaleValid());
    EXPECT_TRUE(std::isfinite(parts.m_kTranslate.x));
}

// No part influences another here, unlike in the product: b's translation is added without being
// turned or scaled by a. The rotation is i * i = -1, a quaternion with w = -1. One invalid scale
// is enough to make the resulting scale invalid.
TEST(QuatTransform, CombiningAddsTranslationsAndMultipliesTheRest) {
    const KyQuatTransform a({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 2.0f);
    const KyQuatTransform b({0.0f, 5.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, kNone);
    const KyQuatTransform r = KyQuatTransform::CombineComponents(a, b);
    EXPECT_EQ(r.m_kTranslate, (KyPoint3{1.0f, 5.0f, 0.0f}));
    EXPECT_EQ(r.m_kRotate, (Q{-1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(r.IsScaleValid());
}

// ---- ID tags.

TEST(EvaluatorIDTag, HashesFollowTheSignedCharactersOfTheFiveStrings) {
    // The tag without strings is hashed before the string table is started, and it gives 0.
    KyEvaluator::IDTag empty;
    EXPECT_EQ(KyEvaluator::IDTag::GetHashCode(empty), 0);
    ASSERT_TRUE(tov::InternedStringTable::Init());
    {
        // The inner scope ends the tags and the strings they hold before the table is shut down.
        // The empty strings between "ab" and "c" add nothing to the hash, not even a separator.
        const KyEvaluator::IDTag tag(KyFixedString("ab"), KyFixedString(), KyFixedString("c"),
                                     KyFixedString(), KyFixedString());
        // ((0·33 + 'a')·33 + 'b')·33 + 'c'
        const uint32_t expected = ((97u * 33u + 98u) * 33u + 99u) & 0xFFFFu;
        EXPECT_EQ(KyEvaluator::IDTag::GetHashCode(tag), expected);
        EXPECT_EQ(tag.GetHashValue31(), expected % 31);
        EXPECT_EQ(tag.GetHashValue127(), expected % 127);

        const KyEvaluator::IDTag high(KyFixedString("a\xE9"), KyFixedString(), KyFixedString(),
                                      KyFixedString(), KyFixedString());
        // As signed, the sum is 3201 - 23 = 3178; read as unsigned 233 it would be 3434. Hashes
        // therefore change for text outside ASCII if the character type is treated differently.
        EXPECT_EQ(KyEvaluator::IDTag::GetHashCode(high), static_cast<uint16_t>(97u * 33u - 23u))
            << "0xE9 counts as -23";
        // The second tag is built anew from the same text, so equality rests on the strings and
        // not on the object.
        EXPECT_TRUE(
            tag.IsEqual(KyEvaluator::IDTag(KyFixedString("ab"), KyFixedString(), KyFixedString("c"),
                                           KyFixedString(), KyFixedString())));
        EXPECT_FALSE(tag.IsEqual(high));
    }
    tov::InternedStringTable::Shutdown();
}

// ---- Concrete stand-ins of the abstract bases.

class TestInterpolator : public KyInterpolator {
    // A minimal float interpolator whose only data is a marker. The marker shows whether file
    // reading and cloning kept their place.
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(TestInterpolator)
    bool Update(float time, KyObjectNET*, float& value) override {
        // The answer does not depend on the time. The time is only recorded in the base's field,
        // which lets a test see whether a clone inherits it.
        value = m_fMarker;
        m_fLastTime = time;
        return true;
    }
    void LoadBinary(KyStream& stream) override {
        // The base part comes first, in the same order as in SaveBinary. The marker then starts
        // wherever the base stopped reading, so a wrong length in the base shows up as a wrong
        // marker.
        KyInterpolator::LoadBinary(stream);
        stream.Read(m_fMarker);
    }
    void SaveBinary(KyStream& stream) override {
        KyInterpolator::SaveBinary(stream);
        stream.Write(m_fMarker);
    }
    float m_fMarker = 0.0f;
};
KY_IMPLEMENT_RTTI(TestInterpolator, KyInterpolator)
KY_IMPLEMENT_CLONING(TestInterpolator)
void TestInterpolator::CopyMembers(TestInterpolator* clone, KyCloneContext& context) {
    // Only the marker is added to what the base copies; the last time is not carried over here.
    KyInterpolator::CopyMembers(clone, context);
    clone->m_fMarker = m_fMarker;
}

class TestEvaluator : public KyEvaluator {
    // It has no fields of its own. The two overrides return false without touching their output
    // parameters, which is enough to create evaluators for the file and clone tests.
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(TestEvaluator)
    bool GetChannelScratchPadInfo(uint32_t, bool, KyAVObjectPalette*, uint32_t&, bool&,
                                  KyScratchPad::SegmentType&, KyBSplineBasisData*&) const override {
        return false;
    }
    bool InitChannelScratchPadData(uint32_t, KyScratchPad::SegmentHeader*, KyBSplineBasisData*,
                                   bool, KyAVObjectPalette*, KyPoseBufferHandle) const override {
        return false;
    }
};
KY_IMPLEMENT_RTTI(TestEvaluator, KyEvaluator)
KY_IMPLEMENT_CLONING(TestEvaluator)
void TestEvaluator::CopyMembers(TestEvaluator* clone, KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
}

class BaseFileTest : public AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        // The stream creates objects by the class name in the file, so these names must match the
        // ones the tests put into file.classes. The base fixture is set up first and torn down
        // last, with the loaders removed before it goes.
        KyStream::RegisterLoader("TestInterpolator", &KyCreateObject<TestInterpolator>);
        KyStream::RegisterLoader("TestEvaluator", &KyCreateObject<TestEvaluator>);
    }
    void TearDown() override {
        KyStream::UnregisterLoader("TestInterpolator");
        KyStream::UnregisterLoader("TestEvaluator");
        AnimationTest::TearDown();
    }
};

TEST_F(BaseFileTest, OnlyVersion20501CarriesFourBytesAfterAnInterpolatorsBase) {
    // The version number and the header line name the same version and have to be changed
    // together: 0x14050001 is 20, 5, 0, 1, one byte for each part.
    struct Row {
        uint32_t version;
        const char* line;
        bool padded;
    };
    const Row rows[] = {
        {0x14050000, "Kestrion File Format, Version 20.5.0.0", false},
        {0x14050001, "Kestrion File Format, Version 20.5.0.1", true},
        {0x14050002, "Kestrion File Format, Version 20.5.0.2", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        kyf::FileBytes file;
        file.version = row.version;
        file.line = row.line;
        file.classes = {"TestInterpolator"};
        kyf::FieldWriter record = file.Writer();
        // The four bytes stand between the base part and the marker. If they were not skipped, the
        // marker would be read from them; if they were skipped in the other versions, the marker
        // itself would be lost.
        if (row.padded) record.U8(0xAA).U8(0xBB).U8(0xCC).U8(0xDD);
        record.F32(2.5f);
        file.objects = {{0, record.Get()}};
        file.topObjects = {0};
        ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
        auto* interpolator = KyDynamicCast<TestInterpolator>(Top(0));
        ASSERT_NE(interpolator, nullptr);
        EXPECT_EQ(interpolator->m_fMarker, 2.5f);
    }
}

TEST_F(BaseFileTest, ACloneStartsWithoutALastTimeAndKeepsItsOwnFields) {
    KyPointer<TestInterpolator> interpolator = new TestInterpolator();
    interpolator->m_fMarker = 4.0f;
    float value = 0.0f;
    // This sets the original's last time to 1.5, without which the check on the clone could not
    // tell a reset from a copied default.
    ASSERT_TRUE(interpolator->Update(1.5f, nullptr, value));
    EXPECT_EQ(interpolator->GetLastTime(), 1.5f);
    KyPointer<KyInterpolator> clone = interpolator->GetSequenceInterpolator(0.0f, 1.0f);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetLastTime(), -FLT_MAX);
    EXPECT_EQ(static_cast<TestInterpolator*>(clone.Get())->m_fMarker, 4.0f);
    // The base answers nothing of the other kinds.
    KyPoint3 point{7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(clone->Update(0.0f, nullptr, point));
    EXPECT_EQ(point.x, 7.0f);
    EXPECT_FALSE(clone->IsFloatValueSupported());
    // Both start at 1, so the base has to write the empty range 0..0 for the sum to become 0.
    float begin = 1.0f, end = 1.0f;
    clone->GetActiveTimeRange(begin, end);
    EXPECT_EQ(begin + end, 0.0f);
}

// The tag mixes filled and empty strings, so a reader that dropped or shifted one would change the
// hash and fail IsEqual.
TEST_F(BaseFileTest, AnEvaluatorKeepsItsTagAndBytesThroughFilesAndClones) {
    KyPointer<TestEvaluator> evaluator = new TestEvaluator();
    evaluator->SetIDTag(KyFixedString("Bone"), KyFixedString(),
                        KyFixedString("KyTransformController"), KyFixedString(),
                        KyFixedString("Id"));
    // One byte holds both the channel type and the posed mark: 0x44 reads back below as
    // CHANNEL_POINT3 and as posed. Bytes 0 to 2 describe the three channels, while byte 3 carries
    // flags of the evaluator as a whole.
    evaluator->m_aiEvalChannelTypes[0] = 0x44;
    evaluator->m_aiEvalChannelTypes[1] = KyEvaluator::CHANNEL_ROTATION;
    evaluator->m_aiEvalChannelTypes[3] = KyEvaluator::EVAL_FLAG_TRANSFORM;
    ASSERT_TRUE(LoadBytes(SaveToBytes({evaluator})));
    auto* loaded = KyDynamicCast<TestEvaluator>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsEqual(evaluator));
    EXPECT_EQ(loaded->GetIDTag().GetHashValue127(), evaluator->GetIDTag().GetHashValue127());
    EXPECT_EQ(loaded->GetEvalChannelType(0), KyEvaluator::CHANNEL_POINT3);
    EXPECT_TRUE(loaded->IsEvalChannelPosed(0));
    EXPECT_EQ(loaded->GetMaxEvalChannels(), 3u);
    KyPointer<KyEvaluator> clone = evaluator->GetSequenceEvaluator(0.0f, 1.0f);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsEqual(evaluator));
    EXPECT_EQ(clone->GetIDTag().GetHashValue31(), evaluator->GetIDTag().GetHashValue31());
    // The third channel was never set above, and changing it alone breaks equality. IsEqual thus
    // compares the channel bytes as well as the tag.
    loaded->m_aiEvalChannelTypes[2] = 1;
    EXPECT_FALSE(loaded->IsEqual(evaluator));
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

TEST_F(BaseFileTest, ChannelBytesOfNoKnownTypeReadAsNone) {
    // The byte written to the file and the value the evaluator must hold after loading.
    struct Row {
        uint8_t stored;
        uint8_t read;
    };
    // 0x05 is a known type and stays, with or without the posed mark of 0x40. 0x06 is not, and
    // 0x46 becomes 0 as a whole, so the mark goes with the type. 0x40 alone is kept: no type, but
    // posed.
    const Row rows[] = {{0x05, 0x05}, {0x45, 0x45}, {0x06, 0x00}, {0x46, 0x00}, {0x7F, 0x00}, {0xC3, 0x00},
                        {0x40, 0x40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.stored));
        kyf::FileBytes file;
        file.classes = {"TestEvaluator"};
        kyf::FieldWriter record = file.Writer();
        // Five words come before the channel bytes, in the place of the tag's five strings; the
        // file itself adds no strings.
        for (int i = 0; i < 5; ++i) record.U32(0xFFFFFFFF);
        // The same byte goes into two channels, so the check is seen to apply beyond the first.
        // The last byte holds flags and must not be filtered as a channel type.
        record.U8(row.stored).U8(row.stored).U8(0).U8(KyEvaluator::EVAL_FLAG_TRANSFORM);
        file.objects = {{0, record.Get()}};
        file.topObjects = {0};
        ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
        auto* evaluator = KyDynamicCast<TestEvaluator>(Top(0));
        ASSERT_NE(evaluator, nullptr);
        EXPECT_EQ(evaluator->m_aiEvalChannelTypes[0], row.read);
        EXPECT_EQ(evaluator->m_aiEvalChannelTypes[1], row.read);
        EXPECT_EQ(evaluator->m_aiEvalChannelTypes[3], KyEvaluator::EVAL_FLAG_TRANSFORM) << "the flags stay";
    }
}

}  // namespace
}  // namespace animtest
