// Look-at animation: the frame's axes, flip, the up switch straight above,
// roll about local z, the interpolator's parts and failures, the object's
// counted hold through clones and sequence cuts, and the three file forms.
#include <cmath>

#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyLookAtInterpolator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "tools/kyf/KyfBytes.h"

namespace animtest {
namespace {

constexpr float kPi = 3.14159265358979f;

KyPoint3 Axis(const tov::Quaternion& q, int column) {
    const KyMatrix3 m = KyRotationFromQuaternion(q);
    return {m.m[0][column], m.m[1][column], m.m[2][column]};
}

void ExpectNear(const KyPoint3& a, const KyPoint3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

KyPointer<KyNode> NodeAt(const char* name, const KyPoint3& at) {
    KyPointer<KyNode> node = new KyNode();
    node->SetName(KyFixedString(name));
    node->SetTranslate(at);
    node->Update(0.0f);
    return node;
}

class LookAtTest : public AnimationTest {};

TEST_F(LookAtTest, TheFrameAimsItsAxisAndRollsAboutLocalZ) {
    const KyPoint3 origin{0, 0, 0};
    tov::Quaternion q = KyLookAtRotation(nullptr, origin, {10, 0, 0}, 0, false, 0.0f);
    ExpectNear(Axis(q, 0), {-1, 0, 0});
    ExpectNear(Axis(q, 1), {0, 0, 1});
    q = KyLookAtRotation(nullptr, origin, {10, 0, 0}, LOOKAT_FLIP, false, 0.0f);
    ExpectNear(Axis(q, 0), {1, 0, 0});
    // Straight above: up comes from the y axis.
    q = KyLookAtRotation(nullptr, origin, {0, 0, 4}, LOOKAT_FLIP, false, 0.0f);
    ExpectNear(Axis(q, 0), {0, 0, 1});
    ExpectNear(Axis(q, 1), {0, 1, 0});
    // Axis 2 aims z; axis bits 3 read as 2.
    q = KyLookAtRotation(nullptr, origin, {0, 5, 0}, LOOKAT_FLIP | (2 << 1), false, 0.0f);
    ExpectNear(Axis(q, 2), {0, 1, 0});
    const tov::Quaternion same =
        KyLookAtRotation(nullptr, origin, {0, 5, 0}, LOOKAT_FLIP | (3 << 1), false, 0.0f);
    ExpectNear(Axis(same, 2), {0, 1, 0});
    // A roll of π/2 turns about the local z axis: x takes the old y.
    const tov::Quaternion plain = KyLookAtRotation(nullptr, origin, {10, 0, 0}, 0, false, 0.0f);
    const tov::Quaternion rolled = KyLookAtRotation(nullptr, origin, {10, 0, 0}, 0, true, 0.5f * kPi);
    ExpectNear(Axis(rolled, 2), Axis(plain, 2));
    ExpectNear(Axis(rolled, 0), Axis(plain, 1));
    // Coinciding points: the identity.
    q = KyLookAtRotation(nullptr, {1, 1, 1}, {1.01f, 1, 1}, 0, true, 1.0f);
    EXPECT_EQ(q.w, 1.0f);
    // Under a parent the frame is local: a parent whose x axis is the
    // world's y (MakeZRotation's angle turns the other way for columns).
    KyPointer<KyNode> parent = NodeAt("Parent", {0, 0, 0});
    KyMatrix3 turn;
    turn.MakeZRotation(-0.5f * kPi);
    parent->SetRotate(turn);
    parent->Update(0.0f);
    q = KyLookAtRotation(parent, origin, {0, 10, 0}, LOOKAT_FLIP, false, 0.0f);
    ExpectNear(Axis(q, 0), {1, 0, 0});
}

TEST_F(LookAtTest, TheInterpolatorTurnsItsTargetAndAnimatesOnlyWhatItHas) {
    KyPointer<KyNode> target = NodeAt("Target", {10, 0, 0});
    KyPointer<KyNode> driven = NodeAt("Hand", {0, 0, 0});
    KyPointer<KyLookAtInterpolator> lookAt = new KyLookAtInterpolator();
    KyQuatTransform value;
    value.SetScale(3.0f);
    EXPECT_FALSE(lookAt->Update(0.0f, driven, value)) << "not resolved";
    EXPECT_FALSE(value.IsScaleValid());
    EXPECT_TRUE(lookAt->AlwaysUpdate());

    lookAt->SetLookAt(target);
    lookAt->SetFlags(LOOKAT_FLIP);
    value = KyQuatTransform();
    ASSERT_TRUE(lookAt->Update(0.0f, driven, value));
    EXPECT_FALSE(value.IsTranslateValid()) << "without a translation interpolator";
    EXPECT_FALSE(value.IsScaleValid());
    ExpectNear(Axis(value.m_kRotate, 0), {1, 0, 0});
    // The target moves: the next update follows it.
    target->SetTranslate({0, 10, 0});
    target->Update(0.0f);
    ASSERT_TRUE(lookAt->Update(0.0f, driven, value));
    ExpectNear(Axis(value.m_kRotate, 0), {0, 1, 0});

    // A translation and a scale; a failing roll leaves the value alone.
    lookAt->SetTranslateInterpolator(new KyPoint3Interpolator(KyPoint3{0, 0, -5}));
    lookAt->SetScaleInterpolator(new KyFloatInterpolator(2.0f));
    ASSERT_TRUE(lookAt->Update(1.0f, driven, value));
    ExpectNear(value.m_kTranslate, {0, 0, -5});
    EXPECT_EQ(value.m_fScale, 2.0f);
    lookAt->SetRollInterpolator(new KyFloatInterpolator());
    KyQuatTransform untouched;
    untouched.SetScale(7.0f);
    EXPECT_FALSE(lookAt->Update(2.0f, driven, untouched));
    EXPECT_EQ(untouched.m_fScale, 7.0f);
}

TEST_F(LookAtTest, TheObjectIsHeldThroughClonesAndCutsBecomeNames) {
    KyPointer<KyLookAtInterpolator> lookAt = new KyLookAtInterpolator();
    KyPointer<KyInterpolator> clone;
    {
        KyPointer<KyNode> target = NodeAt("Target", {10, 0, 0});
        lookAt->SetLookAt(target);
        clone = static_cast<KyInterpolator*>(lookAt->Clone());
    }
    // The template and its clone keep the object alive on their own.
    auto* copy = static_cast<KyLookAtInterpolator*>(clone.Get());
    ASSERT_NE(copy->GetLookAt(), nullptr);
    EXPECT_STREQ(copy->GetLookAt()->GetName().GetText(), "Target");
    lookAt = nullptr;
    KyPointer<KyNode> driven = NodeAt("Hand", {0, 0, 0});
    KyQuatTransform value;
    ASSERT_TRUE(copy->Update(0.0f, driven, value));

    // A sequence cut turns the object into its name and resolves again.
    KyPointer<KyInterpolator> cut = copy->GetSequenceInterpolator(0.0f, 1.0f);
    auto* cutLookAt = static_cast<KyLookAtInterpolator*>(cut.Get());
    EXPECT_EQ(cutLookAt->GetLookAt(), nullptr);
    EXPECT_STREQ(cutLookAt->GetLookAtName().GetText(), "Target");
    KyPointer<KyNode> other = NodeAt("Target", {0, 3, 0});
    KyPointer<KyDefaultAVObjectPalette> palette = new KyDefaultAVObjectPalette();
    palette->SetAVObject("Target", other);
    EXPECT_TRUE(cutLookAt->ResolveLookAtObject(palette));
    EXPECT_EQ(cutLookAt->GetLookAt(), other.Get());
    KyPointer<KyDefaultAVObjectPalette> empty = new KyDefaultAVObjectPalette();
    KyPointer<KyLookAtInterpolator> unnamed = new KyLookAtInterpolator();
    unnamed->SetLookAtName(KyFixedString("Nobody"));
    EXPECT_FALSE(unnamed->ResolveLookAtObject(empty));
}

TEST_F(LookAtTest, EachFileVersionReadsItsForm) {
    struct Row {
        const char* what;
        uint32_t version;
        bool inlineName;
        bool obsoleteTransform;
    };
    const Row rows[] = {
        {"20.0.0.5", 0x14000005, true, true},
        {"20.3.0.0", 0x14030000, false, true},
        {"20.4.0.13", 0x1404000D, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kyf::FileBytes file;
        file.version = row.version;
        file.line = std::string("Kestrion File Format, Version ") + row.what;
        file.classes = {"KyLookAtInterpolator", "KyFloatInterpolator"};
        if (!row.inlineName) file.strings = {"Target"};
        kyf::FieldWriter record = file.Writer();
        record.U16(0x0007).U32(0xFFFFFFFF);
        if (row.inlineName) record.U32(6).Raw("Target", 6);
        else record.U32(0);
        if (row.obsoleteTransform)
            for (int i = 0; i < 8; ++i) record.F32(9.0f);
        record.U32(0xFFFFFFFF).U32(1).U32(0xFFFFFFFF);
        kyf::FieldWriter roll = file.Writer();
        roll.F32(0.25f).U32(0xFFFFFFFF);
        file.objects = {{0, record.Get()}, {1, roll.Get()}};
        file.topObjects = {0};
        ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
        auto* lookAt = KyDynamicCast<KyLookAtInterpolator>(Top(0));
        ASSERT_NE(lookAt, nullptr);
        EXPECT_STREQ(lookAt->GetLookAtName().GetText(), "Target");
        EXPECT_EQ(lookAt->GetFlags(), LOOKAT_FLIP | (2 << 1)) << "axis bits 3 read as 2";
        auto* rollInterpolator = KyDynamicCast<KyFloatInterpolator>(lookAt->GetRollInterpolator());
        ASSERT_NE(rollInterpolator, nullptr);
        EXPECT_EQ(rollInterpolator->GetPoseValue(), 0.25f);
    }
    // The newest form round-trips.
    KyPointer<KyLookAtInterpolator> lookAt = new KyLookAtInterpolator();
    lookAt->SetLookAtName(KyFixedString("Target"));
    lookAt->SetFlags(2 << 1);
    lookAt->SetScaleInterpolator(new KyFloatInterpolator(1.5f));
    ASSERT_TRUE(LoadBytes(SaveToBytes({lookAt.Get()}))) << m_stream->GetLastErrorMessage();
    EXPECT_TRUE(lookAt->IsEqual(Top(0)));
    EXPECT_STREQ(static_cast<KyLookAtInterpolator*>(Top(0))->GetLookAtName().GetText(), "Target");
}

}  // namespace
}  // namespace animtest
