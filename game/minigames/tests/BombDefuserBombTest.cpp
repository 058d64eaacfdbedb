// The bomb of the bomb defuser on a recording world: its parts, level
// sequence, wires and rings, clock display, balls and alarm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "game/minigames/bomb/BombDefuserBomb.h"
#include "game/minigames/tests/BombDefuserScene.h"
#include "tov/Math/Random.h"

namespace {

using namespace bomb_test;
using Node = RecordingBombDefuserWorld::Node;

// Each channel gets its own EXPECT, so one run reports all the channels that differ instead of
// stopping at the first. The float comparison allows a few units in the last place, which absorbs
// the rounding of values such as 35 / 255.
void ExpectColour(const BombColour& got, const BombColour& want) {
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
    EXPECT_FLOAT_EQ(got.a, want.a);
}

// The four digits are tens, ones, tenths and hundredths of a second. 12.345 ends in 4, so the
// third decimal is dropped and not rounded up. The float nearest to 9.98 lies slightly below it,
// at about 9.9799995, and the expected 8 demands that this does not cost a hundredth.
TEST(BombDefuserBomb, TheClockShowsFourDigitsClampedToTheDisplay) {
    struct Case {
        float time;
        std::array<int32_t, 4> digits;
    };
    // 150 is held at 99.99, the largest time four digits can show, and a negative time at zero.
    // NaN fails every ordered comparison, so it needs a result of its own: four zeros.
    for (const Case& c : {Case{12.345f, {1, 2, 3, 4}}, Case{0.0f, {0, 0, 0, 0}},
                          Case{9.98f, {0, 9, 9, 8}}, Case{99.99f, {9, 9, 9, 9}},
                          Case{150.0f, {9, 9, 9, 9}},
                          Case{-3.0f, {0, 0, 0, 0}}, Case{NAN, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(bomb_defuser::ClockDigits(c.time), c.digits);
    }
}

TEST(BombDefuserBomb, TheDisplayShowsTheDigitsAndTicksOncePerSecond) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb);
    bomb.SetTimeLeft(12.345f);
    bomb.UpdateTimerDisplay();
    const std::array<int32_t, 4> shown = {1, 2, 3, 4};
    // Every position owns ten digit entities, one for each figure, and showing a number means
    // making exactly one of the ten visible. Checking all forty also catches an old figure left
    // on.
    for (int32_t position = 0; position < 4; ++position) {
        for (int32_t digit = 0; digit < 10; ++digit) {
            // Packs both loop indices into one number: a trace of 23 means position 2, digit 3.
            SCOPED_TRACE(position * 10 + digit);
            EXPECT_EQ(scene.world.IsVisible(bomb.GetDigit(position, digit)),
                      digit == shown[size_t(position)]);
        }
    }
    EXPECT_TRUE(scene.world.IsVisible(bomb.GetColon()));
    EXPECT_EQ(scene.world.Find(bomb.GetColon())->parentNode, "N6");
    EXPECT_EQ(scene.world.Find(bomb.GetDigit(2, 3))->parentNode, "N7");

    struct Step {
        float from, to;
        size_t ticks;
    };
    // Falling from 10.02 to 9.98 passes from whole second 10 to 9 and ticks once. 10.50 and 10.02
    // both lie in second 10, so there is no tick. A jump from 3.0 to 1.5 drops two whole seconds
    // at once and is expected to stay silent.
    for (const Step& s : {Step{10.02f, 9.98f, 1}, Step{10.50f, 10.02f, 0}, Step{3.0f, 1.5f, 0}}) {
        SCOPED_TRACE(s.from);
        scene.world.log.clear();
        // Both times are set before the single display update, so the tick has to come from the
        // last two times set and not from the last two times displayed.
        bomb.SetTimeLeft(s.from);
        bomb.SetTimeLeft(s.to);
        bomb.UpdateTimerDisplay();
        EXPECT_EQ(scene.world.CountLog("sound Play_Bomb_alarm"), s.ticks);
    }
}

TEST(BombDefuserBomb, TheTimerColourReachesEveryDigitAndTheColon) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb);
    bomb.SetTimerColour({1.0f, 0.0f, 0.0f, 1.0f});
    // Two samples stand for the whole display: a digit in the last position, which also need not
    // be the one shown, and the colon. The colour sits on a node inside each entity, not on the
    // entity itself.
    ExpectColour(scene.world.FindNode(bomb.GetDigit(3, 7), "s7")->colour, {1.0f, 0.0f, 0.0f, 1.0f});
    ExpectColour(scene.world.FindNode(bomb.GetColon(), "sd")->colour, {1.0f, 0.0f, 0.0f, 1.0f});
}

