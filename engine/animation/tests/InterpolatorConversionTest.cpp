// Older clips' interpolators become evaluators: by value kind (B-splines,
// paths and look-ats among them), constants when posed, renamed controller
// types, referenced emitters, and whole older files read through the
// sequence data.
#include <cfloat>

#include "engine/animation/conversion/KyInterpolatorConversion.h"
#include "engine/animation/curves/KyBSplineEvaluators.h"
#include "engine/animation/curves/KyBSplineInterpolators.h"
#include "engine/animation/curves/KyConstPoint3Evaluator.h"
#include "engine/animation/curves/KyLookAtEvaluator.h"
#include "engine/animation/curves/KyLookAtInterpolator.h"
#include "engine/animation/curves/KyPathEvaluator.h"
#include "engine/animation/curves/KyPathInterpolator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/curves/KyFloatEvaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyTransformData.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/kyf/KyfBytes.h"
#include "tov/Memory/Memory.h"

namespace animtest {
namespace {

using Key = KyAnimationKey;
// Marks a link or string index that refers to nothing. Zero cannot do so, because it is the first
// object or string.
constexpr uint32_t kNoLink = 0xFFFFFFFF;

// Some tests build interpolators in memory and convert them directly; two others write a whole
// file as bytes and let loading do the conversion, which also covers how names and links are read.
class InterpolatorConversionTest : public AnimationTest {};

// Fills three of the five name slots and leaves slots 1 and 3, the property type and the
// controller id, unset. The slots stand in the order in which the evaluator's tag reports them:
// object, property type, controller type, controller id, evaluator id.
KyLegacyItemNames Names(const char* object, const char* ctlrType, const char* interpolatorID) {
    KyLegacyItemNames record;
    record.names[0] = KyFixedString(object);
    record.names[2] = KyFixedString(ctlrType);
    record.names[4] = KyFixedString(interpolatorID);
    return record;
}

// Position keyed over three keys, rotation and scale posed.
KyPointer<KyTransformInterpolator> KeyedPosition() {
    KyPointer<KyTransformData> data = new KyTransformData();
    // GetNewFunction gives the allocating function for this pair of content and key type, and
    // calling it with 3 makes the array. SetPosKeys must later be told the same key type.
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(3);
    for (uint32_t i = 0; i < 3; ++i) {
        // The cast comes before the addition, because stepping a base-class pointer would use the
        // base's size and miss the real keys.
        auto* key = static_cast<KyPoint3KeyLinear*>(keys) + i;
        key->m_time = static_cast<float>(i);
        key->m_value = {static_cast<float>(i), 0.0f, 0.0f};
    }
    data->SetPosKeys(keys, 3, Key::KEY_LINEAR);
    KyPointer<KyTransformInterpolator> interpolator =
        new KyTransformInterpolator(KyQuatTransform({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 1.0f));
    // The transform given to the constructor stays as the pose for rotation and scale, while the
    // keys now drive the position.
    interpolator->SetTransformData(data);
    return interpolator;
}

TEST_F(InterpolatorConversionTest, APosedTransformCollapsesToAConstantOnlyWhenAsked) {
    const KyQuatTransform pose({1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 2.0f);
    KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator(pose);
    // The last argument asks for collapsing, which applies only if every channel is posed.
    KyPointer<KyEvaluator> collapsed = ConvertInterpolatorToEvaluator(interpolator, Names("Arm", "", ""), true);
    ASSERT_NE(collapsed, nullptr);
    // An exact match is needed, so that a derived class would not pass for the constant one.
    EXPECT_TRUE(KyIsExactKindOf(&KyConstTransformEvaluator::ms_RTTI, collapsed));
    KyPointer<KyEvaluator> keyed = ConvertInterpolatorToEvaluator(interpolator, Names("Arm", "", ""), false);
    ASSERT_NE(keyed, nullptr);
    // Without collapsing, the general evaluator is made even though no channel has keys, and it
    // carries the pose unchanged.
    EXPECT_TRUE(KyIsExactKindOf(&KyTransformEvaluator::ms_RTTI, keyed));
    EXPECT_EQ(static_cast<KyTransformEvaluator*>(keyed.Get())->GetPoseValue(), pose);
    EXPECT_EQ(keyed->GetIDTag().GetAVObjectName(), KyFixedString("Arm"));
}

TEST_F(InterpolatorConversionTest, TwoConversionsHaveTheirOwnKeyArrays) {
    KyPointer<KyTransformInterpolator> interpolator = KeyedPosition();
    // Collapsing is asked for, but the position has keys, so a full transform evaluator still
    // results.
    KyPointer<KyEvaluator> a = ConvertInterpolatorToEvaluator(interpolator, Names("Arm", "", ""), true);
    KyPointer<KyEvaluator> b = ConvertInterpolatorToEvaluator(interpolator, Names("Arm", "", ""), true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto* first = static_cast<KyTransformEvaluator*>(a.Get());
    auto* second = static_cast<KyTransformEvaluator*>(b.Get());
    ASSERT_EQ(first->GetKeyCount(0), 3u);
    // The arrays are compared by address. Each evaluator must have its own, so that changing or
    // releasing one cannot affect the other or the interpolator.
    EXPECT_NE(first->GetKeyArray(0), second->GetKeyArray(0));
    EXPECT_NE(first->GetKeyArray(0), interpolator->GetKeyArray(0));
    // Rotation and scale came as posed values.
    EXPECT_EQ(first->GetEvalChannelType(0), KyEvaluator::CHANNEL_POINT3);
    // A keyed position does not turn the other channels into keyed ones; rotation (1) and scale
    // (2) stay posed.
    EXPECT_TRUE(first->IsEvalChannelPosed(1));
    EXPECT_TRUE(first->IsEvalChannelPosed(2));
}

// Renaming and referencing are separate decisions: the morpher is renamed only, the flip
// controller is referenced only, and the emitter controller is always renamed but referenced just
// for some of its ids.
TEST_F(InterpolatorConversionTest, ControllerTypesAreRenamedAndEmittersReferenced) {
    struct Row {
        const char* ctlrType;
        const char* interpolatorID;
        const char* expectedType;
        bool referenced;
    };
    // The three emitter rows differ only in the interpolator id: "BirthRate" and "EmitterActive"
    // are referenced, "Speed" is not. An empty type stays empty.
    const Row rows[] = {
        {"KyGeomMorpherController", "w", "KyMorphWeightsController", false},
        {"KyPSysEmitterCtlr", "BirthRate", "KyPSEmitParticlesCtlr", true},
        {"KyPSysEmitterCtlr", "EmitterActive", "KyPSEmitParticlesCtlr", true},
        {"KyPSysEmitterCtlr", "Speed", "KyPSEmitParticlesCtlr", false},
        {"KyFlipController", "", "KyFlipController", true},
        {"KyAlphaController", "", "KyAlphaController", false},
        {"", "", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ctlrType);
        KyPointer<KyFloatInterpolator> interpolator = new KyFloatInterpolator(0.5f);
        KyPointer<KyEvaluator> evaluator =
            ConvertInterpolatorToEvaluator(interpolator, Names("Arm", row.ctlrType, row.interpolatorID), true);
        ASSERT_NE(evaluator, nullptr);
        EXPECT_TRUE(KyIsExactKindOf(&KyConstFloatEvaluator::ms_RTTI, evaluator));
        const KyFixedString& type = evaluator->GetIDTag().GetCtlrType();
        // A type that was never set counts as empty text, so the row with no names can be compared
        // like the rest.
        EXPECT_STREQ(type.Exists() ? type.GetText() : "", row.expectedType);
        EXPECT_EQ(evaluator->IsReferencedEvaluator(), row.referenced);
    }
}

TEST_F(InterpolatorConversionTest, AnInterpolatorWithNeitherKeysNorPoseGivesNothing) {
    // −FLT_MAX is the value that means no pose. With no keys either, there is nothing to evaluate,
    // and the result is null, as it is for a null interpolator.
    KyPointer<KyFloatInterpolator> interpolator = new KyFloatInterpolator(-FLT_MAX);
    EXPECT_EQ(ConvertInterpolatorToEvaluator(interpolator, Names("Arm", "", ""), true), nullptr);
    EXPECT_EQ(ConvertInterpolatorToEvaluator(nullptr, Names("Arm", "", ""), true), nullptr);
}

std::string VersionLine(uint32_t version) {
    return "Kestrion File Format, Version " + std::to_string(version >> 24) + "." +
           std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
           std::to_string(version & 0xFF);
}

// A posed float interpolator's record (its pose, no data).
kyf::Bytes FloatInterpolator(const kyf::FileBytes& file, float pose) {
    // The file's version must be set before this is called, since it decides the layout: 12 bytes
    // for 0x14050001, 8 for the other version used here.
    kyf::FieldWriter record = file.Writer();
    if (file.version == 0x14050001) record.U32(0);  // that version's four unread bytes
    record.F32(pose).U32(kNoLink);
    return record.Get();
}

TEST_F(InterpolatorConversionTest, A20501ClipConvertsItsItemsAndSkipsThoseWithoutOne) {
    kyf::FileBytes file;
    file.version = 0x14050001;
    file.line = VersionLine(file.version);
    file.classes = {"KySequenceData", "KyFloatInterpolator"};
    // Names in this clip are indices into this table: 0 is "clip", 1 "Arm", 2 the controller type
    // and 3 "w".
    file.strings = {"clip", "Arm", "KyGeomMorpherController", "w"};
    kyf::FieldWriter clip = file.Writer();
    // The clip's name is string 0, and three items follow.
    clip.U32(0).U32(3).U32(0);
    // A float item, an item without an interpolator, a second float item.
    clip.U32(1).U32(1).U32(kNoLink).U32(2).U32(kNoLink).U32(3);
    // An item is an interpolator link and then the five names in slot order. This one has the same
    // names as the first but links to nothing, so it must be passed over.
    clip.U32(kNoLink).U32(1).U32(kNoLink).U32(2).U32(kNoLink).U32(3);
    // Linked to object 2 and named only by its object, string 1.
    clip.U32(2).U32(1).U32(kNoLink).U32(kNoLink).U32(kNoLink).U32(kNoLink);
    clip.U32(kNoLink).F32(1.0f).U32(0).F32(1.0f).U32(kNoLink).U32(0);
    // Each entry pairs a class index with its bytes, and links count entries from 0: the items
    // above point at objects 1 and 2. The two poses differ so that the evaluators can be told
    // apart.
    file.objects = {{0, clip.Get()}, {1, FloatInterpolator(file, 0.5f)}, {1, FloatInterpolator(file, 0.25f)}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
    auto* data = KyDynamicCast<KySequenceData>(Top(0));
    ASSERT_NE(data, nullptr);
    // The item without an interpolator leaves no gap, so the third item becomes evaluator 1.
    ASSERT_EQ(data->GetEvaluatorCount(), 2u);
    const KyEvaluator* first = data->GetEvaluatorAt(0);
    EXPECT_EQ(first->GetIDTag().GetAVObjectName(), KyFixedString("Arm"));
    // The file said "KyGeomMorpherController"; the renaming also applies to clips that come from a
    // file.
    EXPECT_EQ(first->GetIDTag().GetCtlrType(), KyFixedString("KyMorphWeightsController"));
    EXPECT_EQ(first->GetIDTag().GetEvaluatorID(), KyFixedString("w"));
    float value = 0.0f;
    // Only object 2 holds 0.25, which shows that evaluator 1 came from the third item.
    ASSERT_TRUE(data->GetEvaluatorAt(1)->GetChannelPosedValue(0, &value));
    EXPECT_EQ(value, 0.25f);
}

TEST_F(InterpolatorConversionTest, A20100ClipTakesItsNamesFromThePalette) {
    kyf::FileBytes file;
    file.version = 0x14010000;
    file.line = VersionLine(file.version);
    file.classes = {"KySequenceData", "KyFloatInterpolator", "KyStringPalette"};
    // Names are found by byte offset: "Arm" at 0, the controller type at 4 and "unterminated" at
    // 22.
    const char palette[] = "Arm\0KyAlphaController\0unterminated";
    kyf::FieldWriter clip = file.Writer();
    // Here the name is written as text in the record itself, not as a table index, and a single
    // item follows.
    clip.Text("clip").U32(1).U32(0);
    // Interpolator, controller, palette links; then five offsets: the
    // object, none, the controller type, one past the end, the unended text.
    clip.U32(1).U32(kNoLink).U32(2).U32(0).U32(kNoLink).U32(4).U32(sizeof(palette) + 5).U32(22);
    clip.F32(0.0f).U32(kNoLink).U32(0).F32(1.0f).F32(0.0f).F32(1.0f).U32(kNoLink).Text("").U32(2);
    kyf::FieldWriter names = file.Writer();
    // One byte less than the array is written, which drops the literal's closing zero. The block
    // is 34 bytes long, and its last word runs to the end without a terminator.
    names.U32(sizeof(palette) - 1).Raw(palette, sizeof(palette) - 1).U32(sizeof(palette) - 1);
    file.objects = {{0, clip.Get()}, {1, FloatInterpolator(file, 0.5f)}, {2, names.Get()}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
    auto* data = KyDynamicCast<KySequenceData>(Top(0));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetEvaluatorCount(), 1u);
    const KyEvaluator::IDTag& tag = data->GetEvaluatorAt(0)->GetIDTag();
    EXPECT_EQ(tag.GetAVObjectName(), KyFixedString("Arm"));
    // The tag may hold no string or an empty one for a name that could not be read; both are
    // accepted. The same goes for the offset past the end and for the unended text.
    EXPECT_FALSE(tag.GetPropertyType().Exists() && tag.GetPropertyType().GetText()[0] != '\0');
    EXPECT_EQ(tag.GetCtlrType(), KyFixedString("KyAlphaController"));
    EXPECT_FALSE(tag.GetCtlrID().Exists() && tag.GetCtlrID().GetText()[0] != '\0');
    EXPECT_FALSE(tag.GetEvaluatorID().Exists() && tag.GetEvaluatorID().GetText()[0] != '\0');
}

// B-spline interpolators become B-spline evaluators sharing their data and
// basis, with their handles, compact scalars and pose parts; all posed and
// collapsing, a constant.
TEST_F(InterpolatorConversionTest, BSplinesConvertChannelByChannel) {
    KyPointer<KyBSplineData> data = new KyBSplineData();
    // The buffers come from the engine's allocator and are handed to the data object; nothing here
    // frees them.
    auto* points = static_cast<float*>(tov::Malloc(12 * sizeof(float)));
    for (int i = 0; i < 12; ++i) points[i] = static_cast<float>(i % 5);
    data->SetControlPoints(points, 12);
    auto* shorts = static_cast<int16_t*>(tov::Malloc(12 * sizeof(int16_t)));
    // Runs from −5000 to 6000, so that compact values of both signs are unpacked.
    for (int i = 0; i < 12; ++i) shorts[i] = static_cast<int16_t>(1000 * i - 5000);
    data->SetCompactControlPoints(shorts, 12);
    KyPointer<KyBSplineBasisData> basis = new KyBSplineBasisData();
    // Four control points of three components use up all 12 values, which is the most that handle
    // 0 can reach in these arrays.
    basis->GetBasis().m_uiControlPointCount = 4;

    KyPointer<KyBSplineCompTransformInterpolator> transform = new KyBSplineCompTransformInterpolator();
    transform->SetData(data);
    transform->SetBasisData(basis);
    transform->SetTimeRange(0.5f, 1.5f);
    // The arguments are handle, then channel, whereas SetCompactScalars takes the channel first.
    // The call two lines down therefore gives handle 0 to channel 2, the scale.
    transform->SetControlHandle(0, 0);
    // The rotation gets a pose and no handle, making this a mix of curve and constant channels.
    transform->SetPoseRotate(tov::Quaternion());
    transform->SetControlHandle(0, 2);
    transform->SetCompactScalars(0, 0.0f, 4.0f);
    transform->SetCompactScalars(2, 1.0f, 0.5f);
    KyPointer<KyEvaluator> converted =
        ConvertInterpolatorToEvaluator(transform, Names("Arm", "KyTransformController", ""), true);
    auto* evaluator = KyDynamicCast<KyBSplineCompTransformEvaluator>(converted.Get());
    ASSERT_NE(evaluator, nullptr);
    // The control points and the basis are shared with the interpolator by pointer, unlike key
    // arrays, which each evaluator has for itself.
    EXPECT_EQ(evaluator->GetData(), data.Get());
    EXPECT_EQ(evaluator->GetBasisData(), basis.Get());
    EXPECT_EQ(evaluator->GetStartTime(), 0.5f);
    EXPECT_EQ(evaluator->GetEndTime(), 1.5f);
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 4);
    // 0x40 is set on the posed channel and missing on the two that have control points.
    EXPECT_EQ(evaluator->GetRawEvalChannelType(1), 5 | 0x40);
    EXPECT_EQ(evaluator->GetRawEvalChannelType(2), 3);
    // Channel 1 is left out because it is posed and has no curve to sample.
    for (uint32_t c : {0u, 2u}) {
        SCOPED_TRACE(c);
        ChannelDriver driver;
        ASSERT_TRUE(driver.Init(*evaluator, c));
        // 201 samples in steps of 1/200, from 0.5 up to and including 1.5, so both ends of the
        // time range are covered.
        for (int i = 0; i <= 200; ++i) {
            const float time = 0.5f + static_cast<float>(i) / 200.0f;
            KyQuatTransform expected;
            // The interpolator is the reference, and the values must match exactly, with no
            // tolerance: both must do the same arithmetic on the same data.
            ASSERT_TRUE(transform->Update(time, nullptr, expected));
            float got[3] = {};
            ASSERT_TRUE(driver.Evaluate(time, got));
            if (c == 0) {
                EXPECT_EQ(got[0], expected.m_kTranslate.x);
                EXPECT_EQ(got[2], expected.m_kTranslate.z);
            } else {
                EXPECT_EQ(got[0], expected.m_fScale);
            }
        }
    }

    KyPointer<KyBSplineTransformInterpolator> posed = new KyBSplineTransformInterpolator();
    posed->SetPoseTranslate({1, 2, 3});
    posed->SetPoseRotate(tov::Quaternion());
    posed->SetPoseScale(2.0f);
    // Empty names are accepted; they affect the tag, not the kind of evaluator.
    converted = ConvertInterpolatorToEvaluator(posed, KyLegacyItemNames(), true);
    EXPECT_NE(KyDynamicCast<KyConstTransformEvaluator>(converted.Get()), nullptr);
    converted = ConvertInterpolatorToEvaluator(posed, KyLegacyItemNames(), false);
    EXPECT_NE(KyDynamicCast<KyBSplineTransformEvaluator>(converted.Get()), nullptr);

    KyPointer<KyBSplinePoint3Interpolator> point = new KyBSplinePoint3Interpolator();
    point->SetData(data);
    point->SetBasisData(basis);
    point->SetControlHandle(0, 0);
    converted = ConvertInterpolatorToEvaluator(point, KyLegacyItemNames(), true);
    EXPECT_NE(KyDynamicCast<KyBSplinePoint3Evaluator>(converted.Get()), nullptr);
    // The data, basis and handle set earlier are still there, yet with a pose in place the same
    // interpolator now collapses to a constant.
    point->SetPoseValue({4, 5, 6});
    converted = ConvertInterpolatorToEvaluator(point, KyLegacyItemNames(), true);
    auto* constant = KyDynamicCast<KyConstPoint3Evaluator>(converted.Get());
    ASSERT_NE(constant, nullptr);
    KyPoint3 value;
    EXPECT_TRUE(constant->GetChannelPosedValue(0, &value));
    EXPECT_EQ(value, (KyPoint3{4, 5, 6}));
    KyPointer<KyBSplineCompFloatInterpolator> compact = new KyBSplineCompFloatInterpolator();
    compact->SetData(data);
    compact->SetBasisData(basis);
    compact->SetControlHandle(0, 0);
    // The two values are the offset and the half range, and the evaluator must return them in that
    // order.
    compact->SetCompactScalars(0, 2.0f, 3.0f);
    converted = ConvertInterpolatorToEvaluator(compact, KyLegacyItemNames(), true);
    auto* compactEvaluator = KyDynamicCast<KyBSplineCompFloatEvaluator>(converted.Get());
    ASSERT_NE(compactEvaluator, nullptr);
    float offset = 0.0f;
    float halfRange = 0.0f;
    EXPECT_TRUE(compactEvaluator->GetCompactScalars(0, offset, halfRange));
    EXPECT_EQ(offset, 2.0f);
    EXPECT_EQ(halfRange, 3.0f);
}

TEST_F(InterpolatorConversionTest, PathsAndLookAtsConvertWithTheirSettings) {
    KyPointer<KyPosData> path = new KyPosData();
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(3);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* key = static_cast<KyPoint3KeyLinear*>(keys) + i;
        // The path runs through (0, 0, 0), (1, 1, 0) and (2, 4, 0) at times 0, 0.5 and 1, so its
        // segments are of unequal length.
        key->m_time = 0.5f * static_cast<float>(i);
        key->m_value = {static_cast<float>(i), static_cast<float>(i * i), 0.0f};
    }
    path->SetKeys(keys, 3, Key::KEY_LINEAR);
    KyPointer<KyFloatData> percent = new KyFloatData();
    KyAnimationKey* percentKeys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    // Only the second key is written, reaching 1 at time 2; the first keeps what the allocating
    // function gave it.
    static_cast<KyFloatKey*>(percentKeys)[1].m_time = 2.0f;
    static_cast<KyFloatKey*>(percentKeys)[1].m_value = 1.0f;
    percent->SetKeys(percentKeys, 2, Key::KEY_LINEAR);
    KyPointer<KyPathInterpolator> interpolator = new KyPathInterpolator(path, percent);
    interpolator->SetFlags(PATH_CONSTANT_VELOCITY | PATH_FOLLOW | PATH_BANK);
    interpolator->SetPathData(path);
    interpolator->SetFollowAxis(1);
    interpolator->SetMaxBankAngle(0.25f);
    KyPointer<KyEvaluator> converted = ConvertInterpolatorToEvaluator(interpolator, Names("Arm", "", ""), true);
    auto* pathEvaluator = KyDynamicCast<KyPathEvaluator>(converted.Get());
    ASSERT_NE(pathEvaluator, nullptr);
    // The path is shared by pointer, as with the B-spline data.
    EXPECT_EQ(pathEvaluator->GetPathData(), path.Get());
    EXPECT_EQ(pathEvaluator->GetFrameParameters().m_usFollowAxis, 1);
    EXPECT_EQ(pathEvaluator->GetFrameParameters().m_fMaxBankAngle, 0.25f);
    // The length is compared with the interpolator's own and not with a fixed number, so that both
    // agree on how far along the path a percentage lies.
    EXPECT_EQ(pathEvaluator->GetTotalLength(), interpolator->GetTotalLength());
    EXPECT_EQ(pathEvaluator->GetRawEvalChannelType(1), 5);
    // The path alone is not enough: without percent data there is nothing to say where on it the
    // object is, and no evaluator is made.
    KyPointer<KyPathInterpolator> noPercent = new KyPathInterpolator(path, nullptr);
    EXPECT_EQ(ConvertInterpolatorToEvaluator(noPercent, KyLegacyItemNames(), true), nullptr);

    KyPointer<KyLookAtInterpolator> lookAt = new KyLookAtInterpolator();
    lookAt->SetLookAtName(KyFixedString("Target"));
    // A second bit is set beside the flip so that the flags are seen to be carried over whole.
    lookAt->SetFlags(LOOKAT_FLIP | (1 << 1));
    lookAt->SetTranslateInterpolator(new KyPoint3Interpolator(KyPoint3{1, 1, 1}));
    converted = ConvertInterpolatorToEvaluator(lookAt, Names("Hand", "KyTransformController", ""), true);
    auto* lookAtEvaluator = KyDynamicCast<KyLookAtEvaluator>(converted.Get());
    ASSERT_NE(lookAtEvaluator, nullptr);
    EXPECT_STREQ(lookAtEvaluator->GetLookAtObjectName().GetText(), "Target");
    // The driven object's name comes from the item's names, while the look-at name comes from the
    // interpolator.
    EXPECT_STREQ(lookAtEvaluator->GetDrivenObjectName().GetText(), "Hand");
    EXPECT_EQ(lookAtEvaluator->GetFlags(), LOOKAT_FLIP | (1 << 1));
    // Sub-interpolators are converted too, and the request to collapse reaches them: the posed
    // translation becomes a constant.
    EXPECT_NE(KyDynamicCast<KyConstPoint3Evaluator>(lookAtEvaluator->GetTranslateEvaluator()), nullptr);
    // 0x44 is the 4 seen for a translation channel above, together with the 0x40 of a posed one.
    EXPECT_EQ(lookAtEvaluator->GetRawEvalChannelType(0), 0x44);
    // A sub-interpolator that cannot convert gives no evaluator at all.
    KyPointer<KyFloatInterpolator> empty = new KyFloatInterpolator();
    // The translation would still convert, so the null result shows that one failing part is
    // enough to reject the whole.
    lookAt->SetRollInterpolator(empty);
    EXPECT_EQ(ConvertInterpolatorToEvaluator(lookAt, Names("Hand", "", ""), true), nullptr);
}

}  // namespace
}  // namespace animtest
