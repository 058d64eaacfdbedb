// The background camera's framing of a chosen target: FocusTarget's fields
// and their defaults, the eased move and the follow, a locator that appears
// later, the fallback placement, and the cases that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "CameraTestWorld.h"
#include "engine/main/scene/KyNode.h"
#include "game/presentation/cameras/CameraBGCustomize.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace cameratest;
using Customize = TQCameraBGBehavior_Customize;
// A frame time whose sums are exact.
constexpr float kStep = 0.03125f;

// The expected values follow sin(elapsed / duration * pi/2), held at 1 once the time is up: 1 s of
// 2 s gives sin(pi/4) = 0.7071, and 5 s of 2 s still gives 1. Zero, negative and NaN durations
// expect 1 even at elapsed 0, so such a duration means "arrived" and no quotient of it reaches the
// camera.
TEST(CustomizeArithmeticTest, TheEaseRisesAsASineAndADurationOfZeroIsOverAtOnce) {
    struct Row {
        float elapsed, duration, ease;
    };
    const Row rows[] = {{0.0f, 2.0f, 0.0f},       {1.0f, 2.0f, 0.70710677f}, {2.0f, 2.0f, 1.0f},
                        {5.0f, 2.0f, 1.0f},       {0.0f, 0.0f, 1.0f},        {0.0f, -1.0f, 1.0f},
                        {0.0f, std::nanf(""), 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "elapsed " << row.elapsed << ", duration " << row.duration);
        EXPECT_NEAR(tqcustomize::Ease(row.elapsed, row.duration), row.ease, 1e-5f);
    }
}

// FocusTarget's record: each field written only when given.
struct Focus {
    // Unset is not the same as holding the default: which fields are set decides how many Send
    // writes, and so where the stream ends.
    std::optional<float> duration;
    std::optional<std::string> key;
    std::optional<uint64_t> id;
    std::optional<std::string> locator;
};

// The backdrop camera starts at the origin with no target, and the behaviour under test sits on an
// entity of its own, already running when a test begins. Positions are chosen so that each
// candidate target is told apart by where the camera ends up: prop on x, other on y, the locator
// on z.
class CameraBGCustomizeTest : public World {
protected:
    void SetUp() override {
        // Node names are interned strings.
        ASSERT_TRUE(tov::InternedStringTable::Init());
        world.AddModel(gameworld::Model("Backdrop", 5701, Placement("0 0 0", "0 0 0")));
        world.AddModel(gameworld::Model("Prop", 5702, Placement("100 0 0", "0 0 90")));
        world.AddModel(gameworld::Model(
            "Framer", 5703, Mixin("TQCameraBGBehavior_Customize", Customize::kModelID) + Placement()));
        camera = Spawn("Backdrop");
        flowEntity = Spawn("Backdrop");
        prop = Spawn("Prop");
        other = Spawn("Prop");
        // Both props come from one model and spawn at the same place, so this one is moved;
        // otherwise a camera sent to the wrong prop would still pass.
        Write(other, kTQPositionProperty, {0.0f, 200.0f, 0.0f});
        entity = Spawn("Framer");
        ASSERT_NE(entity, nullptr);
        // The smart pointer ends with SetUp while framer stays a raw pointer, so the fixture holds
        // entity as a member for as long as framer is used.
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Customize::kClassID);
        framer = tov::QueryInterfaceAs<Customize>(found.Get());
        ASSERT_NE(framer, nullptr);
        framer->m_enabled = true;
        framer->m_cameraBackground = camera->GetID();
        framer->m_targets = {{"Prop", prop->GetID()}, {"Other", other->GetID()}};
        // propRoot is read at each call and not copied here, so a root that AddLocator builds in
        // the middle of a test is found by the next lookup. Entities other than prop have no scene
        // root.
        framer->SetSceneRootFinder([this](tun::Entity* of) -> KyAVObject* {
            return of == prop.Get() ? propRoot.Get() : nullptr;
        });
        // The camera ID and the targets are written before these calls, and the flow is set before
        // Activate. The IsRunning check stops a test whose behaviour did not start, since its
        // later checks would say little.
        framer->OnLifecycleEnd(3);
        framer->Prepare();
        session.flow = flowEntity.Get();
        framer->Activate();
        ASSERT_TRUE(framer->IsRunning());
    }
    void TearDown() override {
        // The nodes' names are interned, so the tree is let go while the string table still
        // exists.
        propRoot = nullptr;
        tov::InternedStringTable::Shutdown();
    }
    // The fields up to the last one given, the defaults before it.
    void Send(const Focus& focus) {
        tov::SmartPointer<tov::DataStream> stream(new tov::DataStream(256));
        // The last field set fixes the length, and gaps before it get defaults. A duration and a
        // key write two fields; a lone locator writes four: 2.0, "", 0 and the name; nothing set
        // leaves the stream empty.
        const int last = focus.locator ? 4 : focus.id ? 3 : focus.key ? 2 : focus.duration ? 1 : 0;
        if (last >= 1) stream->WriteFloat32(focus.duration.value_or(2.0f));
        if (last >= 2) stream->WriteString(focus.key.value_or(""));
        if (last >= 3) stream->WriteUInt64(focus.id.value_or(0));
        if (last >= 4) stream->WriteString(*focus.locator);
        stream->Reset();
        framer->FocusTarget(stream.Get());
    }
    // A locator node under the prop's scene root.
    void AddLocator(const char* name, const tov::Point3& at) {
        if (propRoot == nullptr) propRoot = new KyNode();
        KyPointer<KyNode> locator(new KyNode());
        locator->SetName(KyFixedString(name));
        locator->SetTranslate(at);
        propRoot->AttachChild(locator.Get());
        // Update runs after the attach so that it covers the new child as well.
        propRoot->Update(*KyPointer<KyUpdateProcess>(new KyUpdateProcess()));
    }

    tun::EntityPtr camera, prop, other, entity;
    tun::EntityPtr flowEntity;
    KyPointer<KyNode> propRoot;
    Customize* framer = nullptr;
};