TEST(BombDefuserBomb, TwoAlarmsSetTheBombOffAndItExplodesAfterItsTime) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb);
    ASSERT_TRUE(scene.Open(bomb));
    // The first alarm is only a warning: it shows the three effects and starts the ringing. The
    // second one arms the explosion.
    bomb.RaiseAlarm();
    EXPECT_EQ(scene.world.CountLog("sound Play_Bomb_aring"), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(scene.world.IsVisible(bomb.GetAlarmEffect(i)));
    EXPECT_FALSE(bomb.IsExplosionPending());
    bomb.RaiseAlarm();
    EXPECT_TRUE(bomb.IsExplosionPending());
    // A third alarm while the explosion is pending must not start the ringing sound again.
    bomb.RaiseAlarm();
    EXPECT_EQ(scene.world.CountLog("sound Play_Bomb_aring"), 1u);
    // 2.3 s of play: still pending; past 2.4 s: exploded.
    for (int i = 0; i < 23; ++i) bomb.Update(0.1f);
    EXPECT_FALSE(bomb.IsExploded());
    // Three more steps bring the total to about 2.6 s. The margin over 2.4 s keeps the check
    // independent of the rounding error that repeated sums of 0.1f collect.
    for (int i = 0; i < 3; ++i) bomb.Update(0.1f);
    EXPECT_TRUE(bomb.IsExploded());
    EXPECT_FALSE(bomb.IsExplosionPending());
    EXPECT_GE(scene.world.CountLog("activate " + std::to_string(scene.bomb) +
                                   " BombDefuser_B3_Shaking_01"),
              1u);
}

TEST(BombDefuserBomb, ACutClearsTheAlarmAndTheDetonation) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb);
    ASSERT_TRUE(scene.Open(bomb));
    bomb.RaiseAlarm();
    bomb.RaiseAlarm();
    // CutWire acts on the challenge chosen by this index, so the index has to be set first.
    bomb.SetChallengeIndex(0);
    bomb.CutWire();
    EXPECT_FALSE(bomb.IsExplosionPending());
    EXPECT_EQ(bomb.GetAlarmCount(), 0);
    EXPECT_EQ(scene.world.CountLog("sound Stop_Bomb_aring"), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(scene.world.IsVisible(bomb.GetAlarmEffect(i)));
    // The only challenge of level 1 was cut: the level is over.
    EXPECT_EQ(bomb.GetState(), 6);
    // The zoom request is 0 on a bomb that was never set up, 1 once play opens, and -1 after the
    // level ends or a bomb in use is torn down.
    EXPECT_EQ(bomb.GetZoomRequest(), -1);
}

TEST(BombDefuserBomb, TheBallsCloseInWithTheTime) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb, 20.0f);
    ASSERT_TRUE(scene.Open(bomb));
    // These are references, so the checks further down read the nodes as the bomb has moved them,
    // not a copy of where they started.
    Node& ball1 = scene.BombNode("Sphere04:11");
    Node& ball2 = scene.BombNode("Sphere05:11");
    bomb.SetTimeLeft(20.0f);
    // A step of zero lets the bomb recompute the balls from the time just set without any play
    // time passing.
    bomb.Update(0.0f);
    EXPECT_FLOAT_EQ(ball1.local.x, 0.0f);
    EXPECT_FLOAT_EQ(ball2.local.x, 10.0f);
    // No time left: moved by the whole of (half span x, half span y - r + 0.1).
    bomb.SetTimeLeft(0.0f);
    bomb.Update(0.0f);
    EXPECT_FLOAT_EQ(bomb.GetProgress(), 1.0f);
    // The balls rest at (0, 0) and (10, 4), so the half spans are 5 and 2. With r = 1 each ball
    // moves by 5 in x and 2 - 1 + 0.1 = 1.1 in y, towards the other. They end at y 1.1 and 2.9,
    // which is 1.8 apart and less than 2r, so they touch.
    EXPECT_FLOAT_EQ(ball1.local.x, 5.0f);
    EXPECT_FLOAT_EQ(ball1.local.y, 2.0f - 1.0f + 0.1f);
    EXPECT_FLOAT_EQ(ball2.local.x, 5.0f);
    EXPECT_FLOAT_EQ(ball2.local.y, 4.0f - 1.1f);
    // The alarm effect sits at the x where the two balls meet.
    EXPECT_FLOAT_EQ(scene.world.Find(bomb.GetAlarmEffect(0))->position.x, 5.0f);
}

