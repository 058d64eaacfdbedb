// Interpolator controllers: time ranges, manager control, what the
// transform, property and light controllers write into their targets, and
// what they refuse.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/animation/controllers/KyPropertyControllers.h"
#include "engine/animation/controllers/KyTransformController.h"
#include "engine/animation/curves/KyConstBoolEvaluator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyNode.h"

namespace animtest {
namespace {

using Key = KyAnimationKey;

// Linear keys (time, value) from 1 to 3 seconds: 0 → 10.
KyFloatInterpolator* FloatRamp() {
    // The keys are an untyped array whose element size depends on content and key type, so
    // elements are reached by stride through GetKeyAt and not by indexing the base pointer.
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    const uint8_t stride = Key::GetKeySize(Key::CONTENT_FLOAT, Key::KEY_LINEAR);
    auto* first = static_cast<KyFloatKey*>(Key::GetKeyAt(keys, 0, stride));
    auto* last = static_cast<KyFloatKey*>(Key::GetKeyAt(keys, 1, stride));
    first->m_time = 1.0f;
    first->m_value = 0.0f;
    last->m_time = 3.0f;
    last->m_value = 10.0f;
    auto* interpolator = new KyFloatInterpolator();
    // The interpolator now refers to the array, which is not released here. Its range is that of
    // the keys, 1 to 3, and the value at 2 is 5.
    interpolator->SetKeys(keys, 2, Key::KEY_LINEAR);
    return interpolator;
}

class ControllerTest : public AnimationTest {};

TEST_F(ControllerTest, TimeRangesComeFromTheInterpolatorUnlessManagerControlled) {
    KyPointer<KyMaterialProperty> material = new KyMaterialProperty();
    KyPointer<KyAlphaController> controller = new KyAlphaController();
    controller->SetTarget(material);
    controller->SetKeyRange(5.0f, 6.0f);
    // Without an interpolator there is no range to take, so the reset returns false and replaces
    // the 5 to 6 set above with 0 to 0.
    EXPECT_FALSE(controller->ResetTimeExtrema());
    EXPECT_EQ(controller->GetBeginKeyTime(), 0.0f);
    EXPECT_EQ(controller->GetEndKeyTime(), 0.0f);
    controller->SetInterpolator(FloatRamp());
    controller->ResetTimeExtrema();
    EXPECT_EQ(controller->GetBeginKeyTime(), 1.0f);
    EXPECT_EQ(controller->GetEndKeyTime(), 3.0f);
    controller->SetManagerControlled(true);
    controller->SetKeyRange(7.0f, 8.0f);
    // Under manager control the range belongs to the manager. The reset reports true and keeps 7
    // to 8, even though the interpolator still spans 1 to 3.
    EXPECT_TRUE(controller->ResetTimeExtrema());
    EXPECT_EQ(controller->GetBeginKeyTime(), 7.0f);
    // Its own updates leave the target alone.
    controller->Update(2.0f);
    EXPECT_EQ(material->GetAlpha(), 1.0f);
    controller->SetManagerControlled(false);
    // The range of 7 to 8 is still in place after control is given back; the reset takes 1 to 3
    // from the interpolator again before the next update.
    controller->ResetTimeExtrema();
    controller->Update(2.0f);
    // Halfway along the ramp the value is 5, and it is written as it is: alpha is not limited to 1
    // here.
    EXPECT_FLOAT_EQ(material->GetAlpha(), 5.0f);
}

TEST_F(ControllerTest, AnInterpolatorOfTheWrongKindIsNotKept) {
    KyPointer<KyAlphaController> controller = new KyAlphaController();
    KyPointer<KyInterpolator> wrong = new KyBoolInterpolator(true);
    controller->SetInterpolator(wrong);
    // An alpha controller needs floats. The bool interpolator is dropped, leaving null instead of
    // an interpolator that could not supply a value.
    EXPECT_EQ(controller->GetInterpolator(), nullptr);
    KyPointer<KyInterpolator> right = new KyFloatInterpolator(0.5f);
    controller->SetInterpolator(right);
    const uint32_t references = right->GetRefCount();
    controller->SetInterpolator(right);
    // Setting the interpolator already held must not add a reference, or the object would outlive
    // its owners.
    EXPECT_EQ(right->GetRefCount(), references);
}

TEST_F(ControllerTest, TransformPartsAreWrittenOnlyWhereValid) {
    KyPointer<KyNode> node = new KyNode();
    node->SetTranslate({1, 2, 3});
    node->SetScale(2.0f);
    KyPointer<KyTransformController> controller = new KyTransformController();
    controller->SetTarget(node);
    KyQuatTransform rotationOnly;
    rotationOnly.SetRotate({0.0f, 0.0f, 0.0f, 1.0f});  // half a turn about z
    // Translation and scale were not set in this transform, so they count as invalid and the node
    // keeps its own (1, 2, 3) and 2. Writing them regardless would overwrite the node with
    // placeholder values.
    controller->SetInterpolator(new KyTransformInterpolator(rotationOnly));
    controller->ResetTimeExtrema();
    controller->Update(0.5f);
    EXPECT_EQ(node->GetTranslate(), (KyPoint3{1, 2, 3}));
    EXPECT_EQ(node->GetScale(), 2.0f);
    const KyMatrix3& rotate = node->GetRotate();
    // The cosine of half a turn is -1, which appears in both diagonal entries of the plane being
    // turned.
    EXPECT_NEAR(rotate.m[0][0], -1.0f, 1e-6f);
    EXPECT_NEAR(rotate.m[1][1], -1.0f, 1e-6f);

    KyQuatTransform negativeScale;
    negativeScale.SetScale(-2.0f);
    controller->SetInterpolator(new KyTransformInterpolator(negativeScale));
    controller->ResetTimeExtrema();
    controller->ForceNextUpdate();
    controller->Update(1.0f);
    // A negative scale is raised to 0 and then written. It is not ignored as an invalid part would
    // be, since the node's former scale of 2 is gone.
    EXPECT_EQ(node->GetScale(), 0.0f);
}

TEST_F(ControllerTest, APoseInterpolatorOfTheIdentityAnswersTheIdentity) {
    KyPointer<KyNode> node = new KyNode();
    KyPointer<KyTransformController> controller = new KyTransformController();
    controller->SetTarget(node);
    // The node is fresh, so the pose taken from it is the identity.
    KyPointer<KyInterpolator> pose = controller->CreatePoseInterpolator(0);
    ASSERT_TRUE(pose);
    KyQuatTransform value;
    // The time of 12 is arbitrary: a pose is one constant value, not a curve with a range.
    ASSERT_TRUE(pose->Update(12.0f, node, value));
    EXPECT_EQ(value.m_kTranslate, (KyPoint3{0, 0, 0}));
    EXPECT_EQ(value.m_kRotate.w, 1.0f);
    EXPECT_EQ(value.m_fScale, 1.0f);
    // Nothing happens to a float interpolator or to none.
    KyPointer<KyFloatInterpolator> other = new KyFloatInterpolator(3.0f);
    controller->SynchronizePoseInterpolator(other, 0);
    controller->SynchronizePoseInterpolator(nullptr, 0);
    EXPECT_EQ(other->GetPoseValue(), 3.0f);
}

TEST_F(ControllerTest, FlipValuesChooseTexturesByTruncation) {
    KyPointer<KyTexturingProperty> property = new KyTexturingProperty();
    KyPointer<KyFlipController> controller = new KyFlipController();
    controller->SetTarget(property);
    KyPointer<KyTexture> textures[4];
    for (uint32_t i = 0; i < 4; ++i) {
        textures[i] = new KySourceTexture();
        controller->SetTextureAt(i, textures[i]);
    }
    // The flip changes the texture of an existing map, so the base map is made first.
    property->SetBaseTexture(textures[0]);
    struct Row {
        float value;
        uint32_t index;
    };
    // A value is truncated after a small upward allowance, so 2.995 counts as 3 while 2.98 stays
    // at 2. Values past the end, such as 9, stop at the last of the four textures. -0.5 truncates
    // to 0, but -1.5 lands on the last texture and not on the first. The row for 1 must remain
    // last, because the NaN case below relies on the index it leaves.
    const Row rows[] = {{2.995f, 3}, {2.98f, 2}, {9.0f, 3}, {-0.5f, 0}, {-1.5f, 3}, {1.0f, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        controller->UpdateValue(0.0f, row.value, 0);
        EXPECT_EQ(controller->GetCurrentIndex(), row.index);
        EXPECT_EQ(property->GetBaseMap()->GetTexture(), textures[row.index].Get());
    }
    controller->UpdateValue(0.0f, std::nanf(""), 0);
    // NaN has no index, so the controller keeps the 1 chosen by the last row.
    EXPECT_EQ(controller->GetCurrentIndex(), 1u);
    EXPECT_STREQ(controller->GetCtlrID(), "0");
}

TEST_F(ControllerTest, FlipMapsPastTheMapsChangeNothingAndShaderMapsAreReached) {
    KyPointer<KyTexturingProperty> property = new KyTexturingProperty();
    KyPointer<KyTexture> first = new KySourceTexture();
    KyPointer<KyTexture> second = new KySourceTexture();
    for (uint32_t i = 0; i < 3; ++i)
        property->SetShaderMap(i, new KyTexturingProperty::ShaderMap(first, 0, KyTexturingProperty::ClampMode(0),
                                                                     KyTexturingProperty::FilterMode(0), i));
    property->SetBaseTexture(first);
    KyPointer<KyFlipController> controller = new KyFlipController();
    controller->SetTarget(property);
    controller->SetTextureAt(0, second);
    // Shader maps share the number range with the ordinary maps and are counted from 1024, so 1026
    // means shader map 2.
    controller->SetAffectedMap(1026);
    controller->UpdateValue(0.0f, 0.0f, 0);
    EXPECT_EQ(property->GetShaderMap(2)->GetTexture(), second.Get());
    EXPECT_EQ(property->GetShaderMap(1)->GetTexture(), first.Get());
    // 40 is past the ordinary maps, and 2000 is shader map 976 where the property has three. Both
    // must leave the textures alone rather than reach beyond the arrays.
    for (uint32_t map : {40u, 2000u}) {
        SCOPED_TRACE(map);
        controller->SetAffectedMap(map);
        controller->UpdateValue(0.0f, 0.0f, 0);
        EXPECT_EQ(property->GetBaseMap()->GetTexture(), first.Get());
        // Shader map 2 is left out because the update above has already given it the second
        // texture.
        for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(property->GetShaderMap(i)->GetTexture(), first.Get());
    }
}

TEST_F(ControllerTest, LightColourIsClampedAndBlacksOutTheOthers) {
    KyPointer<KyPointLight> light = new KyPointLight();
    KyPointer<KyLightColorController> controller = new KyLightColorController();
    controller->SetTarget(light);
    controller->SetAmbient(true);
    const uint32_t revision = light->GetRevision();
    controller->UpdateValue(0.0f, KyPoint3{0.2f, 1.5f, -0.1f}, 0);
    // Each channel is limited to the range 0 to 1 on its own: 1.5 becomes 1, -0.1 becomes 0, and
    // 0.2 passes through.
    EXPECT_EQ(light->GetAmbientColor(), (KyColor{0.2f, 1.0f, 0.0f}));
    EXPECT_EQ(light->GetDiffuseColor(), (KyColor{0, 0, 0}));
    EXPECT_EQ(light->GetSpecularColor(), (KyColor{0, 0, 0}));
    // All three colours are set in one update, the driven one and the two blacked out, and each
    // raises the revision by one.
    EXPECT_EQ(light->GetRevision(), revision + 3);
    EXPECT_STREQ(controller->GetCtlrID(), "Ambient");
}

TEST_F(ControllerTest, ADimmerOnAnotherKindOfObjectWritesNothing) {
    KyPointer<KyNode> node = new KyNode();
    KyPointer<KyLightDimmerController> controller = new KyLightDimmerController();
    controller->SetTarget(node);
    EXPECT_FALSE(controller->CheckTargetType(node));
    // The update reports true even though a node has no dimmer to write. Callers cannot tell from
    // this result that the target is of the wrong kind; CheckTargetType is what answers that.
    EXPECT_TRUE(controller->UpdateValue(0.0f, 0.25f, 0));
    KyPointer<KyPointLight> light = new KyPointLight();
    controller->SetTarget(light);
    controller->UpdateValue(0.0f, 0.25f, 0);
    EXPECT_EQ(light->GetDimmer(), 0.25f);
}

TEST_F(ControllerTest, MaterialSelectorsPastEmissiveReadBlackAndWriteNothing) {
    KyPointer<KyMaterialProperty> material = new KyMaterialProperty();
    KyPointer<KyMaterialColorController> controller = new KyMaterialColorController();
    controller->SetTarget(material);
    controller->SetType(5);
    // Starts at a value that is not black, so that reading black shows the controller really wrote
    // the result.
    KyPoint3 value{9, 9, 9};
    ASSERT_TRUE(controller->GetTargetValue(value));
    EXPECT_EQ(value, (KyPoint3{0, 0, 0}));
    const uint32_t revision = material->GetRevisionID();
    controller->UpdateValue(0.0f, KyPoint3{1, 0, 0}, 0);
    // An unchanged revision shows that no colour was set at all, not merely that the same colour
    // was set again.
    EXPECT_EQ(material->GetRevisionID(), revision);
    EXPECT_EQ(controller->GetCtlrID(), nullptr);
    controller->SetType(1);
    controller->UpdateValue(0.0f, KyPoint3{2, 0.5f, -1}, 0);
    // Type 1 drives the diffuse colour, with each channel limited to 0 to 1: 2 becomes 1 and -1
    // becomes 0.
    EXPECT_EQ(material->GetDiffuseColor(), (KyColor{1, 0.5f, 0}));
    EXPECT_STREQ(controller->GetCtlrID(), "DIFF");
}

TEST_F(ControllerTest, VisibilityIsTheAppCulledFlagAndPosesHoldOneOrZero) {
    KyPointer<KyNode> node = new KyNode();
    KyPointer<KyVisController> controller = new KyVisController();
    controller->SetTarget(node);
    controller->UpdateValue(0.0f, false, 0);
    // The flag is the inverse of the animated value: invisible means culled. Reading the target
    // turns it round again.
    EXPECT_TRUE(node->GetAppCulled());
    bool visible = true;
    ASSERT_TRUE(controller->GetTargetValue(visible));
    EXPECT_FALSE(visible);
    KyPointer<KyEvaluator> pose = controller->CreatePoseEvaluator(0);
    // Pose evaluators deal in floats, so a hidden node has to come out as 0. The initial 5 makes
    // sure the value was written.
    float posed = 5.0f;
    ASSERT_TRUE(pose->GetChannelPosedValue(0, &posed));
    EXPECT_EQ(posed, 0.0f);
    controller->UpdateValue(0.0f, true, 0);
    EXPECT_FALSE(node->GetAppCulled());
}

TEST_F(ControllerTest, TheFirstTextureTransformUpdateMakesADefaultTransform) {
    KyPointer<KyTexturingProperty> property = new KyTexturingProperty();
    property->SetBaseTexture(new KySourceTexture());
    KyPointer<KyTextureTransformController> controller = new KyTextureTransformController(
        property, property->GetBaseMap(), KyTextureTransformController::kTranslateV);
    EXPECT_EQ(controller->GetMapIndex(), 0u);
    EXPECT_FALSE(controller->GetShaderMap());
    float value = 3.0f;
    ASSERT_TRUE(controller->GetTargetValue(value));
    // The map has no transform yet, and reading answers the default translation of 0 without
    // needing one.
    EXPECT_EQ(value, 0.0f);
    controller->UpdateValue(0.0f, 0.25f, 0);
    const KyTextureTransform* transform = property->GetBaseMap()->GetTextureTransform();
    // The update had to create the transform to have somewhere to write. Its other members start
    // at values that leave the texture as it was: no shift in U, scale 1, and a centre at the
    // middle, 0.5.
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetTranslate()[0], 0.0f);
    EXPECT_EQ(transform->GetTranslate()[1], 0.25f);
    EXPECT_EQ(transform->GetScale()[0], 1.0f);
    EXPECT_EQ(transform->GetScale()[1], 1.0f);
    EXPECT_EQ(transform->GetCenter()[0], 0.5f);
    EXPECT_EQ(transform->GetCenter()[1], 0.5f);
    // Writing a member marks the matrix as out of date instead of rebuilding it at once.
    EXPECT_TRUE(transform->IsMatrixDirty());
    // The ID ends with the name of the driven member, so controllers for different members of one
    // map do not share an ID.
    EXPECT_STREQ(controller->GetCtlrID(), "0-0-TT_TRANSLATE_V");
    // A map past the property's maps changes nothing.
    controller->SetMap(false, 6);
    // Updating a missing map still reports true, while reading from it reports false. The read
    // result is therefore the one that tells whether the map exists.
    EXPECT_TRUE(controller->UpdateValue(0.0f, 1.0f, 0));
    EXPECT_FALSE(controller->GetTargetValue(value));
}

TEST_F(ControllerTest, ControllersKeepTheirFieldsThroughAFile) {
    KyPointer<KyNode> node = new KyNode();
    KyPointer<KyMaterialProperty> material = new KyMaterialProperty();
    node->AttachProperty(material);
    KyPointer<KyMaterialColorController> colour = new KyMaterialColorController();
    colour->SetType(2);
    colour->SetInterpolator(new KyPoint3Interpolator(KyPoint3{0.1f, 0.2f, 0.3f}));
    colour->SetTarget(material);
    KyPointer<KyTransformController> transform = new KyTransformController();
    // The quaternion is written w first, so {1, 0, 0, 0} is no rotation and the translation is
    // what the load can be recognised by.
    transform->SetInterpolator(new KyTransformInterpolator(KyQuatTransform({1, 2, 3}, {1, 0, 0, 0}, 1)));
    transform->SetTarget(node);
    transform->ResetTimeExtrema();
    // Just the node is passed as a root. The controllers and the material come along because they
    // hang from it.
    ASSERT_TRUE(LoadBytes(SaveToBytes({node})));
    auto* loaded = KyDynamicCast<KyNode>(Top(0));
    ASSERT_NE(loaded, nullptr);
    auto* loadedTransform = KyDynamicCast<KyTransformController>(loaded->GetController(&KyTransformController::ms_RTTI));
    ASSERT_NE(loadedTransform, nullptr);
    EXPECT_TRUE(loadedTransform->IsEqual(transform));
    // Equal fields alone would not show that the loaded controller still knows its target. Moving
    // the loaded node proves that the link came back too.
    loadedTransform->Update(0.0f);
    EXPECT_EQ(loaded->GetTranslate(), (KyPoint3{1, 2, 3}));
}

}  // namespace
}  // namespace animtest

