// The lane dash on the recording services: picking, keyboard play, rows,
// gap runs, distance, levels, the clock, the end sequence and the looks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "game/minigames/framework/MinigameKeys.h"
#include "game/minigames/lanedash/TrackFieldGame.h"
#include "game/minigames/tests/MinigameTestGames.h"
#include "tov/Math/Random.h"

namespace {

namespace tp = trackfield_property;

// Builds a complete song config as one string. The extra tags go in just before the closing song
// tag, after the ones written here, so a test can repeat a tag with another value. Tests count on
// the numbers: a clock of 30 s with 5.7 s added per level, difficulty 10 on each string but string
// 3, a post every 100 m, and a first level of two rows set 10 m apart.
std::string LaneDashConfig(const std::string& extra = "") {
    return "<song><GameTimeLimit>30</GameTimeLimit><ExtendedTime>5.7</ExtendedTime>"
           "<MilepostExtTime>3</MilepostExtTime>"
           "<TremoloDifficulty0>10</TremoloDifficulty0><TremoloDifficulty1>10</TremoloDifficulty1>"
           "<TremoloDifficulty2>10</TremoloDifficulty2><TremoloDifficulty3>0</TremoloDifficulty3>"
           "<TremoloDifficulty4>10</TremoloDifficulty4><TremoloDifficulty5>10</TremoloDifficulty5>"
           "<PlayerMaxSpeed>100</PlayerMaxSpeed><PlayerAcceToZero>50</PlayerAcceToZero>"
           "<PlayerAcceleration>5</PlayerAcceleration><GridsPerMeter>4</GridsPerMeter>"
           "<VisualLaneLength>2</VisualLaneLength><TremoloIntroMeter>5</TremoloIntroMeter>"
           "<AngelTime>0.5</AngelTime><PolarLightDelay>2</PolarLightDelay><PolarLightFade>0.5</PolarLightFade>"
           "<Levels><Level ComboCount=\"2\" WaveDistance=\"10\"><Pattern Difficulty=\"2\" ObstacleType=\"0/1/2\"/></Level>"
           "<Level ComboCount=\"3\" WaveDistance=\"12\"><Pattern Difficulty=\"2\" ObstacleType=\"0/1/2\"/></Level></Levels>"
           "<HintMsgConfig PauseTime=\"1\" MoveInSpeed=\"100\" MoveOutSpeed=\"200\" MsgHeight=\"5\" MsgSize=\"8\" "
           "MsgColorR=\"255\" MsgColorG=\"200\" MsgColorB=\"0\" MsgColorA=\"255\"/>"
           "<Milepost><PostInterval>100</PostInterval><PostPoolSize>3</PostPoolSize><InitPostCount>1</InitPostCount></Milepost>" +
           extra + "</song>";
}

// A lane dash set up to its song: a runner, one lane unit, the sky with its
// spheres, the star lights, the logo, a camera, the config above.
struct Mesa : TestWorld {
    // This member hides the TestWorld member of the same name, which is the entity the game runs
    // on. Inside the fixture and in the tests that entity has to be written as TestWorld::game.
    TQMinigame_TrackField game;
    MinigameEntityId runner = 0;
    MinigameEntityId sky = 0, logo = 0, camera = 0;
    std::array<MinigameEntityId, 2> stars{};
    // Brings the game to the start of its song in a fixed order: models and entities first, then
    // the references to them, then the config file, and last the calls that take the game through
    // title and intro into the song. A test that needs other settings passes its own config text
    // or changes Config() afterwards.
    explicit Mesa(const std::string& config = LaneDashConfig()) {
        for (const char* model : {"TQGame_TrackField_LowObstacle", "TQGame_TrackField_HighObstacle"})
            services.loadedModels.insert(model);
        runner = services.AddEntity("Runner");
        services.AddEntity("TQGame_TrackField_LaneUnit");
        // The reference is kept while more entities are added below, so it relies on those
        // additions leaving existing records where they are.
        auto& refs = services.Find(TestWorld::game)->refs;
        refs[tp::kRunner] = runner;
        sky = services.AddEntity("Sky");
        auto* skyRecord = services.Find(sky);
        skyRecord->placements[""] = MinigameNodePlacement{};
        // Each sphere is entered twice with the same numbers, as a placement that the drift
        // changes and as a node position that the star lights read. The two must agree here, or
        // the lights would start away from their spheres.
        skyRecord->placements["Sphere01"].translation = {0.0f, 300.0f, 60.0f};
        skyRecord->placements["Sphere02"].translation = {0.0f, 200.0f, 40.0f};
        skyRecord->nodes["Sphere01"] = {0.0f, 300.0f, 60.0f};
        skyRecord->nodes["Sphere02"] = {0.0f, 200.0f, 40.0f};
        refs[tp::kSky] = sky;
        logo = refs[tp::kLogo] = services.AddEntity("Logo");
        stars = {services.AddEntity("StarLight"), services.AddEntity("StarLight")};
        refs[tp::kStarLight1] = stars[0];
        refs[tp::kStarLight2] = stars[1];
        camera = refs[minigame_property::kSceneCamera] = services.AddEntity("Camera");
        services.Find(camera)->points[TQMinigameCamera::kPositionProperty] = {0.0f, -100.0f, 50.0f};
        // Nine different numbers, so that a test can tell from the result where each element of
        // the camera's rotation went.
        services.Find(camera)->placements[""].rotation = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        // The text has to be stored under the guitar path before the game is brought up, as this
        // is where the game finds its settings.
        services.files[TrackFieldConfigPath(false).c_str()] = config;
        game.InitWithEntity(TestWorld::game, 0);
        game.SetMakeSomeNoiseCover(false);
        game.EnterTitle();
        game.EnterIntro();
        game.EnterSong();
        // Drops what the setup logged, so the counts in a test start from zero and cover just the
        // test's own calls.
        services.log.clear();
    }
    // One analysis frame in which the string was picked `picks` times.
    void Pick(int32_t string, int32_t picks, float dt = 0.02f) {
        // The picks are added to a running count for the string's open note, so the helper takes a
        // string index from 0 and not a note number. With zero picks the call stands for a silent
        // frame.
        services.tremoloPicks[game.GetOpenNote(string)] += picks;
        // The frame must advance before the update. A second update within the same analysis frame
        // is handled as time between frames, which slows the runner in place of reading picks.
        services.AdvanceFrame();
        game.UpdatePickingInput(dt);
    }
    TQTrackFieldPoint LaneAt(int32_t lane) { return game.Track().GetLanePosition(lane); }
};

TEST(TrackFieldGame, GuitarAndBassNamesKeysAndFiles) {
    Mesa guitar;
    EXPECT_STREQ(guitar.game.GetGameTypeName(), "Minigame_TrackField");
    EXPECT_STREQ(guitar.game.GetScoreKey(), "MinigameTrackField");
    EXPECT_EQ(guitar.game.GetLaneCount(), 6);
    // The file name is looked for inside the path, so the test does not fix the folder it lies in.
    EXPECT_NE(std::string(TrackFieldConfigPath(false).c_str()).find("MST_Config.xml"), std::string::npos);
    EXPECT_NE(std::string(TrackFieldConfigPath(true).c_str()).find("MST_BassConfig.xml"), std::string::npos);
    // Strings count from the lowest: string 0 is the low E, note 40, and string 5 the high E, note
    // 64, as in standard guitar tuning.
    EXPECT_EQ(guitar.game.GetOpenNote(0), 40);
    EXPECT_EQ(guitar.game.GetOpenNote(5), 64);
}

TEST(TrackFieldGame, EveryStringExpectsItsOpenNoteAsATremolo) {
    Mesa mesa;
    std::set<int32_t> notes;
    // The slots are ignored and the notes gathered in a set, so the check is about which notes are
    // expected and not about the order or the slots they were registered in.
    for (const auto& [slot, tremolo] : mesa.services.expectedTremolos) notes.insert(tremolo.note);
    EXPECT_EQ(notes, (std::set<int32_t>{40, 45, 50, 55, 59, 64}));
}

TEST(TrackFieldGame, PickingAStringMovesTheRunnerToItsLaneAndSetsTheSpeed) {
    Mesa mesa;
    // Twenty frames fill the averaging window: one pick in each gives an average of 20 / 20 = 1.
    // With fewer frames the speed expected below would be lower.
    for (int i = 0; i < 20; ++i) mesa.Pick(2, 1);
    EXPECT_EQ(mesa.game.GetLeadingString(), 2);
    EXPECT_TRUE(mesa.game.Runner().IsChangingLanes());
    EXPECT_EQ(mesa.game.Runner().GetTargetLane(), 2);
    // Twenty picks in twenty frames: an average of one, at difficulty 10.
    EXPECT_NEAR(mesa.game.Runner().GetSpeed(), 100.0f * 1.0f / 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(mesa.game.GetIdleInputTimer(), 0.0f);
}

TEST(TrackFieldGame, ADifficultyOfZeroCountsAsATenth) {
    Mesa mesa;
    mesa.Pick(3, 1);  // string 3's difficulty is 0 in the file
    // One pick over the window of twenty frames is an average of 0.05. The file's difficulty of 0
    // is replaced by 0.1, which keeps the division finite: 100 * 0.05 / 0.1 gives a speed of 50.
    EXPECT_NEAR(mesa.game.Runner().GetSpeed(), 100.0f * (1.0f / 20.0f) / 0.1f, 1e-3f);
}

TEST(TrackFieldGame, OfTwoStringsPickedAsFastTheRisingOneLeads) {
    Mesa mesa;
    // String 1 picked early and fading out, string 4 picked late: equal
    // averages, string 4 rising.
    for (int i = 0; i < 20; ++i) {
        mesa.services.tremoloPicks[mesa.game.GetOpenNote(1)] += i < 10 ? 1 : 0;
        mesa.services.tremoloPicks[mesa.game.GetOpenNote(4)] += i >= 10 ? 1 : 0;
        mesa.services.AdvanceFrame();
        mesa.game.UpdatePickingInput(0.02f);
    }
    const auto& inputs = mesa.game.GetStringInputs();
    // Ten picks in twenty frames give both strings 0.5. This is an assertion because the choice
    // checked below means nothing for this case unless the averages start out equal.
    ASSERT_FLOAT_EQ(inputs[1].average, inputs[4].average);
    // One more frame without new picks, after which the leader is read.
    mesa.services.AdvanceFrame();
    mesa.game.UpdatePickingInput(0.02f);
    EXPECT_EQ(mesa.game.GetLeadingString(), 4);
}

TEST(TrackFieldGame, WithoutPicksTheRunnerSlowsAfterTheIdleTimeAndTheGrace) {
    Mesa mesa;
    mesa.game.Runner().SetSpeed(60.0f);
    // The config's AngelTime is 0.5 s, so 0.6 s uses up the grace in one step. The speed is set
    // again after it because the update may have changed the 60.
    mesa.game.Runner().Update(0.6f);  // past the grace after the start
    mesa.game.Runner().SetSpeed(60.0f);
    for (int i = 0; i < 10; ++i) mesa.Pick(0, 0, 0.02f);  // 0.2 s: not idle yet
    // A target below zero shows that no slowdown has been ordered yet; the order appears in the
    // second half as a target of exactly 0.
    EXPECT_LT(mesa.game.Runner().GetTargetSpeed(), 0.0f);
    // Ten more silent frames bring the idle time to 0.4 s. The slowdown therefore sets in
    // somewhere between 0.2 s and 0.4 s without a pick.
    for (int i = 0; i < 10; ++i) mesa.Pick(0, 0, 0.02f);
    EXPECT_GT(mesa.game.GetIdleInputTimer(), 0.3f);
    EXPECT_FLOAT_EQ(mesa.game.Runner().GetTargetSpeed(), 0.0f);
    // 50 is PlayerAcceToZero from the config: slowing to a stop uses its own rate and not the
    // PlayerAcceleration of 5.
    EXPECT_FLOAT_EQ(mesa.game.Runner().acceleration, 50.0f);
}

TEST(TrackFieldGame, BetweenAnalysisFramesTheRunnerIsToldToSlowEvenInItsGrace) {
    Mesa mesa;
    mesa.game.Runner().SetSpeed(60.0f);
    // The runner has not been updated since the song began, so its grace is still running when the
    // second call comes. The slowdown is ordered all the same, which sets this case apart from the
    // silent frames of the idle test.
    mesa.Pick(0, 1);
    mesa.game.UpdatePickingInput(0.02f);  // the same analysis frame again
    EXPECT_FLOAT_EQ(mesa.game.Runner().GetTargetSpeed(), 0.0f);
}

TEST(TrackFieldGame, InATremoloGapOnlyItsLanesCanBeChosen) {
    Mesa mesa;
    TQTrackFieldGap gap;
    // Kind 2 is the tremolo gap, which limits the lanes that can be chosen to firstLane through
    // lastLane, both included.
    gap.kind = 2;
    gap.firstLane = 0;
    gap.lastLane = 1;
    // The gap starts 10 units behind the runner and is 100 long, so the runner stands inside it
    // with 90 units still to go.
    gap.start = {0.0f, mesa.game.Runner().GetPosition().y - 10.0f, 0.0f};
    gap.length = 100.0f;
    mesa.game.Track().AddGap(gap);
    // The order matters: the track is given the runner's position, searches its gaps for the one
    // around that position, and then the game takes over what was found. Without these steps the
    // gap would be on the track but have no effect on the lanes.
    mesa.game.Track().SetRunnerPosition(mesa.game.Runner().GetPosition());
    mesa.game.Track().FindCurrentGap();
    mesa.game.UpdateCurrentGap();
    EXPECT_TRUE(mesa.game.IsLaneBlocked(3));
    EXPECT_FALSE(mesa.game.IsLaneBlocked(1));
    for (int i = 0; i < 5; ++i) mesa.Pick(3, 1);
    EXPECT_FALSE(mesa.game.Runner().IsChangingLanes());
    // Picks on a blocked string do not count as play, so the idle timer runs on as if nothing had
    // been picked.
    EXPECT_GT(mesa.game.GetIdleInputTimer(), 0.0f);
    // Lane 1 is inside the gap's range, so this burst is obeyed even though the picks on string 3
    // are only a few frames old.
    mesa.Pick(1, 5);
    EXPECT_TRUE(mesa.game.Runner().IsChangingLanes());
}

TEST(TrackFieldGame, KeyboardPlayWithoutTheCheatSettingOnlySlowsTheRunner) {
    Mesa mesa;
    // With no input reported for these indices the game takes the keyboard path.
    mesa.services.inputPresent[0] = false;
    mesa.services.inputPresent[-1] = false;
    mesa.services.inputPresent[4] = false;
    mesa.game.Runner().SetSpeed(30.0f);
    // The number keys map to lanes from KEY_1 on, so KEY_1 + 2 asks for lane 2. The arrow asks for
    // more speed at the same time, so one call tests both kinds of key.
    mesa.services.keysDown = {KEY_1 + 2, KEY_RIGHT};
    mesa.game.UpdateCheatInput();
    // The target lies 5 below the current speed of 30 although the speed-up key is held, and the
    // lane key is ignored too.
    EXPECT_FLOAT_EQ(mesa.game.Runner().GetTargetSpeed(), 25.0f);
    EXPECT_FALSE(mesa.game.Runner().IsChangingLanes());
    mesa.services.boolSettings["TQ.Minigames.EnableCheatPlay"] = true;
    mesa.game.UpdateCheatInput();
    EXPECT_EQ(mesa.game.Runner().GetTargetLane(), 2);
    // The call changes the target and leaves the speed itself at 30, so the target is now 2 above
    // 30 and not 2 above the earlier 25.
    EXPECT_FLOAT_EQ(mesa.game.Runner().GetTargetSpeed(), 32.0f);
}

// Counts the log lines that begin with the filter's text. Searching backwards from position 0 can
// match just at the start of a line, and the rest is left open because the colour after the prefix
// varies.
size_t FilterOnCount(const RecordingMinigameServices& services) {
    return size_t(std::count_if(services.log.begin(), services.log.end(), [](const std::string& line) {
        return line.rfind("camera filter on ", 0) == 0;
    }));
}

// In keyboard play F7 turns the post effects' tint on in a lane's colour
// (once a press, not while held) and F6 turns it off.
TEST(TrackFieldGame, KeyboardPlayTurnsThePostEffectTintOnInALanesColourAndOff) {
    Mesa mesa;
    mesa.services.boolSettings["TQ.Minigames.EnableCheatPlay"] = true;
    mesa.services.keysDown = {KEY_F7};
    mesa.game.UpdateCheatInput();
    ASSERT_EQ(FilterOnCount(mesa.services), 1u);
    std::set<std::string> lanes;
    // Which lane's colour comes up is not fixed, so a line is prepared for each of the six lanes
    // and the logged one must be among them.
    for (int32_t lane = 0; lane < 6; ++lane) {
        const auto c = mesa.game.GetLaneColour(lane);
        char line[80];
        // The text must have the form the recording services log, with two decimals for each of
        // the four parts, because the lines are compared as whole strings.
        std::snprintf(line, sizeof line, "camera filter on %.2f %.2f %.2f %.2f", double(c[0]), double(c[1]),
                      double(c[2]), double(c[3]));
        lanes.insert(line);
    }
    for (const std::string& line : mesa.services.log) {
        if (line.rfind("camera filter on ", 0) == 0) {
            EXPECT_EQ(lanes.count(line), 1u) << line;
        }
    }
    // A press is a key that is down now and was not down before. With F7 in both sets it is merely
    // held, so the count stays at 1.
    mesa.services.keysWereDown = {KEY_F7};
    mesa.game.UpdateCheatInput();
    EXPECT_EQ(FilterOnCount(mesa.services), 1u) << "a held key is one press";
    mesa.services.keysDown = {KEY_F6};
    mesa.services.keysWereDown = {};
    mesa.game.UpdateCheatInput();
    EXPECT_EQ(mesa.services.CountLog("camera filter off"), 1u);
}

TEST(TrackFieldGame, TheMilepostBonusIsPaidASecondLaterOrAtTheNextPost) {
    Mesa mesa;
    // The tests reckon 20 units of grid distance to the metre: 299.9 m is 5998 units, and a speed
    // of 20 for 0.1 s adds the 2 units that reach 6000, which is 300.0 m.
    mesa.game.SetGridDistance(299.9f * 20.0f);
    mesa.game.Runner().SetSpeed(20.0f);
    mesa.game.UpdateDistance(0.1f);  // 300.0 m: the third post of 100 m
    EXPECT_EQ(mesa.game.GetMilepostsRewarded(), 3);
    // The bonus grows with the square of the post's number: 3 * 3 * 100 = 900 here, and 4 * 4 *
    // 100 = 1600 for the fourth post below. It is shown at once but held back from the score.
    EXPECT_EQ(mesa.game.GetPendingBonus(), 900);
    EXPECT_EQ(mesa.game.GetScore(), 0);
    EXPECT_EQ(mesa.services.CountLog("hud displayBonusScore \"900\""), 1u);
    // The runner stands still, so the eleven steps let 1.1 s pass without reaching another post,
    // which is just over the second that the bonus waits.
    mesa.game.Runner().SetSpeed(0.0f);
    for (int i = 0; i < 11; ++i) mesa.game.UpdateDistance(0.1f);
    EXPECT_EQ(mesa.game.GetScore(), 900);
    // A post reached before the second is up pays the waiting bonus first.
    mesa.game.SetGridDistance(399.9f * 20.0f);
    mesa.game.Runner().SetSpeed(20.0f);
    mesa.game.UpdateDistance(0.1f);
    // Jumps to the fifth post within a step of the fourth. The 1600 still waiting is paid at that
    // moment, and the fifth post's own bonus takes its place in waiting, so it is not yet in the
    // score.
    mesa.game.SetGridDistance(499.9f * 20.0f);
    mesa.game.UpdateDistance(0.1f);
    EXPECT_EQ(mesa.game.GetScore(), 900 + 1600);
}

TEST(TrackFieldGame, TheDistanceVoiceOversEndAtThreeThousandMetres) {
    Mesa mesa;
    mesa.game.Runner().SetSpeed(100.0f);
    size_t cues = 0;
    // At speed 100 a step of 0.25 s covers 25 units or 1.25 m, so 3300 m take about 2640 steps;
    // the 40000 merely keeps a runner that does not move from looping on. Going 300 m beyond the
    // last cue would show up a repeated one.
    for (int i = 0; i < 40000 && mesa.game.GetMetres() < 3300.0f; ++i) mesa.game.UpdateDistance(0.25f);
    for (int k = 12012; k <= 12026; ++k) cues += mesa.services.CountLog("sound PE_VO_" + std::to_string(k));
    EXPECT_EQ(cues, 15u);
    // The sum of 15 could also come from one cue twice and another left out, so the last one is
    // checked by itself.
    EXPECT_EQ(mesa.services.CountLog("sound PE_VO_12026"), 1u);
}

TEST(TrackFieldGame, LevelTimeNeverTakesTheClockPastItsLimitAndTheSpeedLevelStaysInRange) {
    Mesa mesa;
    mesa.game.SetTimeLeft(28.0f);
    mesa.game.OnRowCleared();
    // The first level asks for two cleared rows (ComboCount 2), so the second call is the one that
    // raises the level.
    mesa.game.OnRowCleared();  // the second row of level 1: level 2
    EXPECT_EQ(mesa.game.GetLevel(), 2);
    // 28 s plus the 5.7 s for the level would be 33.7 s, and the clock is cut to its limit of 30
    // s.
    EXPECT_FLOAT_EQ(mesa.game.GetTimeLeft(), 30.0f);
    // The bonus shown is the whole part of the 5.7 s, not the 2 s the clock had room for.
    EXPECT_EQ(mesa.services.CountLog("hud displayBonusTime \"5\""), 1u);
    EXPECT_EQ(mesa.services.CountLog("hud setLevelText \"2\""), 1u);
    for (int i = 0; i < 40; ++i) mesa.game.RaiseSpeedLevel();
    // Each raise adds 0.5001, so forty of them would come to about 20. The level stops at 9.0001,
    // and the lowering below stops at 0 in the same way.
    EXPECT_FLOAT_EQ(mesa.game.GetSpeedLevel(), 9.0001f);
    mesa.game.UpdateAudioParameters();
    EXPECT_EQ(mesa.services.CountLog("rtpc MST_speed_level 9.000"), 1u);
    for (int i = 0; i < 40; ++i) mesa.game.LowerSpeedLevel();
    EXPECT_FLOAT_EQ(mesa.game.GetSpeedLevel(), 0.0f);
}

// A row with one obstacle of the kind on the lane, just ahead of the runner.
TQTrackFieldRow RowAhead(Mesa& mesa, int32_t lane, int32_t kind, float ahead) {
    TQTrackFieldRow row;
    // The pool holds the 30 low obstacles first and the high ones from index 30, so these are the
    // first record of each kind.
    const size_t index = kind == 1 ? 0 : 30;
    auto& record = mesa.game.Pool()[index];
    // State 1 marks the record as in use, as it would be after a normal spawn.
    record.state = 1;
    record.lane = lane;
    const float y = mesa.game.Runner().GetPosition().y + ahead;
    mesa.game.SetObstacleY(index, y);
    row.kinds[size_t(lane)] = kind;
    // A row stores the record's place within its own kind, not its index in the whole pool: 0
    // means pool index 0 for a low obstacle and 30 for a high one.
    row.records[size_t(lane)] = 0;
    row.position = {mesa.LaneAt(lane).x, y, 0.0f};
    return row;
}

TEST(TrackFieldGame, ACrashHalvesTheSpeedTripsTheRunnerAndCostsTheRowsAndASpeedLevel) {
    Mesa mesa;
    // Rows that are already on the track are removed, so the row pushed below is the one that is
    // met and GetRows()[0] refers to it.
    mesa.game.Rows().clear();
    mesa.game.RaiseSpeedLevel();
    mesa.game.RaiseSpeedLevel();
    // One cleared row is not enough for the next level, but it gives the crash a count to take
    // back to 0.
    mesa.game.OnRowCleared();
    mesa.game.Rows().push_back(RowAhead(mesa, 0, 2, 1.0f));
    mesa.game.Runner().SetSpeed(80.0f);
    // At speed 80 a step of 0.1 s moves the row 8 units, from 1 ahead of the runner to 7 behind.
    // The crossing lies inside a single step, so it has to be found from the movement and not from
    // where the row ends up.
    mesa.game.UpdateRows(0.1f);
    EXPECT_FLOAT_EQ(mesa.game.Runner().GetSpeed(), 40.0f);
    EXPECT_EQ(mesa.game.Runner().GetState(), TQTrackFieldRunner::kTrip);
    ASSERT_EQ(mesa.game.GetRows().size(), 1u);
    // State 2 marks a crashed row. It stays on the track, and the mark keeps it from counting as
    // cleared later.
    EXPECT_EQ(mesa.game.GetRows()[0].state, 2);
    EXPECT_EQ(mesa.game.GetRowsClearedThisLevel(), 0);
    // Two raises and the cleared row add 0.5001 each, 1.5003 in total, and the crash takes off 1,
    // which leaves 0.5003.
    EXPECT_NEAR(mesa.game.GetSpeedLevel(), 0.5001f * 3 - 1.0f, 1e-4f);
    EXPECT_EQ(mesa.services.CountLog("sound Play_MST_crash"), 1u);
    // The crashed row, once passed, is not cleared.
    const int32_t level = mesa.game.GetLevel();
    mesa.game.UpdateRows(0.2f);
    EXPECT_EQ(mesa.game.GetRowsClearedThisLevel(), 0);
    EXPECT_EQ(mesa.game.GetLevel(), level);
    // The lane hint is out of sight below the track.
    const auto& moved = mesa.services.worldTextPositions;
    ASSERT_TRUE(moved.count(mesa.game.GetLaneHintSlot()));
    EXPECT_FLOAT_EQ(moved.at(mesa.game.GetLaneHintSlot())[2], -1985.0f);
}

// The rows send a frame's moves to the port in one batch: every moved
// obstacle still lands at its own lane, and a standing runner sends none.
TEST(TrackFieldGame, MovedObstaclesReachThePortAtTheirLanesAndAStandingRunnerSendsNone) {
    Mesa mesa;
    mesa.game.Rows().clear();
    // Both rows are far ahead of the runner, so no crash changes the speed while the movement is
    // measured: 40 * 0.25 s = 10 units.
    mesa.game.Rows().push_back(RowAhead(mesa, 3, 1, 500.0f));
    mesa.game.Rows().push_back(RowAhead(mesa, 5, 2, 600.0f));
    const auto& low = mesa.game.Pool()[0];
    const auto& high = mesa.game.Pool()[30];
    const float lowY = mesa.game.GetObstacleY(0), highY = mesa.game.GetObstacleY(30);
    mesa.game.Runner().SetSpeed(40.0f);
    mesa.game.UpdateRows(0.25f);
    // These are references into the recorded points, so they show what later updates write without
    // being looked up again.
    auto& lowAt = mesa.services.Find(low.entity)->points[tp::kPosition];
    auto& highAt = mesa.services.Find(high.entity)->points[tp::kPosition];
    EXPECT_FLOAT_EQ(lowAt[0], mesa.LaneAt(3).x);
    EXPECT_FLOAT_EQ(lowAt[1], lowY - 10.0f);
    EXPECT_FLOAT_EQ(lowAt[2], 0.0f);
    EXPECT_FLOAT_EQ(highAt[0], mesa.LaneAt(5).x);
    EXPECT_FLOAT_EQ(highAt[1], highY - 10.0f);
    EXPECT_FLOAT_EQ(mesa.game.GetObstacleY(0), lowY - 10.0f);
    // Values that no lane position would give. If they are still there after an update at speed 0,
    // nothing was sent for this obstacle.
    lowAt = {1.0f, 2.0f, 3.0f};
    mesa.game.Runner().SetSpeed(0.0f);
    mesa.game.UpdateRows(0.25f);
    EXPECT_EQ(lowAt, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// Obstacles keep their lane's x: when the lanes are laid again elsewhere,
// every obstacle in play is placed on its lane's new x from the next frame.
TEST(TrackFieldGame, ObstaclesFollowTheirLanesWhenTheTrackIsLaidAgain) {
    Mesa mesa;
    mesa.game.Rows().clear();
    mesa.game.Config().tremoloIntro = false;
    // Six obstacles from a list that allows just type 1, the low ones, so the row has an obstacle
    // on each of the six lanes and every lane's x can be checked.
    mesa.game.Config().levels[0].patterns = {{6, {false, true, false, false}}};
    mesa.game.SpawnNextPattern(0.0f);
    mesa.game.Runner().SetSpeed(40.0f);
    mesa.game.UpdateRows(0.1f);
    const TQTrackFieldPoint lane0 = mesa.LaneAt(0);
    // Lays the lanes again 7 units to the side, with the rows already in play. The y and z stay
    // the same, so x is the value that shows whether the obstacles followed.
    mesa.game.Track().Setup({lane0.x + 7.0f, lane0.y, lane0.z});
    mesa.game.UpdateRows(0.1f);
    ASSERT_EQ(mesa.game.GetRows().size(), 1u);
    const TQTrackFieldRow& row = mesa.game.GetRows()[0];
    int32_t placed = 0;
    for (int32_t lane = 0; lane < 6; ++lane) {
        const int32_t kind = row.kinds[size_t(lane)];
        if (kind != 1 && kind != 2) continue;
        SCOPED_TRACE(lane);
        // Turns the place within the kind back into a pool index: high obstacles begin at 30.
        const size_t index = size_t(row.records[size_t(lane)] + (kind == 2 ? 30 : 0));
        const auto& record = mesa.game.GetPool()[index];
        const auto& at = mesa.services.Find(record.entity)->points[tp::kPosition];
        // Lanes are 20 units apart, so lane 3 is expected at the old lane 0 plus 7 plus 60.
        EXPECT_FLOAT_EQ(at[0], lane0.x + 7.0f + 20.0f * float(lane));
        EXPECT_FLOAT_EQ(at[1], mesa.game.GetObstacleY(index));
        ++placed;
    }
    // Makes sure the loop really compared six obstacles; with an empty row it would pass without
    // checking anything.
    EXPECT_EQ(placed, 6);
}

// Either way along the track (a left-handed one runs toward -y), an
// obstacle crossing the runner on its lane crashes once, and the row goes
// behind the track's end with its obstacle hidden and given back.
TEST(TrackFieldGame, OnEitherHandsTrackACrossingCrashesAndARowBehindTheEndIsGivenBack) {
    for (bool left : {false, true}) {
        SCOPED_TRACE(left);
        Mesa mesa;
        // The hands are set before the row is made, as they decide the direction in which it will
        // move.
        mesa.game.SetPlayerHands(left, false);
        mesa.game.Rows().clear();
        // The row starts 1 unit before the runner in the direction of play, which is toward
        // smaller y for left-handed play, so both cases cross the runner in the first step.
        mesa.game.Rows().push_back(RowAhead(mesa, 0, 2, left ? -1.0f : 1.0f));
        const auto& record = mesa.game.GetPool()[30];
        mesa.game.Runner().SetSpeed(80.0f);
        mesa.game.UpdateRows(0.1f);
        EXPECT_EQ(mesa.services.CountLog("sound Play_MST_crash"), 1u);
        EXPECT_EQ(record.state, 2);
        ASSERT_EQ(mesa.game.GetRows().size(), 1u);
        EXPECT_EQ(mesa.game.GetRows()[0].state, 2);
        EXPECT_FLOAT_EQ(mesa.services.Find(record.entity)->points[tp::kPosition][1], mesa.game.GetObstacleY(30));
        for (int i = 0; i < 400 && !mesa.game.GetRows().empty(); ++i) {
            // The crash halves the speed, so it is set back to 80 before each step. A step then
            // covers 8 units, and 400 steps are ample for the row to leave the track.
            mesa.game.Runner().SetSpeed(80.0f);
            mesa.game.UpdateRows(0.1f);
        }
        EXPECT_TRUE(mesa.game.GetRows().empty());
        EXPECT_EQ(record.state, 0);
        EXPECT_FALSE(mesa.services.Find(record.entity)->visible);
        const float y = mesa.game.GetObstacleY(30);
        // A row is given up 100 units past the end it runs toward: beyond the far point for
        // left-handed play, behind the start of the lanes otherwise.
        EXPECT_TRUE(left ? y >= mesa.game.Track().GetFarPoint().y + 100.0f : y <= mesa.LaneAt(0).y - 100.0f);
        EXPECT_EQ(mesa.services.CountLog("sound Play_MST_crash"), 1u);
    }
}

TEST(TrackFieldGame, ALowObstacleUnderAJumpingRunnerDoesNotCrashAHighOneDoes) {
    for (int32_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        Mesa mesa;
        mesa.game.Rows().clear();
        mesa.game.Rows().push_back(RowAhead(mesa, 0, kind, 1.0f));
        mesa.game.Runner().SetSpeed(80.0f);
        mesa.game.Runner().SetRunning();
        // The jump is started right before the update, so the runner is in the air when the 4
        // units of this step (80 * 0.05 s) carry the obstacle across its position.
        mesa.game.Runner().Jump();
        mesa.game.UpdateRows(0.05f);
        EXPECT_EQ(mesa.services.CountLog("sound Play_MST_crash"), kind == 1 ? 0u : 1u);
        mesa.game.UpdateRows(0.05f);
        // The low obstacle that was jumped counts as a cleared row once it is behind the runner.
        // The crash with the high one leaves the count at 0.
        EXPECT_EQ(mesa.game.GetRowsClearedThisLevel(), kind == 1 ? 1 : 0);
    }
}

TEST(TrackFieldGame, AWrongLaneInAGapRunFailsItOnceAndAFailedRunIsRemovedWithoutCounting) {
    Mesa mesa;
    mesa.game.GapRuns().clear();
    TQTrackFieldGap gap;
    gap.kind = 1;
    // The runner is on lane 0, outside the gap's lanes 3 and 4, so it is in the wrong place from
    // the first update on.
    gap.firstLane = 3;
    gap.lastLane = 4;
    const float y = mesa.game.Runner().GetPosition().y;
    gap.start = {0.0f, y - 5.0f, 0.0f};
    gap.length = 40.0f;
    mesa.game.Track().AddGap(gap);
    // The gap is entered twice, on the track, where the current gap is looked up, and as a run in
    // state 0, which is what can be cleared or failed.
    mesa.game.GapRuns().push_back({gap, 0});
    mesa.game.Track().SetRunnerPosition(mesa.game.Runner().GetPosition());
    mesa.game.Track().FindCurrentGap();
    mesa.game.UpdateCurrentGap();
    EXPECT_TRUE(mesa.game.Runner().IsWading());
    // Puts the count at 1, so that the 0 below proves the failed run reset it.
    mesa.game.OnRowCleared();
    mesa.game.Runner().SetSpeed(10.0f);
    mesa.game.UpdateGapRuns(0.1f);
    EXPECT_EQ(mesa.game.GetGapRuns()[0].state, 2);
    EXPECT_EQ(mesa.game.GetRowsClearedThisLevel(), 0);
    mesa.game.UpdateGapRuns(0.1f);
    // At speed 10 a step covers 1 unit, and 35 of the gap's 40 units lay ahead of the runner at
    // the start, so forty more steps are enough to bring its end past the runner. The loop stops
    // as soon as the run is removed.
    for (int i = 0; i < 40 && !mesa.game.GetGapRuns().empty(); ++i) mesa.game.UpdateGapRuns(0.1f);
    EXPECT_TRUE(mesa.game.GetGapRuns().empty());
    EXPECT_EQ(mesa.game.GetRowsClearedThisLevel(), 0);
}

TEST(TrackFieldGame, TheFirstRowFollowsTheTremoloStretchAndLaterRowsTwoWaveDistancesAhead) {
    Mesa mesa;
    const float y = mesa.game.Runner().GetPosition().y;
    mesa.game.Rows().clear();
    // With the tremolo intro switched off the next pattern is an obstacle row, so each call below
    // adds exactly one.
    mesa.game.Config().tremoloIntro = false;
    mesa.game.Config().levels[0].patterns = {{2, {true, true, false, false}}};
    mesa.game.SpawnNextPattern(0.0f);
    ASSERT_EQ(mesa.game.GetRows().size(), 1u);
    // The wave distance of 10 m is 200 units and the tremolo stretch of 5 m another 100, at 20
    // units to the metre.
    EXPECT_FLOAT_EQ(mesa.game.GetRows()[0].position.y, y + 200.0f + 100.0f);
    mesa.game.SpawnNextPattern(0.0f);
    // Two wave distances of 200 units, measured from the runner and not from the row before.
    EXPECT_FLOAT_EQ(mesa.game.GetRows()[1].position.y, y + 400.0f);
    EXPECT_EQ(mesa.game.GetRowsSpawned(), 2);
}

TEST(TrackFieldGame, ObstaclesOfAKindWithEveryRecordInUseAreLeftOut) {
    Mesa mesa;
    mesa.game.Config().tremoloIntro = false;
    // Each pattern takes six low obstacles, so five of them use up the 30 records of that kind.
    mesa.game.Config().levels[0].patterns = {{6, {false, true, false, false}}};
    for (int i = 0; i < 5; ++i) mesa.game.SpawnNextPattern(0.0f);
    mesa.game.SpawnNextPattern(0.0f);
    const auto& last = mesa.game.GetRows().back();
    // The sixth row is still added, with -1 on each lane, which stands for no obstacle. Spawning
    // neither fails nor borrows high obstacles in place of the missing low ones.
    EXPECT_TRUE(std::all_of(last.kinds.begin(), last.kinds.end(), [](int32_t k) { return k == -1; }));
    const auto& pool = mesa.game.GetPool();
    EXPECT_EQ(std::count_if(pool.begin(), pool.begin() + 30, [](const auto& r) { return r.state == 1; }), 30);
}

TEST(TrackFieldGame, TheClockEndsTheGameWithTheMessageOfItsScore) {
    for (bool best : {false, true}) {
        SCOPED_TRACE(best);
        Mesa mesa;
        mesa.game.SetMessageTable({{"GameOverCondition1", {"Time!"}}, {"GameOverCondition2", {"Record!"}}});
        mesa.game.SetNewHighScore(best);
        mesa.game.SetTimeLeft(0.01f);
        // The step of 0.02 s is longer than the 0.01 s left. The clock stops at 0 and does not go
        // negative, and the return value 0 says that the song is over, where 1 means it goes on.
        EXPECT_EQ(mesa.game.UpdateSong(0.02f), 0);
        EXPECT_EQ(mesa.services.CountLog(best ? "world text Record!" : "world text Time!"), 1u);
        EXPECT_FLOAT_EQ(mesa.game.GetTimeLeft(), 0.0f);
    }
}

TEST(TrackFieldGame, PassingTheTopScorePopsANewHighScoreTextOnce) {
    Mesa mesa;
    mesa.game.SetMessageTable({{"NewHighScoreCondition1", {"Record!"}}});
    // The best score in this table is its last entry, 100. Scores of 55 and 60 beat lower entries
    // and must not bring up the text.
    mesa.game.SetLoadedTable({10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    mesa.game.ChangeState(kMinigamePlay, false);
    mesa.services.log.clear();
    const int32_t scores[4] = {55, 60, 101, 250};
    // The log is not cleared between the scores, so these are running totals: the text comes with
    // 101 and is not repeated for 250.
    const size_t pops[4] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(scores[i]);
        mesa.game.SetScore(scores[i]);
        mesa.game.UpdateFrameHud();
        EXPECT_EQ(mesa.services.CountLog("hud PopMsg \"Record!\""), pops[i]);
    }
}

TEST(TrackFieldGame, TheLastSecondsCallTheirVoiceOvers) {
    Mesa mesa;
    mesa.game.SetTimeLeft(5.5f);
    // 5.5 s in steps of 0.1 s take about 55 calls, so sixty reach the end of the clock, where the
    // loop leaves. Each second from the last five has its own cue and must sound once, although
    // several frames fall within it.
    for (int i = 0; i < 60; ++i) {
        if (mesa.game.UpdateSong(0.1f) == 0) break;
        mesa.game.UpdateFrameHud();
    }
    for (int k = 17003; k <= 17007; ++k)
        EXPECT_EQ(mesa.services.CountLog("sound PE_VO_" + std::to_string(k)), 1u) << k;
}

TEST(TrackFieldGame, CoverPlayHoldsTheClockAndCallsNoTimeNorMusic) {
    Mesa mesa;
    mesa.game.SetMakeSomeNoiseCover(true);
    ASSERT_TRUE(mesa.game.IsAttractPlay());
    mesa.services.log.clear();
    // 100 steps of 0.05 s are 5 s of play, enough for a running clock to show a clear difference
    // from its 30 s.
    for (int i = 0; i < 100; ++i) {
        mesa.game.UpdateSong(0.05f);
        mesa.game.UpdateFrameHud();
    }
    EXPECT_FLOAT_EQ(mesa.game.GetTimeLeft(), 30.0f);
    for (const std::string& line : mesa.services.log) EXPECT_EQ(line.find("setGameTime"), std::string::npos) << line;
    EXPECT_EQ(mesa.services.CountLog("sound Play_MST"), 0u);
    // The cover runs on its own: the runner speeds up.
    EXPECT_GT(mesa.game.Runner().GetSpeed(), 0.0f);
}

TEST(TrackFieldGame, TheEndSequenceSlowsCelebratesSoundsAndShowsTheTable) {
    Mesa mesa;
    mesa.game.AddPoints(1234);
    mesa.game.EnterGameOver();
    float t = 0.0f;
    // A value of -1 means not seen yet. Each time is stored once, at the first step in which its
    // event shows, and an event that fails to come leaves -1 and fails its check.
    float atCelebration = -1.0f, atSound = -1.0f, atTable = -1.0f;
    uint16_t result = 1;
    // The sequence returns 1 while it runs; the limit of 20 s keeps the test from hanging if it
    // does not end.
    while (result == 1 && t < 20.0f) {
        result = mesa.game.UpdateGameOver(0.1f);
        t += 0.1f;
        if (atCelebration < 0 && mesa.game.Runner().GetState() == TQTrackFieldRunner::kCelebrate) atCelebration = t;
        if (atSound < 0 && mesa.services.CountLog("sound Play_MST_end_normal") == 1) atSound = t;
        if (atTable < 0 && mesa.services.CountLog("hud showScoreTable \"Minigame Geese|quack|Score: 1,234|quack|HighScore: false|quack\"") == 1)
            atTable = t;
    }
    EXPECT_EQ(result, 0);
    // The sound comes 1 s after the celebration, the table 1 s after the sound and the end 12 s
    // after the table. The tolerance of 0.11 allows for one step of 0.1 s, as the times are read
    // after the step, and a little rounding.
    EXPECT_NEAR(t, 16.6f, 0.11f);
    EXPECT_NEAR(atCelebration, 2.6f, 0.11f);
    EXPECT_NEAR(atSound, 3.6f, 0.11f);
    EXPECT_NEAR(atTable, 4.6f, 0.11f);
    EXPECT_EQ(mesa.services.CountLog("sound PE_VO_12011"), 1u);
}

TEST(TrackFieldGame, CameraMovesDoNotRepeatUntilAllFiveWereUsed) {
    Mesa mesa;
    for (int round = 0; round < 3; ++round) {
        std::set<int32_t> moves;
        for (int i = 0; i < 5; ++i) {
            mesa.game.ChooseCameraMove();
            moves.insert(mesa.game.GetCameraMoveTarget());
        }
        // Five draws can fill a set of five just when none of them repeats. Running three rounds
        // shows that the choice starts afresh after the fifth draw.
        EXPECT_EQ(moves, (std::set<int32_t>{0, 2, 4, 6, 8})) << round;
    }
}

TEST(TrackFieldGame, ATurnStaysUntilTheNextMoveTurnsItBack) {
    Mesa mesa;
    auto& hand = mesa.game.Config().rightHand;
    hand.turn = {10.0f, 10.0f, 20.0f, 0.5f};
    // Drawn until a left turn comes up.
    for (int i = 0; i < 50 && mesa.game.GetCameraMoveTarget() != 2; ++i) mesa.game.ChooseCameraMove();
    ASSERT_EQ(mesa.game.GetCameraMoveTarget(), 2);
    // Five seconds of updates, long enough for the turn to finish and then be held. The angle must
    // still be there, as a finished turn does not undo itself.
    for (int i = 0; i < 100; ++i) mesa.game.UpdateCameraTurn(0.05f);
    EXPECT_EQ(mesa.game.GetCameraMoveState(), 2);
    EXPECT_NEAR(mesa.game.GetTurnAngle(), 10.0f, 1.01f);
    // Then a move that is no turn: the camera only turns back.
    for (int i = 0; i < 50 && mesa.game.GetCameraMoveTarget() <= 4; ++i) mesa.game.ChooseCameraMove();
    ASSERT_GT(mesa.game.GetCameraMoveTarget(), 4);
    for (int i = 0; i < 30; ++i) mesa.game.UpdateCameraTurn(0.05f);
    EXPECT_FLOAT_EQ(mesa.game.GetTurnAngle(), 0.0f);
}

// The spheres drift against the run at their speeds times the share of the
// top speed; the small one wraps only while the large one is well inside.
// The see-through parts sort in their order: the star lights' glows (101)
// before the sky's spheres (1005); the meteors' trails come after both.
TEST(TrackFieldGame, TheSpheresAndStarLightsSortTheirSeeThroughParts) {
    Mesa mesa;
    const auto& sky = mesa.services.Find(mesa.sky)->nodeAlphaSorting;
    EXPECT_EQ(sky, (std::map<std::string, uint16_t>{{"Sphere01", 1005}, {"Sphere02", 1005}}));
    for (MinigameEntityId star : mesa.stars) {
        const auto& nodes = mesa.services.Find(star)->nodeAlphaSorting;
        ASSERT_EQ(nodes.size(), 8u);
        // Three names out of the eight stand for the rest: the plain node and two of the numbered
        // ones.
        for (const char* node : {"Editable Poly", "Editable Poly@#0", "Editable Poly@#6"})
            EXPECT_EQ(nodes.at(node), 101) << node;
    }
}

TEST(TrackFieldGame, TheSkySpheresDriftWithTheRunnerAndWrapApart) {
    Mesa mesa;
    auto& c = mesa.game.Config();
    // With these speeds at full run half a second moves the large sphere by 5 and the small one by
    // 10, both toward smaller x.
    c.sphereLargeSpeed = 10.0f;
    c.sphereSmallSpeed = 20.0f;
    c.sphereLargeLeftEdge = -100.0f;
    c.sphereLargeRightEdge = 100.0f;
    c.sphereSmallLeftEdge = -30.0f;
    c.sphereSmallRightEdge = 50.0f;
    auto& places = mesa.services.Find(mesa.sky)->placements;
    const int32_t calls = mesa.services.Find(mesa.sky)->placeCalls;
    mesa.game.Runner().SetSpeed(0.0f);
    mesa.game.UpdateSpheres(0.5f);
    EXPECT_EQ(mesa.services.Find(mesa.sky)->placeCalls, calls) << "a standing runner moves no sphere";
    // The drift scales with the share of the maximum speed, so the maximum makes the factor 1 and
    // the configured speeds can be read straight from the results.
    mesa.game.Runner().SetSpeed(mesa.game.Runner().GetMaximumSpeed());
    mesa.game.UpdateSpheres(0.5f);
    EXPECT_FLOAT_EQ(places["Sphere01"].translation[0], -5.0f);
    EXPECT_FLOAT_EQ(places["Sphere02"].translation[0], -10.0f);
    EXPECT_FLOAT_EQ(places["Sphere01"].translation[1], 300.0f);
    mesa.game.UpdateSpheres(1.0f);  // small at -30, large at -15: not inside enough (-20)
    EXPECT_FLOAT_EQ(places["Sphere02"].translation[0], -30.0f);
    mesa.game.UpdateSpheres(0.6f);  // small -42, large -21: wraps
    EXPECT_FLOAT_EQ(places["Sphere02"].translation[0], 50.0f);
    EXPECT_FLOAT_EQ(places["Sphere01"].translation[0], -21.0f);
    // Its world position went along (the star lights read it).
    EXPECT_FLOAT_EQ(mesa.services.Find(mesa.sky)->nodes["Sphere01"][0], -21.0f);
    // Left-handed play drifts the other way; the reset brings them home.
    mesa.game.SetPlayerHands(true, false);
    // The large sphere stood at -21 and now moves 5 the other way, to -16.
    mesa.game.UpdateSpheres(0.5f);
    EXPECT_FLOAT_EQ(places["Sphere01"].translation[0], -16.0f);
    mesa.game.RestoreSpheres();
    EXPECT_FLOAT_EQ(places["Sphere01"].translation[0], 0.0f);
    EXPECT_FLOAT_EQ(places["Sphere02"].translation[0], 0.0f);
}

// A level-up flashes the star lights at the spheres; while held they stay
// ahead of the drifting spheres; the visual reset hides them.
TEST(TrackFieldGame, StarLightsFlashAtTheSpheresAndFollowThem) {
    Mesa mesa;
    EXPECT_FALSE(mesa.services.Find(mesa.stars[0])->visible);
    mesa.game.ShowStarLights();
    EXPECT_EQ(mesa.services.CountLog("sound Play_MST_star_light"), 1u);
    auto& light1 = mesa.services.Find(mesa.stars[0])->points[tp::kPosition];
    auto& light2 = mesa.services.Find(mesa.stars[1])->points[tp::kPosition];
    EXPECT_EQ(light1, (std::vector<float>{0.0f, 300.0f, 60.0f}));
    EXPECT_EQ(light2, (std::vector<float>{80.0f, 200.0f, 60.0f}));
    EXPECT_TRUE(mesa.services.Find(mesa.stars[1])->visible);
    mesa.game.Config().sphereLargeSpeed = 10.0f;
    // The edges are moved far out so that neither sphere wraps during the step and the lights' new
    // places come from the drift alone.
    mesa.game.Config().sphereLargeLeftEdge = -1000.0f;
    mesa.game.Config().sphereSmallLeftEdge = -1000.0f;
    mesa.game.Runner().SetSpeed(mesa.game.Runner().GetMaximumSpeed());
    mesa.game.UpdateSpheres(1.0f);
    mesa.game.UpdateStarLights();
    // The large sphere drifted 10 units to x = -10, and its light is held 100 ahead of it, at 90.
    // At the flash the light stood right on the sphere.
    EXPECT_EQ(light1, (std::vector<float>{90.0f, 300.0f, 60.0f}));
    EXPECT_EQ(light2, (std::vector<float>{70.0f, 200.0f, 40.0f}));
    mesa.game.ResetSceneVisuals();
    EXPECT_FALSE(mesa.services.Find(mesa.stars[0])->visible);
    EXPECT_FALSE(mesa.game.IsStarLightHeld(0));
}

// On the title the sky takes the camera's turn with its axes exchanged, at
// a scale of 1.
TEST(TrackFieldGame, TheSkyTurnsWithTheCamera) {
    Mesa mesa;
    mesa.services.Find(mesa.sky)->placements[""].scale = 3.0f;
    mesa.services.Find(mesa.sky)->placements[""].translation = {1.0f, 2.0f, 3.0f};
    mesa.game.SkyFollowCamera();
    const MinigameNodePlacement& sky = mesa.services.Find(mesa.sky)->placements[""];
    // The camera's 1 to 9 make the effect visible: the matrix is transposed and its first two
    // columns are then exchanged, so the first row 1, 4, 7 becomes 4, 1, 7.
    EXPECT_EQ(sky.rotation, (std::array<float, 9>{4, 1, 7, 5, 2, 8, 6, 3, 9}));
    EXPECT_FLOAT_EQ(sky.scale, 1.0f);
    // Only the turn and the scale are replaced. The sky keeps its own position, so a change that
    // writes the whole placement must carry the translation over.
    EXPECT_EQ(sky.translation, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
}

// Past the trigger speed the camera backs off along its view up to the
// limit; slower again it comes back along the saved view, the last step
// cut to what was left.
TEST(TrackFieldGame, AFastRunnerZoomsTheCameraOutAndASlowOneBackIn) {
    Mesa mesa;
    TQMinigameCamera* camera = mesa.services.GetCameraComponent(mesa.camera);
    ASSERT_NE(camera, nullptr);
    const TQVector3 start = camera->GetPosition();
    const TQVector3 view = camera->Forward();
    // With a zero view vector each position check below would also hold for a camera that does not
    // move at all.
    ASSERT_GT(std::fabs(view.x) + std::fabs(view.y) + std::fabs(view.z), 0.5f);
    auto& c = mesa.game.Config();
    c.zoomOutLength = 10.0f;
    c.zoomOutSpeed = 4.0f;
    c.zoomOutTrigger = 20.0f;
    // The pose must be saved before the zoom begins: the way back follows the saved view, and the
    // reset returns to the saved position.
    mesa.game.SaveCameraPose();
    mesa.game.Runner().SetSpeed(30.0f);
    for (int i = 0; i < 8; ++i) mesa.game.UpdateCameraZoom(1.0f);  // 4, 8, 10 (capped), then no more
    // The zoom value is cut to the limit of 10 while the third step still moves the camera its
    // full 4, so the camera ends 12 units out.
    EXPECT_FLOAT_EQ(mesa.game.GetZoom(), 10.0f);
    EXPECT_NEAR(camera->GetPosition().x, start.x - 12.0f * view.x, 1e-4f);  // three full steps
    EXPECT_NEAR(camera->GetPosition().y, start.y - 12.0f * view.y, 1e-4f);
    mesa.game.Runner().SetSpeed(10.0f);
    for (int i = 0; i < 2; ++i) mesa.game.UpdateCameraZoom(1.0f);  // 6, 2
    mesa.game.UpdateCameraZoom(1.0f);                              // -2: only 2 back
    // The value goes on by a whole step, 2 - 4 = -2, while the camera moves just the 2 that were
    // left. It has come back 4 + 4 + 2 = 10 of its 12 units and rests 2 short of the start.
    EXPECT_FLOAT_EQ(mesa.game.GetZoom(), -2.0f);
    EXPECT_NEAR(camera->GetPosition().x, start.x - 2.0f * view.x, 1e-4f);
    mesa.game.UpdateCameraZoom(1.0f);  // nothing left to come back
    EXPECT_NEAR(camera->GetPosition().x, start.x - 2.0f * view.x, 1e-4f);
    // The end's review move draws it along the saved view; the reset puts
    // it back where it was saved.
    c.reviewCameraSpeed = 8.0f;
    mesa.game.UpdateReviewCamera(0.5f);
    EXPECT_NEAR(camera->GetPosition().x, start.x, 1e-4f);
    mesa.game.RestoreCameraPose();
    EXPECT_NEAR(camera->GetPosition().y, start.y, 1e-4f);
    EXPECT_FLOAT_EQ(mesa.game.GetZoom(), 0.0f);
}

// The title screen comes up at the logo's "match" key, every frame until
// the logo's sequence ends; then the logo goes and stops listening.
TEST(TrackFieldGame, TheTitleScreenComesUpAtTheLogosMatchKeyAndTheLogoGoesAtItsEnd) {
    Mesa mesa;
    // The fixture has already gone on to the song, so the title is entered again to get the logo
    // playing and listened to.
    mesa.game.EnterTitle();
    EXPECT_TRUE(mesa.services.Find(mesa.logo)->visible);
    EXPECT_TRUE(mesa.game.IsLogoShown());
    mesa.game.UpdateTitle(0.125f);
    EXPECT_EQ(mesa.services.CountLog("hud showTitleScreen \"WIN32\""), 0u);
    // The return value tells whether a listener took the key, which is how the test sees what the
    // game is listening for.
    ASSERT_TRUE(mesa.services.PassTextKey(mesa.logo, "Logo", "match"));
    EXPECT_FALSE(mesa.services.PassTextKey(mesa.logo, "Logo", "start")) << "only its match key";
    mesa.game.UpdateTitle(0.125f);
    mesa.game.UpdateTitle(0.125f);
    EXPECT_EQ(mesa.services.CountLog("hud showTitleScreen \"WIN32\""), 2u);
    EXPECT_TRUE(mesa.services.Find(mesa.logo)->visible) << "the logo plays to its end";
    ASSERT_TRUE(mesa.services.EndSequence(mesa.logo, "Logo"));
    mesa.game.UpdateTitle(0.125f);
    // The update that notices the end still shows the screen once, a third time, and then hides
    // the logo. The count stays at 3 from there on.
    EXPECT_EQ(mesa.services.CountLog("hud showTitleScreen \"WIN32\""), 3u);
    EXPECT_EQ(mesa.services.CountLog("hud skipTitleScreen"), 0u);
    EXPECT_FALSE(mesa.services.Find(mesa.logo)->visible);
    EXPECT_FALSE(mesa.game.GetLogoListener().IsMatched());
    EXPECT_FALSE(mesa.game.GetLogoListener().IsEnded());
    EXPECT_FALSE(mesa.services.EndSequence(mesa.logo, "Logo")) << "still listening to its end";
    EXPECT_FALSE(mesa.services.PassTextKey(mesa.logo, "Logo", "match")) << "still listening to its key";
    mesa.game.UpdateTitle(0.125f);
    EXPECT_EQ(mesa.services.CountLog("hud showTitleScreen \"WIN32\""), 3u);
}

// Stopped or unloaded on the title while the logo plays, the game stops
// listening to the logo then, not in its destructor (which the session
// runs after its services have gone).
TEST(TrackFieldGame, StoppingOrUnloadingOnTheTitleStopsListeningToTheLogo) {
    for (bool unload : {false, true}) {
        SCOPED_TRACE(unload);
        Mesa mesa;
        mesa.game.EnterTitle();
        const auto listened = std::make_pair(mesa.logo, std::string("Logo"));
        // The subscript would add an empty entry if nobody listened, so comparing with null fails
        // in that case as it should.
        ASSERT_NE(mesa.services.sequenceListeners[listened], nullptr);
        if (unload)
            mesa.game.UnloadSong();
        else
            mesa.game.Stop();
        // The entry itself must be gone, not merely set to null. The key listeners are checked as
        // well, because the logo is listened to in both ways.
        EXPECT_EQ(mesa.services.sequenceListeners.count(listened), 0u);
        EXPECT_TRUE(mesa.services.textKeyListeners.empty());
        EXPECT_FALSE(mesa.services.EndSequence(mesa.logo, "Logo"));
        EXPECT_FALSE(mesa.services.PassTextKey(mesa.logo, "Logo", "match"));
    }
}

// A logo that ends without its key leaves the title screen down until a
// skip; a title without a logo actor has its screen up at once.
TEST(TrackFieldGame, ALogoWithoutItsKeyWaitsForASkipAndNoLogoShowsTheScreenAtOnce) {
    Mesa mesa;
    mesa.game.EnterTitle();
    // The sequence ends without its match key having passed, so there is nothing to bring the
    // title screen up, but the logo is still put away.
    ASSERT_TRUE(mesa.services.EndSequence(mesa.logo, "Logo"));
    mesa.game.UpdateTitle(0.125f);
    EXPECT_EQ(mesa.services.CountLog("hud showTitleScreen \"WIN32\""), 0u);
    EXPECT_FALSE(mesa.game.IsLogoShown());
    // Takes the logo reference off the game's entity. The qualified name is needed because the
    // fixture's own game member hides the entity's.
    mesa.services.Find(mesa.TestWorld::game)->refs[tp::kLogo] = kNoMinigameEntity;
    mesa.game.EnterTitle();
    EXPECT_EQ(mesa.services.CountLog("hud showTitleScreen \"WIN32\""), 1u);
    EXPECT_FALSE(mesa.game.IsLogoShown());
}

TEST(TrackFieldGame, TheTintFadeStartsAfterItsDelayAndLastsItsFade) {
    Mesa mesa;
    const auto from = mesa.game.GetTintColour();
    mesa.game.SetTintTarget(4);
    const auto to = mesa.game.GetLaneColour(4);
    // 16 * 0.125 s is exactly the delay of 2 s. Steps of 0.125 add up without rounding in binary,
    // so the test can stop right on the borders of the delay and the fade.
    for (int i = 0; i < 16; ++i) mesa.game.UpdateTintFade(0.125f);  // 2 s: not yet
    EXPECT_EQ(mesa.game.GetTintColour(), from);
    for (int i = 0; i < 2; ++i) mesa.game.UpdateTintFade(0.125f);  // half the fade
    // Two steps are 0.25 s, half of the 0.5 s fade, so the colour is midway between the two.
    EXPECT_NEAR(mesa.game.GetTintColour()[1], from[1] + (to[1] - from[1]) * 0.5f, 1e-4f);
    for (int i = 0; i < 2; ++i) mesa.game.UpdateTintFade(0.125f);
    EXPECT_NEAR(mesa.game.GetTintColour()[1], to[1], 1e-4f);
    // The same lane again does not start over.
    mesa.game.SetTintTarget(4);
    mesa.game.UpdateTintFade(0.125f);
    EXPECT_NEAR(mesa.game.GetTintColour()[1], to[1], 1e-4f);
}

TEST(TrackFieldGame, TheGapHintComesOnceAtTheFirstCrossingOf160Metres) {
    Mesa mesa;
    mesa.game.SetMessageTable({{"ChangeLane", {"Change lanes!"}}});
    mesa.game.Runner().SetSpeed(40.0f);
    // 159.9 m is 3198 units; a speed of 40 for 0.1 s adds 4 and gives 3202, which is 160.1 m, so
    // this one step crosses the mark.
    mesa.game.SetGridDistance(159.9f * 20.0f);
    mesa.game.UpdateDistance(0.1f);
    EXPECT_EQ(mesa.services.CountLog("world text Change lanes!"), 1u);
    EXPECT_GE(mesa.game.GetGapHintSlot(), 0);
    // Sets the distance back and crosses the mark a second time; the count must stay at 1.
    mesa.game.SetGridDistance(159.9f * 20.0f);
    mesa.game.UpdateDistance(0.1f);
    EXPECT_EQ(mesa.services.CountLog("world text Change lanes!"), 1u);
}

TEST(TrackFieldGame, AGridOfZeroInTheFileKeepsTheDistanceFinite) {
    // The file now has two GridsPerMeter tags, the usual 4 and after it the 0.
    Mesa mesa(LaneDashConfig("<GridsPerMeter>0</GridsPerMeter>"));
    mesa.game.Config().Load(mesa.services, TrackFieldConfigPath(false).c_str());
    mesa.game.Runner().SetSpeed(50.0f);
    mesa.game.UpdateDistance(1.0f);
    EXPECT_TRUE(std::isfinite(mesa.game.GetMetres()));
    // The distance still uses 20 units to the metre, so 50 units come to 2.5 m.
    EXPECT_FLOAT_EQ(mesa.game.GetMetres(), 50.0f / 20.0f);
}

TEST(TrackFieldGame, AFullSongFrameRunsTheRowsAndTheGapsTowardTheRunner) {
    Mesa mesa;
    mesa.game.Runner().SetSpeed(100.0f);
    // Without input the cover's autopilot does not steer: speed held by hand.
    for (int i = 0; i < 300; ++i) {
        mesa.game.Runner().SetSpeed(100.0f);
        // 300 frames of 1/60 s are 5 s, or 500 units at speed 100. The check for more than 400
        // leaves room for slowing within a frame, as the speed is set back to 100 before each one.
        if (mesa.game.UpdateSong(1.0f / 60.0f) != 1) break;
    }
    EXPECT_GT(mesa.game.GetGridDistance(), 400.0f);
    // What is spawned may be an obstacle row or a gap run, so either one is enough.
    EXPECT_GT(mesa.game.GetRowsSpawned() + int32_t(mesa.game.GetGapRuns().size()), 0);
    EXPECT_TRUE(mesa.game.IsTremoloIntroDone());
}

}  // namespace