TEST(BombDefuserBomb, ABombWithoutATimeLimitCountsAsRunOut) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb, 0.0f);
    ASSERT_TRUE(scene.Open(bomb));
    // With a limit of 0 the share of time used up would be 0 / 0. Progress has to come out as 1,
    // not as NaN, which would spread into the ball positions.
    bomb.Update(0.01f);
    EXPECT_FLOAT_EQ(bomb.GetProgress(), 1.0f);
}

TEST(BombDefuserBomb, ASecondSetupKeepsTheBallRests) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb);
    // Moves the ball away from its rest before the second Setup. If Setup took the current
    // position as the rest, a ball that had closed in during one game would start the next one
    // from there.
    scene.BombNode("Sphere04:11").local = {7.0f, 7.0f, 7.0f};
    bomb.Teardown();
    bomb.Setup({0.0f, 0.0f, 0.0f}, scene.bomb);
    EXPECT_FLOAT_EQ(bomb.GetBallRest(0).x, 0.0f);
    EXPECT_FLOAT_EQ(bomb.GetBallRest(1).x, 10.0f);
}

TEST(BombDefuserBomb, TeardownReturnsThePartsAndOfAnEmptyBombDoesNothing) {
    {
        BombScene scene;
        BombDefuser_Bomb bomb(scene.world);
        // Without a Setup before it, Teardown must make no call that the world logs, and must
        // leave the zoom request at 0 instead of asking for -1.
        bomb.Teardown();
        EXPECT_TRUE(scene.world.log.empty());
        EXPECT_EQ(bomb.GetZoomRequest(), 0);
    }
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb);
    // The ids are fetched before Teardown, because the checks below need them after the bomb has
    // given its parts up.
    const MinigameEntityId digit = bomb.GetDigit(0, 0);
    const MinigameEntityId gate = bomb.GetGateEffect();
    bomb.Teardown();
    EXPECT_TRUE(scene.world.Find(digit)->despawned);
    EXPECT_EQ(scene.world.Find(digit)->parent, kNoMinigameEntity);
    // The gate effect is the model's own: hidden, not returned.
    EXPECT_FALSE(scene.world.Find(gate)->despawned);
    EXPECT_FALSE(scene.world.IsVisible(gate));
    EXPECT_FALSE(scene.world.IsVisible(scene.bomb));
    EXPECT_EQ(scene.world.Find(scene.wires[0][0])->parent, kNoMinigameEntity);
    EXPECT_TRUE(bomb.GetChallenges().empty());
    EXPECT_EQ(bomb.GetZoomRequest(), -1);
    // No listener may stay on the model, or a sequence ending later would still call into a bomb
    // that has been torn down.
    EXPECT_TRUE(scene.world.Find(scene.bomb)->listened.empty());
}

TEST(BombDefuserBomb, WithoutAFretMarkerTheMarkerIsSkipped) {
    // The argument builds the scene without a marker entity. The bomb then holds kNoMinigameEntity
    // for it, yet must still draw the ring of the string and get through the sequence to open
    // play.
    BombScene scene(false);
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb);
    EXPECT_EQ(bomb.GetFretMarker(), kNoMinigameEntity);
    bomb.ShowFretMarker(2);
    EXPECT_TRUE(scene.BombNode("Torus_id02:2").drawn);
    ASSERT_TRUE(scene.Open(bomb));
}

// ---- Level sequence.