TEST_F(CameraBGCustomizeTest, AKeyOnlyMovesTheCameraToItsEntityOverTheDurationThenFollows) {
    Send({1.0f, "Prop", {}, {}});
    EXPECT_EQ(framer->GetTarget(), prop.Get());
    // A key that Targets holds also sets the fallback, unlike a target given by ID alone.
    EXPECT_EQ(framer->GetFallback(), prop.Get());
    framer->Step(kStep);  // a thirty-second of the way by time
    // With a duration of 1 s the ease is sin(0.03125 * pi/2), about 0.049, which puts the camera
    // near x = 4.9. Linear motion would give 3.125.
    const float e = std::sin(kStep * 1.57079637f);
    ExpectNear(Read(camera, kTQPositionProperty), {100.0f * e, 0.0f, 0.0f});
    // These bring the total to 31 steps, 0.96875 s, so the move is still on; the next step makes
    // exactly 1 s and ends it.
    for (int i = 0; i < 30; ++i) framer->Step(kStep);
    EXPECT_TRUE(framer->IsMoving());
    framer->Step(kStep);
    EXPECT_FALSE(framer->IsMoving());
    ExpectNear(Read(camera, kTQPositionProperty), {100.0f, 0.0f, 0.0f});
    ExpectNear(Read(camera, kTQDirectionProperty), {0.0f, 0.0f, 90.0f}, 0.1f);
    // The move is over: the camera follows the target as it moves.
    Write(prop, kTQPositionProperty, {150.0f, 10.0f, 0.0f});
    // One short step covers the whole distance: following copies the target's position without a
    // new ease.
    framer->Step(0.05f);
    ExpectNear(Read(camera, kTQPositionProperty), {150.0f, 10.0f, 0.0f});
}

TEST_F(CameraBGCustomizeTest, AnEmptyStreamTakesTwoSecondsToTheEarlierTarget) {
    Send({0.0f, "Other", {}, {}});
    framer->Step(0.05f);
    ExpectNear(Read(camera, kTQPositionProperty), {0.0f, 200.0f, 0.0f});
    // The camera already stands at this target, yet the move is timed all the same and runs its
    // full length.
    Send({});
    EXPECT_EQ(framer->GetTarget(), other.Get());
    EXPECT_EQ(framer->GetDuration(), 2.0f);
    EXPECT_TRUE(framer->IsMoving());
    int steps = 0;
    // The cap turns a move that does not end into a failed count instead of a hang.
    while (framer->IsMoving() && steps < 1000) {
        framer->Step(kStep);
        ++steps;
    }
    // 2 s / 0.03125 s = 64, with no rounding because the step is a power of two.
    EXPECT_EQ(steps, 64);
}