namespace animtest {
namespace {

// Every class of the blends and controllers loads by its name, clones
// into an equal object, lists its lines and survives a file of its own.
TEST_F(ControllerTest, EveryNewClassCreatesClonesListsAndStreams) {
    // These strings are the names the stream loader looks up, so a class must be registered under
    // exactly this spelling. A failed ASSERT ends the test, and the names after it are not tried.
    const char* const names[] = {
        "KyBlendBoolInterpolator", "KyBlendColorInterpolator", "KyBlendFloatInterpolator",
        "KyBlendPoint3Interpolator", "KyBlendQuaternionInterpolator", "KyBlendTransformInterpolator",
        "KyTransformController", "KyAlphaController", "KyMaterialColorController", "KyLightDimmerController",
        "KyLightColorController", "KyVisController", "KyFlipController", "KyTextureTransformController",
        "KyFloatExtraDataController", "KyFloatsExtraDataController", "KyFloatsExtraDataPoint3Controller",
        "KyColorExtraDataController", "KyMorphWeightsController", "KySkinningLODController",
        "KyMultiTargetTransformController", "KyBoneLODController", "KyKeyframeController"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        KyObjectCreateFunction create = KyStream::GetLoader(name);
        // The loader is a plain function pointer and would be null for an unregistered name, so it
        // is tested before the call.
        ASSERT_NE(create, nullptr);
        KyPointer<KyObject> object = create(nullptr, 0);
        ASSERT_TRUE(object);
        KyPointer<KyObject> clone = object->Clone();
        ASSERT_TRUE(clone);
        EXPECT_TRUE(object->IsEqual(clone));
        KyDebugStringArray strings;
        object->GetDebugStrings(strings);
        EXPECT_GE(strings.GetSize(), 1u);
        // The object is written as created, without target or interpolator, so its class must cope
        // with empty links when saving and loading.
        ASSERT_TRUE(LoadBytes(SaveToBytes({object})));
        ASSERT_NE(Top(0), nullptr);
        EXPECT_TRUE(Top(0)->IsEqual(object));
    }
}

}  // namespace
}  // namespace animtest