// Level 1: after 1 s of state 2 the rings and marker show the string, the
// harmonic plays three substeps later and the demonstration ends after as
// many substeps as the instrument has strings.
TEST(BombDefuserBomb, TheFirstLevelDemonstratesItsStringThenOpens) {
    for (int32_t strings : {6, 4}) {
        SCOPED_TRACE(strings);
        BombScene scene;
        BombDefuser_Bomb bomb(scene.world);
        bomb.SetInstrument(strings, false);
        // The string of a challenge is drawn at random, so a fixed seed makes the run repeatable.
        // It has to be set before Start, which creates the first challenge.
        tov::SRand(11);
        scene.Start(bomb);
        ASSERT_EQ(bomb.GetChallengeCount(), 1);
        const BombDefuser_Challenge challenge = bomb.GetChallenges()[0];
        EXPECT_EQ(challenge.fret, 7);
        const std::string harmonic =
            "sound " + bomb_defuser::HarmonicEvent(challenge.string, challenge.fret);
        bomb.Update(0.01f);  // 0 -> 1
        bomb.Update(0.01f);  // 1 -> 2
        ASSERT_EQ(bomb.GetState(), 2);
        float elapsed = 0.0f;
        int32_t maxStep = 0;
        bool shownBeforeHarmonic = false;
        // The limit of 20 s turns a demonstration that never finishes into a failed check on the
        // state below instead of an endless loop.
        while (bomb.GetState() == 2 && elapsed < 20.0f) {
            bomb.Update(0.01f);
            elapsed += 0.01f;
            // Keeps the highest step seen, so the check does not depend on what the counter holds
            // once the demonstration is over.
            maxStep = std::max(maxStep, bomb.GetDemonstrationStep());
            // Proves the order: at some update the marker was already visible while the harmonic
            // had not yet been played.
            if (scene.world.CountLog(harmonic) == 0 && scene.world.IsVisible(scene.marker)) {
                shownBeforeHarmonic = true;
            }
            if (elapsed < 1.0f) {
                EXPECT_FALSE(scene.world.IsVisible(scene.marker));
            }
        }
        EXPECT_EQ(bomb.GetState(), 3);
        EXPECT_TRUE(shownBeforeHarmonic);
        EXPECT_EQ(scene.world.CountLog(harmonic), 1u);
        EXPECT_EQ(maxStep, strings);
        EXPECT_FALSE(scene.world.IsVisible(scene.marker));
        // The gate opens; the end of its sequence starts the clock.
        ASSERT_TRUE(BombScene::RunTo(bomb, 4));
        // Keeps updating in state 4 to show that the gate sound belongs to entering the state and
        // is not repeated on each update.
        for (int i = 0; i < 20; ++i) bomb.Update(0.01f);
        EXPECT_EQ(scene.world.CountLog("sound Play_Bomb_gate"), 1u);
        // The last wire in use has index strings - 1: 5 on six strings, 3 on four.
        EXPECT_TRUE(scene.world.IsVisible(scene.wires[0][size_t(strings - 1)]));
        EXPECT_TRUE(scene.world.IsVisible(scene.gate));
        scene.End(bomb, scene.bomb, "BombDefuser_B3_Open");
        EXPECT_EQ(bomb.GetState(), 5);
        EXPECT_EQ(bomb.GetZoomRequest(), 1);
    }
}

TEST(BombDefuserBomb, ANewChallengeNeverRepeatsItsStringNorFollowsFourWithZero) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    tov::SRand(3);
    scene.Start(bomb);
    BombDefuser_BombLevel level;
    level.harmonicFret = 7;
    std::set<int32_t> seen;
    // Every StartLevel appends one challenge and keeps the earlier ones. Start made the first, and
    // levels 2 to 300 add 299, which gives the 300 expected below.
    for (int32_t n = 2; n <= 300; ++n) bomb.StartLevel(level, n);
    const auto& challenges = bomb.GetChallenges();
    ASSERT_EQ(challenges.size(), 300u);
    for (size_t i = 1; i < challenges.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(challenges[i].string, challenges[i - 1].string);
        // Only the order 4 then 0 is ruled out. String 0 can still follow 1, 2, 3 or 5, and the
        // set at the end confirms that the two rules keep no string from coming up.
        EXPECT_FALSE(challenges[i - 1].string == 4 && challenges[i].string == 0);
        seen.insert(challenges[i].string);
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(BombDefuserBomb, AOneStringInstrumentAsksForStringZero) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    // With a single string, no draw can differ from the one before it. The rule against repeats
    // has to give way here, since redrawing until the string changes would never end.
    bomb.SetInstrument(1, false);
    scene.Start(bomb);
    BombDefuser_BombLevel level;
    level.harmonicFret = 7;
    bomb.StartLevel(level, 2);
    bomb.StartLevel(level, 3);
    ASSERT_EQ(bomb.GetChallengeCount(), 3);
    for (const BombDefuser_Challenge& challenge : bomb.GetChallenges()) {
        EXPECT_EQ(challenge.string, 0);
    }
}