TEST_F(CameraBGCustomizeTest, ADurationOfZeroJumpsAtTheFirstUpdate) {
    Send({0.0f, "Prop", {}, {}});
    framer->Step(0.0f);
    EXPECT_FALSE(framer->IsMoving());
    // No 0/0 with a frame of 0.
    ExpectNear(Read(camera, kTQPositionProperty), {100.0f, 0.0f, 0.0f});
}

TEST_F(CameraBGCustomizeTest, ALocatorCreatedLaterRestartsTheMoveTowardIt) {
    Send({1.0f, "Prop", {}, "Spot"});
    // 25 steps of 0.05 s make 1.25 s, past the 1 s duration, so the move to the fallback is over
    // before the locator exists.
    for (int i = 0; i < 25; ++i) framer->Step(0.05f);
    EXPECT_TRUE(framer->InFallback()) << "no node yet: the prop's own placement";
    ExpectNear(Read(camera, kTQPositionProperty), {100.0f, 0.0f, 0.0f});
    AddLocator("Spot", {0.0f, 0.0f, 50.0f});
    framer->Step(0.05f);
    EXPECT_FALSE(framer->InFallback());
    EXPECT_TRUE(framer->IsMoving()) << "the node's appearance restarts the move";
    const tov::Point3 first = Read(camera, kTQPositionProperty);
    // Strictly between the ends shows both that the camera has set off for the node and that it
    // did not jump there.
    EXPECT_GT(first.z, 0.0f);
    EXPECT_LT(first.z, 50.0f);
    for (int i = 0; i < 25; ++i) framer->Step(0.05f);
    ExpectNear(Read(camera, kTQPositionProperty), {0.0f, 0.0f, 50.0f});
}

TEST_F(CameraBGCustomizeTest, WhatNamesNothingChangesNothing) {
    struct Row {
        const char* what;
        Focus focus;
    };
    const Row rows[] = {{"no key, no id, no earlier target", {1.0f, {}, {}, {}}},
                        {"a key Targets does not hold", {1.0f, "Nobody", {}, {}}},
                        {"an id no entity has", {1.0f, {}, uint64_t{0xDEAD}, {}}}};
    // The rows share one behaviour without a reset, so each also relies on the rows before it
    // having left no target behind.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Send(row.focus);
        EXPECT_EQ(framer->GetTarget(), nullptr);
        framer->Step(0.05f);
        ExpectNear(Read(camera, kTQPositionProperty), {0.0f, 0.0f, 0.0f});
    }
    // A target by id whose locator is missing and no fallback is known.
    Send({0.0f, {}, prop->GetID(), "Spot"});
    // The target is accepted, but with neither a node nor a fallback there is no placement to go
    // to, so even a duration of 0 leaves the camera where it was.
    EXPECT_EQ(framer->GetTarget(), prop.Get());
    framer->Step(0.05f);
    ExpectNear(Read(camera, kTQPositionProperty), {0.0f, 0.0f, 0.0f});
}

TEST_F(CameraBGCustomizeTest, ItIsAvailableInAnyFlowWhateverAvailableForHolds) {
    framer->m_availableFor = {{"0", "SomeOtherFlow"}};
    EXPECT_TRUE(framer->IsAvailable());
    session.flow = nullptr;
    EXPECT_FALSE(framer->IsAvailable());
    // The flow is put back so that the last check fails on m_enabled alone.
    session.flow = flowEntity.Get();
    framer->m_enabled = false;
    EXPECT_FALSE(framer->IsAvailable());
}

TEST_F(CameraBGCustomizeTest, FocusTargetIsOneOfTheBehavioursOwnCalls) {
    // Written by hand in FocusTarget's field order, duration then key, to go through the dispatch
    // by ID instead of the direct call that Send makes.
    tov::SmartPointer<tov::DataStream> stream(new tov::DataStream(64));
    stream->WriteFloat32(0.0f);
    stream->WriteString("Prop");
    stream->Reset();
    EXPECT_TRUE(framer->InvokeOwnBehavior(Customize::kFocusTarget, stream.Get()));
    EXPECT_EQ(framer->GetTarget(), prop.Get());
    // An unknown ID is reported as not handled, here with no stream at all.
    EXPECT_FALSE(framer->InvokeOwnBehavior(0x12345678, nullptr));
}

}  // namespace
