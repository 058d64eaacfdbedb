// The scripted camera: locator moves (names and placements mirrored for
// left-handed play, cuts, eases), the locator map and its bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraScripted.h"

namespace {

using namespace cameratest;

using Scripted = TQCameraScripted;

// Builds a locator model with a placement and a cut flag. The rates are passed in as ready
// property text, so an empty string gives a locator that has no rate properties at all.
std::string LocatorModel(const char* name, uint32_t id, const char* cut, const std::string& rates) {
    return gameworld::Model(name, id,
                            Placement() + Own(Scripted::kCutProperty, "Cut", "Boolean", cut) + rates);
}

std::string Rates(const char* rotation, const char* position) {
    return Own(Scripted::kRotationRateProperty, "RotationRate", "Float32", rotation) +
           Own(Scripted::kPositionRateProperty, "PositionRate", "Float32", position);
}

// The record is read in this order: the name, one byte each for mirroring the placement and the
// name, then the offset as three floats. The reset rewinds the stream, because the camera reads
// from the current position.
tov::DataStream MoveRecord(const char* name, bool mirrorPlacement, bool mirrorName,
                           const tov::Point3& offset = {0.0f, 0.0f, 0.0f}) {
    tov::DataStream stream;
    stream.WriteString(name);
    stream.WriteUInt8(mirrorPlacement ? 1 : 0);
    stream.WriteUInt8(mirrorName ? 1 : 0);
    stream.WriteFloat32(offset.x);
    stream.WriteFloat32(offset.y);
    stream.WriteFloat32(offset.z);
    stream.Reset();
    return stream;
}

// Owns one scripted camera and a session clock that moves only through Tick, so every blend in
// these tests can be worked out from the seconds passed in.
class CameraScriptedTest : public World {
protected:
    void SetUp() override {
        // The copy-cut flag starts as true here, so a cut locator cuts unless a test turns the
        // flag off. The Locators property maps names to entities and has to be mutable for the
        // tests to add to it.
        world.AddModel(gameworld::Model(
            "ScriptedCamera", 5401,
            Mixin("TQCameraScripted", Scripted::kModelID) + Placement() + BaseProperties("TQCameraScripted") +
                Of("TQCameraScripted", Scripted::kCopyCutProperty, "CopyCut", "Boolean", "true") +
                "<property id=\"" + Hex(Scripted::kLocatorsProperty) +
                "\" name=\"Locators\" type=\"AssocEntityRef\" source=\"TQCameraScripted\">"
                "<trait value=\"Mutable\"/></property>"));
        // The four models cover the choices a move can meet: ease at a rate, cut at once, rates of
        // zero, and no rates at all.
        world.AddModel(LocatorModel("EaseLocator", 5402, "false", Rates("0.5", "0.5")));
        world.AddModel(LocatorModel("CutLocator", 5403, "true", Rates("0.5", "0.5")));
        world.AddModel(LocatorModel("StillLocator", 5404, "false", Rates("0", "0")));
        world.AddModel(LocatorModel("PlainLocator", 5405, "false", ""));
        entity = Spawn("ScriptedCamera");
        ASSERT_NE(entity, nullptr);
        camera = Camera<Scripted>(entity);
        ASSERT_NE(camera, nullptr);
    }
    // Spawns a locator, places it, and then enters its ID under the name in the camera's map. The
    // placement is complete before the name can be used in a move. The map takes only the ID, so
    // the reference is also stored in the kept list.
    tun::EntityPtr Locator(const char* model, const char* name, const tov::Point3& position,
                           const tov::Point3& direction = {0.0f, 0.0f, 0.0f}) {
        tun::EntityPtr locator = Spawn(model);
        EXPECT_NE(locator, nullptr);
        Write(locator, kTQPositionProperty, position);
        Write(locator, kTQDirectionProperty, direction);
        const uint64_t id = locator->GetID();
        EXPECT_EQ(entity->SetPropertyValueByKey(Scripted::kLocatorsProperty, name, &id,
                                                tun::EntityRefType::kDataType),
                  0);
        kept.push_back(locator);
        return locator;
    }
    // Sends the move as a record through the behaviour call. The result says that the behaviour
    // ran, not that a locator was found; IsMovePending tells that.
    bool Move(const char* name, bool mirrorPlacement = false, bool mirrorName = false,
              const tov::Point3& offset = {0.0f, 0.0f, 0.0f}) {
        tov::DataStream record = MoveRecord(name, mirrorPlacement, mirrorName, offset);
        return camera->InvokeBehavior(Scripted::kMoveToLocator, &record);
    }
    // The extra update gives the next Tick a time to measure from. Without it, the first step of a
    // move would have no known length.
    void Activate() {
        SetActive(entity, true);
        camera->Update();  // starts the clock
    }
    // The clock must advance before the update, since the update takes its frame length from the
    // change in the session's time.
    void Tick(double seconds) {
        session.now += seconds;
        camera->Update();
    }
    tun::EntityPtr entity;
    Scripted* camera = nullptr;
    std::vector<tun::EntityPtr> kept;
};

// String1 to String6 swap in pairs that add up to 7, so 2 becomes 5. The name must be exactly that
// word and one digit from 1 to 6: String12 starts like String1 but stays, and so do other
// spellings and prefixes.
TEST_F(CameraScriptedTest, StringNamesSwapForLeftHandedPlayAndOthersStay) {
    const struct {
        const char* name;
        const char* mirrored;
    } cases[] = {{"String1", "String6"}, {"String2", "String5"}, {"String3", "String4"},
                 {"String6", "String1"}, {"String0", "String0"}, {"String7", "String7"},
                 {"String12", "String12"}, {"String", "String"},  {"Wide", "Wide"},
                 {"string2", "string2"}, {"XString2", "XString2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(Scripted::MirrorLocatorName(c.name).c_str()), c.mirrored);
    }
    // The move takes the mirrored locator.
    Locator("EaseLocator", "String2", {1.0f, 2.0f, 3.0f});
    Locator("EaseLocator", "String5", {4.0f, 5.0f, 6.0f});
    // Only the name is mirrored here, so the placement of String5 is taken as it is, with y still
    // 5. The target is known as soon as the move is accepted, even though the camera was never
    // activated.
    ASSERT_TRUE(Move("String2", false, true));
    ExpectNear(camera->GetTarget().position, {4.0f, 5.0f, 6.0f});
}

// A move only records its target. The update that follows carries it out, and for a cut the whole
// move is done in that one update.
TEST_F(CameraScriptedTest, ACutLocatorPutsTheCameraThereInTheNextUpdate) {
    Locator("CutLocator", "Wide", {10.0f, 20.0f, 30.0f}, {0.0f, 10.0f, 20.0f});
    Activate();
    ASSERT_TRUE(Move("Wide"));
    EXPECT_TRUE(camera->IsMovePending());
    ExpectNear(Read(entity, kTQPositionProperty), {0.0f, 0.0f, 0.0f});  // not before the update
    Tick(0.01);
    ExpectNear(Read(entity, kTQPositionProperty), {10.0f, 20.0f, 30.0f});
    ExpectNear(Read(entity, kTQDirectionProperty), {0.0f, 10.0f, 20.0f});
    EXPECT_FALSE(camera->IsMoving());

    // Without the copy-cut flag the camera eases even to a cut locator.
    const bool copyCut = false;
    // The locator's cut flag takes effect only together with this flag on the camera, so the same
    // kind of locator now starts an ease.
    entity->SetPropertyValue(Scripted::kCopyCutProperty, &copyCut, tun::BooleanType::kDataType);
    Locator("CutLocator", "Far", {110.0f, 20.0f, 30.0f});
    ASSERT_TRUE(Move("Far"));
    Tick(0.01);
    EXPECT_TRUE(camera->IsMoving());
    // The camera set out from x = 10 and has 100 to go, so after a hundredth of a second it must
    // still be short of 110.
    EXPECT_LT(Read(entity, kTQPositionProperty).x, 110.0f);
}

TEST_F(CameraScriptedTest, AnEaseClosesInAtTheLocatorsRatesAndEndsExactlyThere) {
    Locator("EaseLocator", "Close", {100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -90.0f});
    Activate();
    ASSERT_TRUE(Move("Close"));
    // A frame of 0.2 s counts 1/15 s: the blend is 0.5/15 after the first.
    Tick(0.2);
    // With the rate of 0.5 this comes to about 3.33. Counting the full 0.2 s would give 10, so the
    // check fails if the long frame is not capped.
    EXPECT_NEAR(Read(entity, kTQPositionProperty).x, 100.0f * 0.5f / 15.0f, 1e-3f);
    float last = Read(entity, kTQPositionProperty).x;
    // The loop stops at 60 ticks, which is 3 seconds of game time, so an ease that never ends
    // fails the check after it and does not hang.
    for (int i = 0; i < 60 && camera->IsMoving(); ++i) {
        Tick(0.05);
        const float x = Read(entity, kTQPositionProperty).x;
        // The position may stand still in a step but never go back, so an ease that overshoots or
        // swings fails here.
        EXPECT_GE(x, last);
        last = x;
    }
    EXPECT_FALSE(camera->IsMoving());
    // The end puts it exactly on the target, the direction wrapped: -90 is 270.
    ExpectNear(Read(entity, kTQPositionProperty), {100.0f, 0.0f, 0.0f}, 0.0f);
    ExpectNear(Read(entity, kTQDirectionProperty), {0.0f, 0.0f, 270.0f}, 0.0f);
}

// The angle in degrees between the rotations two directions stand for, and
// between the forward axes they turn the camera's x axis to.
float TurnBetween(const tov::Point3& a, const tov::Point3& b) {
    // The trace of a rotation matrix is 1 plus twice the cosine of its angle. The same rotation
    // twice gives trace 3 and so 0 degrees; trace 1 gives a cosine of 0 and so 90 degrees.
    const tov::Matrix3 relative = TQDirectionToRotation(a).TransposeTimes(TQDirectionToRotation(b));
    const float c = (relative.m[0][0] + relative.m[1][1] + relative.m[2][2] - 1.0f) * 0.5f;
    // Rounding can push the cosine just beyond 1 or -1, where acos returns NaN and would spoil the
    // comparisons.
    return std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.2957795f;
}
// Compares only where the x axis points. A turn about that axis counts as 0 here although
// TurnBetween sees it, so the two together catch a view that swings away while the total angle
// shrinks.
float ForwardBetween(const tov::Point3& a, const tov::Point3& b) {
    const tov::Point3 x{1.0f, 0.0f, 0.0f};
    const tov::Point3 p = TQDirectionToRotation(a) * x, q = TQDirectionToRotation(b) * x;
    const float c = p.x * q.x + p.y * q.y + p.z * q.z;
    return std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.2957795f;
}

// The ease turns the camera the short way round, whatever angles name the
// two rotations: across the yaw wrap, near +-180 and over large turns the
// camera closes in on the target in every step, by bounded steps (uneven
// ones too, a long frame counting as the capped step), and ends on it.
TEST_F(CameraScriptedTest, AnEaseTurnsTheShortWayAndClosesInEveryStep) {
    const struct {
        tov::Point3 from;
        tov::Point3 to;
    } cases[] = {
        {{0.0f, 0.0f, 350.0f}, {0.0f, 0.0f, 10.0f}},            // 20 degrees over the yaw wrap
        {{0.0f, 0.0f, -175.0f}, {0.0f, 0.0f, 175.0f}},          // 10 degrees over +-180
        {{179.0f, -30.0f, -170.0f}, {-179.0f, 40.0f, 170.0f}},  // roll near +-180
        {{10.0f, 20.0f, 30.0f}, {170.0f, -60.0f, -150.0f}},     // a large turn
        {{0.0f, 0.0f, 0.0f}, {-90.0f, -22.0f, 176.0f}},
        {{350.0f, 10.0f, 200.0f}, {20.0f, -10.0f, 150.0f}},
    };
    // The list is walked round and round. The 0.2 s entry is longer than the cap of 1/15 s, and
    // the 0.003 s entry is followed by one ten times as long, so the step size keeps changing.
    const double steps[] = {1.0 / 60, 1.0 / 60, 0.2, 0.003, 1.0 / 30, 0.05, 1.0 / 60, 0.011};
    int index = 0;
    for (const auto& c : cases) {
        // A name set again keeps its first locator: each case has its own.
        const std::string name = "Turn" + std::to_string(index++);
        SCOPED_TRACE(testing::Message() << "from " << c.from.x << "," << c.from.y << "," << c.from.z
                                        << " to " << c.to.x << "," << c.to.y << "," << c.to.z);
        // The same camera serves every case, so its placement is put back before it is activated
        // again.
        Write(entity, kTQPositionProperty, {0.0f, 0.0f, 0.0f});
        Write(entity, kTQDirectionProperty, c.from);
        // The locator stands where the camera is, which leaves the rotation as the only thing that
        // changes during the ease.
        Locator("EaseLocator", name.c_str(), {0.0f, 0.0f, 0.0f}, c.to);
        Activate();
        ASSERT_TRUE(Move(name.c_str()));
        tov::Point3 last = c.from;
        float lastTurn = TurnBetween(last, c.to);
        float lastForward = ForwardBetween(last, c.to);
        int taken = 0;
        // Right after the call the move is pending but not yet moving, so testing IsMoving alone
        // would end the loop before its first step. The limit of 400 steps ends a case that never
        // arrives.
        for (; taken < 400 && (camera->IsMovePending() || camera->IsMoving()); ++taken) {
            Tick(steps[taken % std::size(steps)]);
            const tov::Point3 now = Read(entity, kTQDirectionProperty);
            const float turn = TurnBetween(now, c.to);
            const float forward = ForwardBetween(now, c.to);
            // Each step may come no closer, but it must not lead away. The quarter degree allows
            // for rounding, as acos is coarse near 1: an error of 6e-8 in the cosine is already
            // about 0.02 degrees.
            EXPECT_LE(turn, lastTurn + 0.25f) << "step " << taken;
            EXPECT_LE(forward, lastForward + 0.25f) << "step " << taken;
            // Even the large turns must be spread over several steps. A jump between two sets of
            // angles that are not the same turn would break this bound.
            EXPECT_LE(TurnBetween(last, now), 30.0f) << "step " << taken;
            last = now;
            lastTurn = turn;
            lastForward = forward;
        }
        EXPECT_FALSE(camera->IsMoving());
        EXPECT_LT(TurnBetween(Read(entity, kTQDirectionProperty), c.to), 1e-2f);
        // It is not enough that the rotation matches: the direction must hold the target's own
        // angles, wrapped. For the target (-90, -22, 176) that is (270, 338, 176).
        ExpectNear(Read(entity, kTQDirectionProperty), TQWrapAngles360(c.to), 1e-3f);
        // Deactivating lets the next case go through a full activation from its own starting
        // placement.
        SetActive(entity, false);
    }
}

// A rate of zero is a valid value and is not replaced by the default. Only a locator without the
// rate properties gets the defaults.
TEST_F(CameraScriptedTest, RatesOfZeroNeverMoveAndMissingRatesTakeTheDefaults) {
    Locator("StillLocator", "Still", {100.0f, 0.0f, 0.0f});
    Activate();
    ASSERT_TRUE(Move("Still"));
    for (int i = 0; i < 20; ++i) Tick(0.05);
    ExpectNear(Read(entity, kTQPositionProperty), {0.0f, 0.0f, 0.0f});
    // After a full second at rate zero the move is still under way, so code that waits for it to
    // end would wait until another move is made.
    EXPECT_TRUE(camera->IsMoving());

    Locator("PlainLocator", "Plain", {100.0f, 0.0f, 0.0f});
    // The new move is accepted while the first is unfinished, and its target and rates replace the
    // old ones.
    ASSERT_TRUE(Move("Plain"));
    EXPECT_FLOAT_EQ(camera->GetTarget().rotationRate, Scripted::kDefaultRotationRate);
    EXPECT_FLOAT_EQ(camera->GetTarget().positionRate, Scripted::kDefaultPositionRate);
    Tick(0.05);
    // The default position rate of 0.06 over 0.05 s moves the camera 0.3 of the 100 units. The
    // tick is shorter than the frame cap, so it counts in full.
    EXPECT_NEAR(Read(entity, kTQPositionProperty).x, 100.0f * 0.06f * 0.05f, 1e-3f);
}

TEST_F(CameraScriptedTest, AMirroredPlacementFlipsAcrossTheNeckAndTheOffsetAdds) {
    Locator("CutLocator", "Side", {10.0f, 3.0f, 5.0f}, {20.0f, 30.0f, 40.0f});
    // The mirroring comes first and the offset second: y goes from 3 to -3 and then to -2. Adding
    // the offset before the flip would give -4.
    ASSERT_TRUE(Move("Side", true, false, {1.0f, 1.0f, 1.0f}));
    ExpectNear(camera->GetTarget().position, {11.0f, -2.0f, 6.0f});
    // Seen in the mirror twice is the direction itself.
    const tov::Point3 once = Scripted::MirrorDirection({20.0f, 30.0f, 40.0f});
    // A function that returned its input unchanged would pass the round trip below, so this makes
    // sure that the mirrored direction really differs.
    EXPECT_GT(std::abs(once.x - 20.0f) + std::abs(once.y - 30.0f) + std::abs(once.z - 40.0f), 1.0f);
    ExpectNear(Scripted::MirrorDirection(once), {20.0f, 30.0f, 40.0f}, 1e-2f);
    ExpectNear(camera->GetTarget().direction, once);
}

// A record may end after the name or after the two mirror bytes. The fields it does not hold count
// as no mirroring and a zero offset.
TEST_F(CameraScriptedTest, AShortRecordReadsOnlyTheFieldsItHolds) {
    Locator("CutLocator", "String3", {1.0f, 2.0f, 3.0f});
    Locator("CutLocator", "String4", {4.0f, 5.0f, 6.0f});
    // The name alone: no mirroring, no offset.
    tov::DataStream nameOnly;
    nameOnly.WriteString("String3");
    nameOnly.Reset();
    ASSERT_TRUE(camera->InvokeBehavior(Scripted::kMoveToLocator, &nameOnly));
    ASSERT_TRUE(camera->IsMovePending());
    ExpectNear(camera->GetTarget().position, {1.0f, 2.0f, 3.0f});
    // The name and both mirror bytes without the offset.
    tov::DataStream mirrored;
    mirrored.WriteString("String3");
    mirrored.WriteUInt8(1);
    mirrored.WriteUInt8(1);
    mirrored.Reset();
    ASSERT_TRUE(camera->InvokeBehavior(Scripted::kMoveToLocator, &mirrored));
    // Both bytes are at work here: the name goes from String3 to String4, and y of that locator
    // goes from 5 to -5.
    ExpectNear(camera->GetTarget().position, {4.0f, -5.0f, 6.0f});
}

// None of these moves finds a locator, so the camera must neither have a move pending nor change
// its placement, although the behaviour itself reports that it ran.
TEST_F(CameraScriptedTest, UnknownGoneAndShortMovesLeaveTheCameraAsItWas) {
    tun::EntityPtr gone = Locator("CutLocator", "Gone", {10.0f, 0.0f, 0.0f});
    // The fixture's reference, the world's entry and the local pointer all have to go, so that the
    // name in the map leads to an entity that no longer exists.
    kept.clear();
    world.entities->RemoveEntity(gone.Get());
    gone = nullptr;
    Activate();
    EXPECT_TRUE(Move("Nowhere"));  // the behaviour runs; nothing is chosen
    EXPECT_TRUE(Move("Gone"));
    EXPECT_FALSE(camera->IsMovePending());
    // This record stops between the two mirror bytes. Like the null record below, it must be
    // handled without choosing a target.
    tov::DataStream shortRecord;
    shortRecord.WriteString("Gone");
    shortRecord.WriteUInt8(0);
    shortRecord.Reset();
    EXPECT_TRUE(camera->InvokeBehavior(Scripted::kMoveToLocator, &shortRecord));
    EXPECT_TRUE(camera->InvokeBehavior(Scripted::kMoveToLocator, nullptr));
    EXPECT_FALSE(camera->IsMovePending());
    Tick(0.05);
    ExpectNear(Read(entity, kTQPositionProperty), {0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(camera->InvokeBehavior(0x12345678, nullptr));
}

// Writing a name a second time reports success, as the helper checks, but the first locator stays.
// To point a camera elsewhere, a new name is needed.
TEST_F(CameraScriptedTest, SettingANameThatIsThereKeepsItsLocator) {
    tun::EntityPtr first = Locator("EaseLocator", "Wide", {1.0f, 0.0f, 0.0f});
    Locator("EaseLocator", "Wide", {2.0f, 0.0f, 0.0f});
    uint64_t id = 0;
    EXPECT_EQ(entity->GetPropertyValueByKey(Scripted::kLocatorsProperty, "Wide", &id,
                                            tun::EntityRefType::kDataType),
              0);
    EXPECT_EQ(id, first->GetID());
    EXPECT_EQ(camera->m_locators.size(), 1u);
    // A missing name has a result of its own, so a caller can tell it from other refusals.
    EXPECT_EQ(entity->GetPropertyValueByKey(Scripted::kLocatorsProperty, "Absent", &id,
                                            tun::EntityRefType::kDataType),
              tun::PropertyResult_KeyNotFound);
}

TEST_F(CameraScriptedTest, SetupFramingParksTheCameraFarAway) {
    tov::DataStream record;
    // The twelve floats make a complete record with the values 0 to 11. None of them shows in the
    // placement below, which is fixed.
    for (int i = 0; i < 12; ++i) record.WriteFloat32(static_cast<float>(i));
    record.Reset();
    EXPECT_TRUE(camera->InvokeBehavior(Scripted::kSetupFraming, &record));
    ExpectNear(Read(entity, kTQPositionProperty), {-5000.0f, 5000.0f, -5000.0f});
    ExpectNear(Read(entity, kTQDirectionProperty), {90.0f, 0.0f, 90.0f});
    // A short record changes nothing.
    Write(entity, kTQPositionProperty, {1.0f, 2.0f, 3.0f});
    tov::DataStream shortRecord;
    shortRecord.WriteFloat32(1.0f);
    shortRecord.Reset();
    // A record of one float instead of twelve still returns true, so the unchanged position is the
    // only sign that it was refused.
    EXPECT_TRUE(camera->InvokeBehavior(Scripted::kSetupFraming, &shortRecord));
    ExpectNear(Read(entity, kTQPositionProperty), {1.0f, 2.0f, 3.0f});
}

// Deactivating gives the main camera slot back only if it still holds this camera's ID, so a
// camera that took over in between is not thrown out.
TEST_F(CameraScriptedTest, BindingMakesItTheMainCamera) {
    SetActive(entity, true);
    EXPECT_EQ(session.mainCamera, entity->GetID());
    session.mainCamera = 0xBEEF;
    SetActive(entity, false);
    EXPECT_EQ(session.mainCamera, 0xBEEFu);
    // The slot still holds the other ID at this point. Activating takes it over again, which is
    // why the deactivation that follows can clear it to 0.
    SetActive(entity, true);
    SetActive(entity, false);
    EXPECT_EQ(session.mainCamera, 0u);
}

}  // namespace

// The camera flies by its private locator: spawned of the custom locator's
// model at the first move, named "Custom_Locator", given each chosen
// locator's placement, cut flag and rates, and read when the move starts.
TEST_F(CameraScriptedTest, TheMoveFliesByThePrivateCustomLocator) {
    // The model's own values are the opposite of what the moves need: rates of 0 would never move
    // the camera, and the cut flag is false. The later checks can pass only if the chosen
    // locator's values are copied over them.
    world.AddModel(gameworld::Model(
        "CustomLocator", Scripted::kCustomLocatorModel,
        Placement() +
            Own(Scripted::kCutProperty, "Cut", "Boolean", "false") + Rates("0", "0") +
            Own(ITQCameraImpl::kNameProperty, "CameraName", "String", "")));
    // The camera asks the session for the locator by model ID. Any other ID gets a null entity, so
    // a request for the wrong model would leave the camera without a custom locator.
    session.spawnModel = [this](tun::FlatModelID model) {
        return model == Scripted::kCustomLocatorModel ? Spawn("CustomLocator") : tun::EntityPtr();
    };
    Locator("EaseLocator", "Close", {100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 30.0f});
    Locator("CutLocator", "Wide", {10.0f, 20.0f, 30.0f});
    EXPECT_EQ(camera->GetCustomLocator(), nullptr);
    Activate();
    ASSERT_TRUE(Move("Close"));
    tun::Entity* custom = camera->GetCustomLocator();
    ASSERT_NE(custom, nullptr);
    tov::utf8string name;
    custom->GetPropertyValue(ITQCameraImpl::kNameProperty, &name, tun::StringType::kDataType);
    EXPECT_STREQ(name.c_str(), "Custom_Locator");
    ExpectNear(Read(custom, kTQPositionProperty), {100.0f, 0.0f, 0.0f});
    ExpectNear(Read(custom, kTQDirectionProperty), {0.0f, 0.0f, 30.0f});
    float rate = 0.0f;
    custom->GetPropertyValue(Scripted::kPositionRateProperty, &rate, tun::Float32Type::kDataType);
    EXPECT_FLOAT_EQ(rate, 0.5f);
    // What it holds when the move starts is where the camera goes.
    Write(custom, kTQPositionProperty, tov::Point3{50.0f, 0.0f, 0.0f});
    for (int i = 0; i < 80 && (camera->IsMovePending() || camera->IsMoving()); ++i) Tick(0.05);
    ExpectNear(Read(entity, kTQPositionProperty), {50.0f, 0.0f, 0.0f}, 0.0f);
    // A later move takes the same one, with the new locator's cut flag.
    ASSERT_TRUE(Move("Wide"));
    EXPECT_EQ(camera->GetCustomLocator(), custom);
    bool cut = false;
    custom->GetPropertyValue(Scripted::kCutProperty, &cut, tun::BooleanType::kDataType);
    EXPECT_TRUE(cut);
    // One short tick is enough to arrive, so the cut flag copied from the second locator has taken
    // effect.
    Tick(0.01);
    ExpectNear(Read(entity, kTQPositionProperty), {10.0f, 20.0f, 30.0f});
    // Two moves were made but only one spawn was asked for, so the custom locator is created once
    // and used again.
    EXPECT_EQ(std::count(session.spawnedModels.begin(), session.spawnedModels.end(), Scripted::kCustomLocatorModel), 1);
}
