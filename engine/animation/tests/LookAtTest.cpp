// Look-at animation: the frame's axes, flip, the up switch straight above,
// roll about local z, the interpolator's parts and failures, the object's
// counted hold through clones and sequence cuts, the three file forms, and
// the evaluator's nested channels and their one shutdown.
#include <cmath>

#include "engine/animation/curves/KyBSplineEvaluators.h"
#include "engine/animation/curves/KyConstPoint3Evaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyLookAtEvaluator.h"
#include "engine/animation/curves/KyLookAtInterpolator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "tools/kyf/KyfBytes.h"
#include "tov/Memory/Memory.h"

namespace animtest {
namespace {

// Checks look-at animation at three levels: the bare rotation function, the interpolator that
// feeds it from scene nodes, and the evaluator that runs it over scratch-pad channels. Rotations
// are judged by where their axes point or by a quaternion dot product. Nodes are updated after
// each move, because the aim is taken from world positions. The evaluator test plays the part of
// the pad itself: it asks for each channel's needs, fills the headers over one shared block,
// updates, then shuts down channel by channel.
constexpr float kPi = 3.14159265358979f;

// A column of the matrix is the image of one local axis: column 0 is where local x points after
// the rotation. Comparing axes avoids the sign question of quaternions, where q and -q are the
// same rotation.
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
    // Brings the world transform in line with the translation just set; without it a look-at would
    // still see the old position.
    node->Update(0.0f);
    return node;
}

class LookAtTest : public AnimationTest {};

TEST_F(LookAtTest, TheFrameAimsItsAxisAndRollsAboutLocalZ) {
    const KyPoint3 origin{0, 0, 0};
    tov::Quaternion q = KyLookAtRotation(nullptr, origin, {10, 0, 0}, 0, false, 0.0f);
    // Without the flip the aimed axis points away from the target: the target lies along +x, so
    // local x becomes -x. The y axis takes the up direction, world z.
    ExpectNear(Axis(q, 0), {-1, 0, 0});
    ExpectNear(Axis(q, 1), {0, 0, 1});
    q = KyLookAtRotation(nullptr, origin, {10, 0, 0}, LOOKAT_FLIP, false, 0.0f);
    ExpectNear(Axis(q, 0), {1, 0, 0});
    // Straight above: up comes from the y axis.
    q = KyLookAtRotation(nullptr, origin, {0, 0, 4}, LOOKAT_FLIP, false, 0.0f);
    // The aim is parallel to world z here, so z cannot also serve as up; a frame built from two
    // parallel vectors would collapse.
    ExpectNear(Axis(q, 0), {0, 0, 1});
    ExpectNear(Axis(q, 1), {0, 1, 0});
    // Axis 2 aims z; axis bits 3 read as 2.
    q = KyLookAtRotation(nullptr, origin, {0, 5, 0}, LOOKAT_FLIP | (2 << 1), false, 0.0f);
    // The axis number sits above the flip bit, so axis 2 is stored as 2 << 1 = 4. The aim is now
    // read from column 2 instead of column 0.
    ExpectNear(Axis(q, 2), {0, 1, 0});
    const tov::Quaternion same =
        KyLookAtRotation(nullptr, origin, {0, 5, 0}, LOOKAT_FLIP | (3 << 1), false, 0.0f);
    ExpectNear(Axis(same, 2), {0, 1, 0});
    // A roll of π/2 turns about the local z axis: x takes the old y.
    const tov::Quaternion plain = KyLookAtRotation(nullptr, origin, {10, 0, 0}, 0, false, 0.0f);
    const tov::Quaternion rolled =
        KyLookAtRotation(nullptr, origin, {10, 0, 0}, 0, true, 0.5f * kPi);
    // The roll turns about local z even though x is the aimed axis, so z stays put while x leaves
    // the aim: from (-1, 0, 0) it goes to (0, 0, 1), the y axis of the plain frame.
    ExpectNear(Axis(rolled, 2), Axis(plain, 2));
    ExpectNear(Axis(rolled, 0), Axis(plain, 1));
    // Coinciding points: the identity.
    q = KyLookAtRotation(nullptr, {1, 1, 1}, {1.01f, 1, 1}, 0, true, 1.0f);
    // A gap of 0.01 already counts as coinciding, and the requested roll of 1.0 is dropped too. A
    // unit quaternion with w exactly 1 has no rotation left.
    EXPECT_EQ(q.w, 1.0f);
    // Under a parent the frame is local: a parent whose x axis is the
    // world's y (MakeZRotation's angle turns the other way for columns).
    KyPointer<KyNode> parent = NodeAt("Parent", {0, 0, 0});
    KyMatrix3 turn;
    turn.MakeZRotation(-0.5f * kPi);
    parent->SetRotate(turn);
    parent->Update(0.0f);
    // The target is along world y, which is the parent's own x axis. In the parent's frame the
    // direction is therefore (1, 0, 0), and the local x axis needs no turn.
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
    // With no target the failed update also clears the scale set beforehand, unlike the failing
    // roll further down, which leaves the caller's value as it was.
    EXPECT_FALSE(value.IsScaleValid());
    EXPECT_TRUE(lookAt->AlwaysUpdate());

    lookAt->SetLookAt(target);
    lookAt->SetFlags(LOOKAT_FLIP);
    // Starts from a blank value, so the validity checks below speak for this update alone.
    value = KyQuatTransform();
    ASSERT_TRUE(lookAt->Update(0.0f, driven, value));
    EXPECT_FALSE(value.IsTranslateValid()) << "without a translation interpolator";
    EXPECT_FALSE(value.IsScaleValid());
    ExpectNear(Axis(value.m_kRotate, 0), {1, 0, 0});
    // The target moves: the next update follows it.
    target->SetTranslate({0, 10, 0});
    target->Update(0.0f);
    // The time is still 0, yet the result changes with the target. This is why the interpolator
    // reports AlwaysUpdate: an unchanged time does not mean an unchanged pose.
    ASSERT_TRUE(lookAt->Update(0.0f, driven, value));
    ExpectNear(Axis(value.m_kRotate, 0), {0, 1, 0});

    // A translation and a scale; a failing roll leaves the value alone.
    lookAt->SetTranslateInterpolator(new KyPoint3Interpolator(KyPoint3{0, 0, -5}));
    lookAt->SetScaleInterpolator(new KyFloatInterpolator(2.0f));
    ASSERT_TRUE(lookAt->Update(1.0f, driven, value));
    ExpectNear(value.m_kTranslate, {0, 0, -5});
    EXPECT_EQ(value.m_fScale, 2.0f);
    // A float interpolator built without a value has nothing to give, so its update fails.
    lookAt->SetRollInterpolator(new KyFloatInterpolator());
    KyQuatTransform untouched;
    untouched.SetScale(7.0f);
    EXPECT_FALSE(lookAt->Update(2.0f, driven, untouched));
    // The scale interpolator alone would have given 2. Seeing 7 shows that no part is written to
    // the caller's value when another part fails.
    EXPECT_EQ(untouched.m_fScale, 7.0f);
}

TEST_F(LookAtTest, TheObjectIsHeldThroughClonesAndCutsBecomeNames) {
    KyPointer<KyLookAtInterpolator> lookAt = new KyLookAtInterpolator();
    KyPointer<KyInterpolator> clone;
    {
        // The node's local pointer ends with this block, so afterwards the interpolators must be
        // what keeps it alive.
        KyPointer<KyNode> target = NodeAt("Target", {10, 0, 0});
        lookAt->SetLookAt(target);
        clone = static_cast<KyInterpolator*>(lookAt->Clone());
    }
    // The template and its clone keep the object alive on their own.
    auto* copy = static_cast<KyLookAtInterpolator*>(clone.Get());
    ASSERT_NE(copy->GetLookAt(), nullptr);
    EXPECT_STREQ(copy->GetLookAt()->GetName().GetText(), "Target");
    // Drops the template, so the update below runs on the clone's own hold of the target.
    lookAt = nullptr;
    KyPointer<KyNode> driven = NodeAt("Hand", {0, 0, 0});
    KyQuatTransform value;
    ASSERT_TRUE(copy->Update(0.0f, driven, value));

    // A sequence cut turns the object into its name and resolves again.
    KyPointer<KyInterpolator> cut = copy->GetSequenceInterpolator(0.0f, 1.0f);
    auto* cutLookAt = static_cast<KyLookAtInterpolator*>(cut.Get());
    EXPECT_EQ(cutLookAt->GetLookAt(), nullptr);
    EXPECT_STREQ(cutLookAt->GetLookAtName().GetText(), "Target");
    // A different node under the same name: finding this one proves that the cut resolves by name
    // and not through the object it was cut from.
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
    // Each row picks how the name is stored, inside the record or in the file's string table, and
    // whether the record still carries the obsolete transform.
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
        // 0x0007 is the flip bit 1 plus axis 3 stored as 3 << 1 = 6. The 0xFFFFFFFF after it is an
        // empty link, so the object is known by name alone.
        record.U16(0x0007).U32(0xFFFFFFFF);
        // The inline form is a length and the characters, 6 and "Target"; the other form is index
        // 0 into the string table filled above.
        if (row.inlineName)
            record.U32(6).Raw("Target", 6);
        else
            record.U32(0);
        // Eight floats, 32 bytes, that the loader has to step over in the older forms. Left
        // unread, they would be taken for the links that follow.
        if (row.obsoleteTransform)
            for (int i = 0; i < 8; ++i) record.F32(9.0f);
        // Three links, of which only the middle one, the roll, is set: it names object 1, the
        // float interpolator written next.
        record.U32(0xFFFFFFFF).U32(1).U32(0xFFFFFFFF);
        kyf::FieldWriter roll = file.Writer();
        roll.F32(0.25f).U32(0xFFFFFFFF);
        // Each entry pairs a class index with the record's bytes. The order matters, as the roll
        // link counts objects by position in this list.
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

// The channels of one look-at evaluator over one shared block, as a pad
// lays them out.
struct LookAtPad {
    // One block serves all channels of the evaluator, while each channel has its own record and
    // header. There is room for three channels, so Init must not be asked for more.
    alignas(16) unsigned char fill[1024] = {};
    alignas(16) unsigned char records[3][64] = {};
    KyScratchPad::SegmentHeader headers[3];

    bool Init(const KyLookAtEvaluator& evaluator, KyAVObjectPalette* palette, uint32_t channels) {
        for (uint32_t c = 0; c < channels; ++c) {
            uint32_t size = 0;
            bool shared = false;
            KyScratchPad::SegmentType type = KyScratchPad::SP_FILL_DATA;
            KyBSplineBasisData* basis = nullptr;
            // The evaluator states its needs first; a refusal here ends the set-up before the
            // channel's header is filled.
            if (!evaluator.GetChannelScratchPadInfo(c, false, palette, size, shared, type, basis))
                return false;
            EXPECT_TRUE(shared);
            EXPECT_LE(size, sizeof(fill));
            headers[c].m_pkEvaluator = const_cast<KyLookAtEvaluator*>(&evaluator);
            headers[c].m_ucChannel = static_cast<uint8_t>(c);
            // Every header gets the same block, which is how a shutdown through one channel
            // becomes visible to the others.
            headers[c].m_pvFillData = fill;
            headers[c].m_pvSegmentData = records[c];
            // The flag c == 0 is true for the first channel over the block, and the loop reaches
            // that channel before the rest.
            if (!evaluator.InitChannelScratchPadData(c, &headers[c], nullptr, c == 0, palette,
                                                     KyPoseBufferHandle(8, 1)))
                return false;
        }
        return true;
    }
};

class LookAtEvaluatorTest : public AnimationTest {};

TEST_F(LookAtEvaluatorTest, NestedChannelsFillEveryUpdateAndShutDownOnce) {
    KyPointer<KyNode> target = NodeAt("Target", {10, 0, 0});
    KyPointer<KyNode> hand = NodeAt("Hand", {0, 0, 0});
    KyPointer<KyDefaultAVObjectPalette> palette = new KyDefaultAVObjectPalette();
    palette->SetAVObject("Target", target);
    palette->SetAVObject("Hand", hand);
    // Taken after the palette has the target, so a later rise comes from the pad's block and not
    // from the set-up.
    const uint32_t targetCount = target->GetRefCount();

    // A roll over four B-spline points 0, π/2, π/2, π/2 from 0 to 1 s.
    KyPointer<KyBSplineData> data = new KyBSplineData();
    // The test does not free this array after handing it to the data object. The pointer is read
    // again below, so data must outlive those reads.
    auto* points = static_cast<float*>(tov::Malloc(4 * sizeof(float)));
    points[0] = 0.0f;
    points[1] = points[2] = points[3] = 0.5f * kPi;
    data->SetControlPoints(points, 4);
    KyPointer<KyBSplineBasisData> basis = new KyBSplineBasisData();
    // The basis has to agree with the number of points handed to the data.
    basis->GetBasis().m_uiControlPointCount = 4;
    KyPointer<KyBSplineFloatEvaluator> roll = new KyBSplineFloatEvaluator(data, 0, basis);
    // A range of 0 to 1 makes the animation time equal to the basis parameter, so the check below
    // can pass the time straight to Compute.
    roll->SetTimeRange(0.0f, 1.0f);

    KyPointer<KyLookAtEvaluator> evaluator = new KyLookAtEvaluator();
    EXPECT_EQ(evaluator->GetEvalFlags(), 0x0E);
    evaluator->SetTranslateEvaluator(new KyConstPoint3Evaluator(KyPoint3{0, 0, 0}));
    evaluator->SetRollEvaluator(roll);
    evaluator->SetFlags(LOOKAT_FLIP);
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 0x44);
    EXPECT_EQ(evaluator->GetRawEvalChannelType(1), 5);
    // No evaluator was set for channel 2, so it reports 0, and the pads below are set up for two
    // channels only.
    EXPECT_EQ(evaluator->GetRawEvalChannelType(2), 0);

    LookAtPad unnamed;
    EXPECT_FALSE(unnamed.Init(*evaluator, palette, 2)) << "no names";
    evaluator->SetLookAtObjectName(KyFixedString("Target"));
    evaluator->SetDrivenObjectName(KyFixedString("Hand"));
    // A fresh pad for each attempt, so nothing left in a block by a failed set-up reaches the next
    // one.
    LookAtPad missing;
    KyPointer<KyDefaultAVObjectPalette> empty = new KyDefaultAVObjectPalette();
    EXPECT_FALSE(missing.Init(*evaluator, empty, 2)) << "objects not in the palette";

    {
        LookAtPad pad;
        ASSERT_TRUE(pad.Init(*evaluator, palette, 2));
        // A constant position holds at any later time, so its window has no end to run into.
        EXPECT_EQ(pad.headers[0].m_fWindowEnd, FLT_MAX) << "posed position keeps its window";
        for (float time : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE(time);
            tov::Quaternion q;
            // The rotation is asked for before the position, so it cannot lean on channel 0 having
            // been updated at this time.
            ASSERT_TRUE(evaluator->UpdateChannel(time, 1, &pad.headers[1], &q));
            // The roll curve at the time, by the basis itself.
            KyBSplineBasis check = basis->GetBasis();
            int32_t min = 0;
            int32_t max = 0;
            check.Compute(time, min, max);
            // Four points need just four weights, so weight i goes with point i and no offset is
            // added. The weights sum to 1 and the last three points are equal, so r is (1 - w0) ·
            // π/2; a first weight of 0.25 would give 3π/8.
            const float r = check.m_afValues[0] * points[0] + check.m_afValues[1] * points[1] +
                            check.m_afValues[2] * points[2] + check.m_afValues[3] * points[3];
            const tov::Quaternion expected = KyLookAtRotation(
                nullptr, {0, 0, 0}, target->GetWorldTransform().translate, LOOKAT_FLIP, true, r);
            // The absolute value accepts q and -q alike, as both are the same rotation.
            EXPECT_NEAR(std::fabs(q.Dot(expected)), 1.0f, 1e-5f);
            KyPoint3 position;
            ASSERT_TRUE(evaluator->UpdateChannel(time, 0, &pad.headers[0], &position));
            EXPECT_EQ(position, (KyPoint3{0, 0, 0}));
            // The target moves between updates.
            target->SetTranslate({10.0f - 5.0f * time, 3.0f * time, 0.0f});
            target->Update(0.0f);
        }
        EXPECT_GT(target->GetRefCount(), targetCount) << "the block holds the objects";
        evaluator->ShutdownChannelScratchPadData(0, &pad.headers[0]);
        // One channel's shutdown releases the whole block's hold, although channel 1 has not been
        // shut down yet.
        EXPECT_EQ(target->GetRefCount(), targetCount);
        auto* block = reinterpret_cast<KyLookAtFillData*>(pad.fill);
        EXPECT_NE(block->m_usFlags & KyLookAtFillData::kShutDown, 0);
        // The other channel's call finds the block shut down.
        evaluator->ShutdownChannelScratchPadData(1, &pad.headers[1]);
        // A second release would push the count below its starting value, so the equal count shows
        // that the flag stopped it.
        EXPECT_EQ(target->GetRefCount(), targetCount);
        tov::Quaternion after;
        // A block that has been shut down no longer holds its objects, so an update through it has
        // to fail.
        EXPECT_FALSE(evaluator->UpdateChannel(2.0f, 1, &pad.headers[1], &after));
    }

    ASSERT_TRUE(LoadBytes(SaveToBytes({evaluator.Get()}))) << m_stream->GetLastErrorMessage();
    EXPECT_TRUE(evaluator->IsEqual(Top(0)));
    KyPointer<KyObject> clone = evaluator->Clone();
    EXPECT_TRUE(evaluator->IsEqual(clone));
    // The clone has its own roll evaluator, equal in content but a separate object, so changing
    // one does not reach the other.
    EXPECT_NE(static_cast<KyLookAtEvaluator*>(clone.Get())->GetRollEvaluator(), roll.Get());
}

}  // namespace
}  // namespace animtest