TEST(BombDefuserBomb, AHigherLevelKeepsItsChallengesAndSpinsThroughThem) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    tov::SRand(5);
    scene.Start(bomb);
    ASSERT_TRUE(BombScene::RunTo(bomb, 3));
    const MinigameEntityId body = scene.bomb;
    const std::string id = std::to_string(body);
    BombDefuser_BombLevel level;
    level.harmonicFret = 7;
    level.time = 30.0f;
    bomb.StartLevel(level, 2);
    // Taken as a copy, because the next StartLevel appends to the list and may move its elements.
    const BombDefuser_Challenge first = bomb.GetChallenges()[0];
    bomb.StartLevel(level, 3);
    ASSERT_EQ(bomb.GetChallengeCount(), 3);
    EXPECT_EQ(bomb.GetChallenges()[0].string, first.string);
    bomb.Update(0.01f);
    bomb.Update(0.01f);
    EXPECT_EQ(bomb.GetState(), 1);
    EXPECT_FLOAT_EQ(scene.world.Find(body)->frequencies["BombDefuser_B3_Floating_01"], 5.0f);
    // From here the level advances on the ends of sequences: the end of the floating closes the
    // gate, and the end of the closing enters state 2 and starts the spin. The bomb must therefore
    // be listening to the floating sequence, or the level would stay in state 1.
    EXPECT_EQ(scene.world.Find(body)->listened.count("BombDefuser_B3_Floating_01"), 1u);
    scene.End(bomb, body, "BombDefuser_B3_Floating_01");
    EXPECT_EQ(scene.world.CountLog("activate " + id + " BombDefuser_B3_Close"), 1u);
    EXPECT_EQ(scene.world.CountLog("sound Play_Bomb_gate_close"), 1u);
    scene.End(bomb, body, "BombDefuser_B3_Close");
    EXPECT_EQ(bomb.GetState(), 2);
    EXPECT_EQ(scene.world.CountLog("sound Play_Bomb_spin"), 1u);
    // The start's end shows the first, two cycles the next two, the third
    // cycle ends the spin.
    scene.world.log.clear();
    scene.End(bomb, body, "BombDefuser_B3_RotateX_Start");
    scene.End(bomb, body, "BombDefuser_B3_RotateX_Cycle");
    scene.End(bomb, body, "BombDefuser_B3_RotateX_Cycle");
    for (const BombDefuser_Challenge& challenge : bomb.GetChallenges()) {
        // At least once, not exactly once: only neighbours must differ, so strings such as 2, 1, 2
        // are possible and would play the same harmonic twice.
        EXPECT_GE(scene.world.CountLog(
                      "sound " + bomb_defuser::HarmonicEvent(challenge.string, challenge.fret)),
                  1u);
    }
    EXPECT_TRUE(scene.world.IsVisible(scene.marker));
    // All three challenges have been shown by now, but the last one still gets a full cycle of its
    // own before the spin is told to end and the marker is hidden.
    EXPECT_EQ(scene.world.CountLog("target " + id + " BombDefuser_B3_RotateX_End"), 0u);
    scene.End(bomb, body, "BombDefuser_B3_RotateX_Cycle");
    EXPECT_EQ(scene.world.CountLog("target " + id + " BombDefuser_B3_RotateX_End"), 1u);
    EXPECT_FALSE(scene.world.IsVisible(scene.marker));
    scene.End(bomb, body, "BombDefuser_B3_RotateX_End");
    EXPECT_EQ(bomb.GetState(), 3);
    ASSERT_TRUE(scene.Open(bomb));
    // The floating's end during play does not close the gate again.
    scene.End(bomb, body, "BombDefuser_B3_Floating_01");
    // The log was cleared before the spin, so the closing at the start of this level is not
    // counted and any hit here would be a second one.
    EXPECT_EQ(scene.world.CountLog("sound Play_Bomb_gate_close"), 0u);
}