#include "engine/animation/curves/KyConstFloatEvaluator.h"

namespace animtest {
namespace {

TEST_F(ControllerTest, AFlipTakesAReferencedEvaluatorsPosedValue) {
    KyPointer<KyTexturingProperty> property = new KyTexturingProperty();
    KyPointer<KyTexture> textures[3] = {new KySourceTexture(), new KySourceTexture(), new KySourceTexture()};
    property->SetBaseTexture(textures[0]);
    KyPointer<KyFlipController> controller = new KyFlipController();
    controller->SetTarget(property);
    for (uint32_t i = 0; i < 3; ++i) controller->SetTextureAt(i, textures[i]);
    KyPointer<KyEvaluator> posed = new KyConstFloatEvaluator(1.995f);
    // This form of UpdateValue takes the value from the evaluator's posed channel. The rounding is
    // the same as for a direct value: 1.995 counts as 2.
    EXPECT_TRUE(controller->UpdateValue(0.5f, nullptr, posed, nullptr, 0));
    EXPECT_EQ(controller->GetCurrentIndex(), 2u);
    EXPECT_EQ(property->GetBaseMap()->GetTexture(), textures[2].Get());
    // No value (no posed channel, no record): nothing changes.
    controller->UpdateValue(0.5f, 0.0f, 0);
    KyPointer<KyEvaluator> empty = new KyConstFloatEvaluator();
    // An evaluator built without a value has nothing posed. The call still reports true, and both
    // index and texture stay as they were.
    EXPECT_TRUE(controller->UpdateValue(0.5f, nullptr, empty, nullptr, 0));
    EXPECT_EQ(controller->GetCurrentIndex(), 0u);
    EXPECT_EQ(property->GetBaseMap()->GetTexture(), textures[0].Get());
}

}  // namespace
}  // namespace animtest