// ---- Wires, rings and fret marker.

TEST(BombDefuserBomb, AFourStringInstrumentColoursFourRingsAndWires) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    bomb.SetInstrument(4, false);
    scene.Start(bomb);
    bomb.ShowChallenge(2);
    for (int32_t ring = 0; ring < 6; ++ring) {
        SCOPED_TRACE(ring);
        // The node numbers are shifted by one and wrap round: ring 0 is node 1, ring 4 is node 5
        // and ring 5 is node 0.
        const Node& node = scene.BombNode(Name("Torus_id01:%d", ring < 5 ? ring + 1 : 0));
        EXPECT_EQ(node.drawn, ring < 4);
        EXPECT_EQ(node.colourEffect, ring < 4);
    }
    // This second set of rings is not shifted: string 2 uses number 2 here, but number 3 in the
    // set checked above.
    ExpectColour(scene.BombNode("Torus_id02:2").colour, bomb_defuser::StringColour(2));
    ExpectColour(scene.world.FindNode(scene.marker, "Editable Poly")->colour,
                 bomb_defuser::StringColour(2));
    for (int32_t slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        // Slots past the last string hold no wire, and the scene's own wires for those slots stay
        // without a parent.
        EXPECT_EQ(bomb.GetWire(BombDefuser_Bomb::kPlainWire, slot) != kNoMinigameEntity, slot < 4);
        EXPECT_EQ(scene.world.Find(scene.wires[0][size_t(slot)])->parent != kNoMinigameEntity,
                  slot < 4);
    }
    bomb.HideChallenge();
    EXPECT_FALSE(scene.BombNode("Torus_id01:1").drawn);
    EXPECT_FALSE(scene.BombNode("Torus_id02:2").drawn);
}

TEST(BombDefuserBomb, MirroredWiresHangReversedButKeepTheirColours) {
    struct Case {
        int32_t strings;
        const char* slot0Start;
    };
    // Mirrored, wire 0 hangs in the last place in use, and the start nodes are two numbers apart.
    // Six strings give place 5 and 2 * 5 + 1 = 11, four strings give place 3 and 2 * 3 + 1 = 7.
    // The place depends on the string count, while the colour stays that of string 0.
    for (const Case& c : {Case{6, "D11"}, Case{4, "D07"}}) {
        SCOPED_TRACE(c.strings);
        BombScene scene;
        BombDefuser_Bomb bomb(scene.world);
        bomb.SetInstrument(c.strings, true);
        scene.Start(bomb);
        const MinigameEntityId wire = scene.wires[0][0];
        EXPECT_EQ(scene.world.Find(wire)->parentNode, c.slot0Start);
        ExpectColour(scene.world.FindNode(wire, "Editable Mesh")->colour,
                     bomb_defuser::StringColour(0));
        // Placing and cutting use the same pair: the cut lies on its line.
        bomb.PlaceWires(false, true);
        const BombPoint a = scene.BombNode(c.slot0Start).world;
        // The wire spans y from 0 to 10 and is placed at its middle.
        EXPECT_FLOAT_EQ(scene.world.Find(wire)->position.y, 5.0f);
        ASSERT_TRUE(scene.Open(bomb));
        bomb.SetChallengeIndex(0);
        // Overrides the random draw so that the cut falls on the wire examined here. The fret
        // stays 7, which puts the cut at 0.4 of the length, so y is 4.
        bomb.Challenges()[0].string = 0;
        bomb.CutWire();
        EXPECT_FLOAT_EQ(bomb.GetCutPoint().x, a.x);
        EXPECT_FLOAT_EQ(bomb.GetCutPoint().y, 4.0f);
        bomb.Teardown();
        EXPECT_EQ(scene.world.Find(wire)->parent, kNoMinigameEntity);
        // The link has to be undone on both sides: the wire has no parent and the node no longer
        // lists it as a child.
        EXPECT_TRUE(scene.BombNode(c.slot0Start).children.empty());
    }
}

TEST(BombDefuserBomb, ACutWireGrowsBackSoItCanBeCutAgain) {
    BombScene scene;
    BombDefuser_Bomb bomb(scene.world);
    scene.Start(bomb);
    BombDefuser_BombLevel level;
    level.harmonicFret = 7;
    level.time = 30.0f;
    bomb.StartLevel(level, 2);
    auto& challenges = bomb.Challenges();
    // Two neighbouring challenges on the same string are never drawn by StartLevel, so they are
    // forced here to have one wire cut twice.
    challenges[0].string = 3;
    challenges[1].string = 3;
    for (int32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        // The first index of the scene's wires picks the kind (plain, cut or growing) and the
        // second the string. Only one of the three is visible at each stage of the cut.
        const MinigameEntityId plain = scene.wires[0][3];
        const MinigameEntityId cut = scene.wires[1][3];
        const MinigameEntityId growing = scene.wires[2][3];
        scene.world.SetVisible(plain, true);
        bomb.SetChallengeIndex(index);
        bomb.CutWire();
        EXPECT_FALSE(scene.world.IsVisible(plain));
        EXPECT_TRUE(scene.world.IsVisible(cut));
        ASSERT_EQ(scene.world.Find(cut)->listened.count(""), 1u);
        // The end of the cut wire's sequence swaps in the growing wire, and the end of that one
        // brings the plain wire back.
        scene.End(bomb, cut, nullptr);
        EXPECT_FALSE(scene.world.IsVisible(cut));
        EXPECT_TRUE(scene.world.IsVisible(growing));
        scene.End(bomb, growing, nullptr);
        EXPECT_FALSE(scene.world.IsVisible(growing));
        EXPECT_TRUE(scene.world.IsVisible(plain));
        // The listener is gone after each round, so the second cut does not find one left over
        // from the first.
        EXPECT_TRUE(scene.world.Find(growing)->listened.empty());
    }
    // The event counts strings from one, so string 3 appears as s4, while the fret is written
    // unchanged.
    EXPECT_EQ(scene.world.CountLog("sound Play_Harmo_s4_f7"), 2u);
    EXPECT_EQ(bomb.GetState(), 6);
}

TEST(BombDefuserBomb, TheCutLandsAlongTheWireByTheHarmonicsFret) {
    struct Case {
        int32_t fret;
        float share;
    };
    // The share is the part of the wire's length at which the cut lands: on a wire of length 10,
    // fret 9 cuts at y 6. Frets 3 and 5 share the same place.
    for (const Case& c : {Case{7, 0.4f}, Case{5, 0.2f}, Case{9, 0.6f}, Case{12, 0.8f},
                          Case{3, 0.2f}}) {
        SCOPED_TRACE(c.fret);
        BombScene scene;
        BombDefuser_Bomb bomb(scene.world);
        scene.Start(bomb);
        BombDefuser_Challenge& challenge = bomb.Challenges()[0];
        challenge.string = 1;
        challenge.fret = c.fret;
        bomb.SetChallengeIndex(0);
        bomb.CutWire();
        EXPECT_FLOAT_EQ(bomb.GetCutPoint().x, 10.0f);
        EXPECT_FLOAT_EQ(bomb.GetCutPoint().y, 10.0f * c.share);
        // The cut also shows a separate rings entity, tinted with the colour of the string that
        // was cut.
        EXPECT_TRUE(scene.world.IsVisible(bomb.GetRingsEntity()));
        ExpectColour(scene.world.FindNode(bomb.GetRingsEntity(), "Torus_id01:0")->colour,
                     bomb_defuser::StringColour(1));
    }
}

TEST(BombDefuserBomb, StringColoursFollowTheTable) {
    ExpectColour(bomb_defuser::StringColour(0), {223.0f / 255.0f, 0.0f, 35.0f / 255.0f, 1.0f});
    ExpectColour(bomb_defuser::StringColour(5), {163.0f / 255.0f, 0.0f, 1.0f, 1.0f});
    // The table covers strings 0 to 5. An index past either end gives opaque white instead of
    // reading outside it.
    ExpectColour(bomb_defuser::StringColour(6), {1.0f, 1.0f, 1.0f, 1.0f});
    ExpectColour(bomb_defuser::StringColour(-1), {1.0f, 1.0f, 1.0f, 1.0f});
}

}  // namespace
