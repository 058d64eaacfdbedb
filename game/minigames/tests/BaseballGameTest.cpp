// The baseball game on the recording services with a scripted detector and
// a scripted marker clock: the at-bat's judging, strikes, outs and scoring,
// the runners' points, the screens' timings and the looks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/minigames/baseball/BaseballGame.h"
#include "game/minigames/baseball/BaseballMarkers.h"
#include "game/minigames/tests/MinigameTestGames.h"
#include "tov/Math/Random.h"

namespace {

namespace bbp = baseball_property;

// Plays the baseball game from pitch to result, with a scripted player in place of the instrument
// and a clock that sends the music markers. The config text built here gives the game one tempo
// level and one playable note, string 0 fret 3, so a test knows its time caps and its chance of a
// curve ball. Stadium builds the world, enters the song and clears the log; Frame then sends a due
// marker before the game's step, and PlayPitch answers when the play hint says so. Many of the
// looks tests skip the pitch, set the game's fields and call its methods directly.
std::string StadiumConfig(int32_t tempo, const char* curve = "0", const char* singleCap = "0.4") {
    const std::string t = std::to_string(tempo);
    return std::string(
               "<song><BaseballConfig InputDelay=\"0.1\" BendInputDelay=\"0.1\" "
               "BeatHintTimes=\"5\"><BallFlyTime Single=\"1\" Double=\"1\" Triple=\"1\" "
               "Homerun=\"1.5\"/></BaseballConfig><TimeCapConfig>"
               "<NormalDetectionForFastBall HomeRunTimeCap=\"0.1\" TripleTimeCap=\"0.2\" "
               "DoubleTimeCap=\"0.3\" SingleTimeCap=\"") +
           singleCap +
           "\"/><BendDetectionForCurveBall HomeRunTimeCap=\"0.1\" TripleTimeCap=\"0.2\" "
           "DoubleTimeCap=\"0.3\" SingleTimeCap=\"0.4\"/></TimeCapConfig><NoteRanges>"
           "<NoteRange MaxLevel=\"-1\" MinTempoLevel=\"" +
           t + "\" MaxTempoLevel=\"" + t + "\" CurveBallPer=\"" + curve +
           "\"><E-String AvailableFrets=\"3\"/><A-String AvailableFrets=\"\"/>"
           "<D-String AvailableFrets=\"\"/><G-String AvailableFrets=\"\"/>"
           "<B-String AvailableFrets=\"\"/><e-String AvailableFrets=\"\"/>"
           "<BendLevelPercent LevelOne=\"0\" LevelTwo=\"100\" LevelThree=\"0\"/></NoteRange>"
           "</NoteRanges></song>";
}

// How the scripted player answers a pitch.
enum class Swing { kNone, kEarly, kLate, kWrong };

// The instrument is read when the game is made, so it is set first.
struct StadiumInstrument : TestWorld {
    // As a base class this runs before Stadium's members are built, so the settings are in place
    // when the game member is constructed. In the body of Stadium's own constructor they would
    // come too late.
    StadiumInstrument(bool bass, bool leftHanded, bool inverted) {
        services.intSettings["GuitarClass"] = bass ? 2 : 1;
        services.playerOptions["LeftHandGuitar"] = leftHanded;
        services.playerOptions["InvertGuitarStrings"] = inverted;
    }
};

// The game member hides the entity id of the same name in TestWorld, so that id has to be written
// as TestWorld::game.
struct Stadium : StadiumInstrument {
    TQMinigame_Baseball game;
    std::vector<MinigameEntityId> lanes, spotlights, cones, boards, lights;
    MinigameEntityId hitSign = 0, stringMarker = 0, camera = 0;
    float dt = 0.005f;
    float clock = 0.0f;
    // The first Frame sends a marker at once, since the clock is already past 0; the next are due
    // at 0.5, 1.0 and so on.
    float nextMarker = 0.0f;
    bool markers = true;

    // The defaults give a right-handed guitar at tempo level 1 without curve balls. singleCap
    // changes the single's time cap for fast balls; the curve ball's own caps are fixed in the
    // config text.
    explicit Stadium(int32_t tempo = 1, const char* curve = "0", const char* singleCap = "0.4",
                     bool bass = false, bool leftHanded = false, bool inverted = false,
                     bool textured = false)
        : StadiumInstrument(bass, leftHanded, inverted) {
        services.loadedModels = {"TQGame_BaseballBatter", "TQGame_BaseballDustFX",
                                 "TQGame_Baseball_CeleFX_0", "TQGame_Baseball_CeleFX_1",
                                 "TQGame_Baseball_CeleFX_2"};
        // Stored under the path for the chosen instrument, so the bass tests show that the game
        // asks for the bass file.
        services.files[TQBaseballConfig::Path(bass).c_str()] =
            StadiumConfig(tempo, curve, singleCap);
        auto& g = *services.Find(TestWorld::game);
        for (uint32_t property :
             {bbp::kPitcher, bbp::kBall, bbp::kCrowd, bbp::kHomeRunBall, bbp::kTripleBall,
              bbp::kGroundHit, bbp::kHitFlash, bbp::kStringPanel, bbp::kStringPanelBack,
              bbp::kScoreboard, bbp::kTopScoreboard, bbp::kTitlePrompt, bbp::kGrandSlamA,
              bbp::kGrandSlamB}) {
            g.refs[property] = services.AddEntity("Part");
        }
        hitSign = g.refs[bbp::kHitSign] = services.AddEntity("HitSign");
        camera = g.refs[minigame_property::kSceneCamera] = services.AddEntity("Camera");
        services.Find(camera)->floats[bbp::kCameraValueA] = 40.0f;
        services.Find(camera)->floats[bbp::kCameraValueB] = 50.0f;
        stringMarker = g.refs[bbp::kStringMarker] = services.AddEntity("Marker");
        for (uint32_t property : bbp::kFielders) g.refs[property] = services.AddEntity("Fielder");
        for (int i = 0; i < 6; ++i) {
            const MinigameEntityId lane = services.AddEntity("Lane");
            services.Find(lane)->ints[bbp::kLaneIndex] = 5 - i;  // listed in any order
            services.Find(lane)->points[minigame_property::kPosition] = {0.0f, float(5 - i) * 10.0f,
                                                                         0.0f};
            // The game's list holds the lanes from 5 down to 0, while inserting at the front
            // leaves the test's own vector ascending: lanes[2] is the lane with index 2 at height
            // 20.
            lanes.insert(lanes.begin(), lane);
            g.lists[bbp::kStringLanes].push_back(lane);
        }
        for (int i = 0; i < 4; ++i) {
            spotlights.push_back(services.AddEntity("Spotlight"));
            services.Find(spotlights.back())->ints[bbp::kSpotlightIndex] = i;
            g.lists[bbp::kSpotlights].push_back(spotlights.back());
            cones.push_back(services.AddEntity("Cone"));
            services.Find(cones.back())->ints[bbp::kConeIndex] = i;
            g.lists[bbp::kSpotlightCones].push_back(cones.back());
            boards.push_back(services.AddEntity("Board"));
            services.Find(boards.back())->ints[bbp::kBaseBoardIndex] = i;
            g.lists[bbp::kBaseBoards].push_back(boards.back());
        }
        for (int i = 0; i < 3; ++i) {
            lights.push_back(services.AddEntity("Light"));
            // The dimming test divides by this starting level of 2 to get a share of full light.
            services.lights[lights.back()] = 2.0f;
            g.lists[bbp::kStadiumLights].push_back(lights.back());
        }
        if (textured) {
            // Spotlight i's light is on its node "spotlight0<4 - i>"; the
            // sign's first two parts show their unlit textures.
            for (int i = 0; i < 4; ++i) {
                // The node numbers run against the index: spotlight 0 has its light on
                // spotlight04, spotlight 3 on spotlight01.
                services.Find(spotlights[size_t(i)])->nodeTextures["spotlight0" +
                                                                   std::to_string(4 - i)] =
                    "light" + std::to_string(i);
            }
            services.Find(hitSign)->nodeTextures = {{"Object01", "unlitA"}, {"Object02", "unlitB"}};
            for (size_t i = 0; i < 4; ++i)
                g.strings[bbp::kTextureNames[i]] = "SignTexture" + std::to_string(i);
            services.files["Data\\SignA.dds"] = "image";
            services.files["Data\\SignB.dds"] = "image";
        }
        services.onsetScript.assign(1, -1);
        // The game has to be initialised before it can enter the title and the song. The log is
        // cleared last, so a test counts just what its own calls write.
        game.InitWithEntity(TestWorld::game, 0);
        game.SetMakeSomeNoiseCover(false);
        game.EnterTitle();
        game.EnterSong();
        services.log.clear();
    }

    // One frame: the sound engine's marker (every 0.5 s, a 120 bpm loop)
    // first, then the game's song step.
    void Frame(int32_t note = -1) {
        services.AdvanceFrame();
        // The script is indexed by frame number, so it is grown to reach the current frame, with
        // -1 for no note, before this frame's note goes in.
        services.onsetScript.resize(services.Frame() + 1, -1);
        services.onsetScript[services.Frame()] = note;
        clock += dt;
        if (markers && clock >= nextMarker) {
            // Adding 0.5 to the last due time, not to the clock, keeps the beat from drifting by
            // part of a step at each marker.
            nextMarker += 0.5f;
            ASSERT_NE(services.markerCallback, nullptr);
            services.markerCallback(4);
        }
        game.UpdateSong(dt);
    }

    // Plays frames until the pitch has been answered and the at-bat has
    // reached the result (sub-state 5), at most `seconds`.
    void PlayPitch(Swing swing, float offset = 0.08f, float seconds = 30.0f) {
        // Holds the player to one note per call, even while the hint is still given.
        bool answered = false;
        for (float t = 0.0f; t < seconds; t += dt) {
            int32_t note = -1;
            float toGo = 0.0f;
            int32_t bend = 0;
            const int32_t hint = game.GetPlayHint(toGo, bend);
            if (!answered && hint >= 0) {
                // The game's step moves time on by dt before the note is judged, so that step is
                // taken off first. With offset 0.08 an early note goes out in the first frame with
                // at most 0.08 s left; a late one with 0.05 waits until the moment is 0.05 s past.
                const float error = toGo - dt;  // expected minus this frame's time
                if ((swing == Swing::kEarly && error <= offset) ||
                    (swing == Swing::kLate && error <= -offset) ||
                    (swing == Swing::kWrong && error <= offset)) {
                    // hint + bend is the top of the bend, so a curve ball of two half steps is
                    // answered two semitones up, and a straight pitch, with bend 0, on the hint
                    // itself. hint + 1 is a wrong note for a straight pitch but half way up a bend
                    // of two.
                    note = swing == Swing::kWrong ? hint + 1 : hint + bend;
                    answered = true;
                }
            }
            Frame(note);
            // A call made while the last result is still showing would end here after one frame,
            // so tests run on to state 2 before the next pitch.
            if (game.atBatState == 5) return;
        }
        ADD_FAILURE() << "the pitch did not reach its result";
    }
    // Reaching the time limit ends the loop without a failure; it is up to the test to check the
    // state if it depends on it.
    void RunUntilState(int16_t state, float seconds = 30.0f) {
        for (float t = 0.0f; t < seconds && game.atBatState != state; t += dt) Frame();
    }
    // CountLog compares whole lines, so the text has to be complete, with its quotes and brackets.
    bool Logged(const std::string& line) const { return services.CountLog(line) > 0; }
};

TEST(BaseballAtBat, TheSameEarlyNoteIsAHomeRunSlowAndATripleFast) {
    struct Case {
        int32_t tempo;
        int32_t kind;
        const char* message;
    };
    for (const Case c :
         {Case{1, 4, "hud playGameMsg \"homerun\""}, Case{19, 3, "hud playGameMsg \"triple\""}}) {
        SCOPED_TRACE(c.tempo);
        Stadium s(c.tempo);
        s.RunUntilState(2);
        // 0.08 s lies inside the home run cap of 0.1 s. The two config texts differ in nothing but
        // the tempo level, so a triple at level 19 means that the caps tighten as the tempo rises.
        s.PlayPitch(Swing::kEarly, 0.08f);
        EXPECT_EQ(s.game.hitKind, c.kind);
        // The note can go out up to one 5 ms step after the offset is reached; 0.006 allows for
        // that and for rounding.
        EXPECT_NEAR(s.game.timingError, 0.08f, 0.006f);
        EXPECT_TRUE(s.Logged(c.message));
        EXPECT_EQ(s.game.level, 2);
        EXPECT_EQ(s.game.streak, 1);
    }
}

TEST(BaseballAtBat, TheFirstHomeRunScoresFiveHundredAtEveryBase) {
    Stadium s(1);
    s.RunUntilState(2);
    s.PlayPitch(Swing::kEarly, 0.02f);
    ASSERT_EQ(s.game.hitKind, 4);
    // Level 2 and streak 1 at the first hit: 50 x 2 x 1 x 5 a base.
    EXPECT_EQ(s.services.CountLog("hud setDynamicInfo [\"500\""), 0u);  // the list quotes each
    size_t shown = 0;
    // rfind with position 0 matches at the start of a line alone, which counts the lines whatever
    // items follow the points.
    for (const std::string& line : s.services.log)
        shown += line.rfind("hud setDynamicInfo [\"500\", ", 0) == 0;
    EXPECT_EQ(shown, 4u);
    // Four bases at 500 make 2,000, and they are already banked when the result state is reached.
    EXPECT_EQ(s.game.totalScore, 2000);
    EXPECT_TRUE(s.Logged("hud setScore \"2,000\""));
    EXPECT_EQ(s.game.homeRuns, 1);
}

TEST(BaseballAtBat, ALateNoteIsNeverJudgedAndStrikesWithVariantOne) {
    Stadium s(1);
    s.RunUntilState(2);
    // 0.05 s is inside even the home run cap of 0.1 s, so it is the lateness, not the size of the
    // error, that makes this a strike.
    s.PlayPitch(Swing::kLate, 0.05f);
    EXPECT_EQ(s.game.hitKind, 0);
    EXPECT_EQ(s.game.strikeVariant, 1);
    EXPECT_TRUE(s.Logged("hud playGameMsg [\"strike\", \"1\"]"));
    EXPECT_EQ(s.game.Runner(0).strikes, 1);
    EXPECT_EQ(s.game.streak, 0);
}

TEST(BaseballAtBat, NoInputStrikesWithVariantZeroOneSecondAfterTheExpectedMoment) {
    Stadium s(1);
    s.RunUntilState(2);
    float expected = 0.0f;
    while (s.game.atBatState == 2) {
        // Keeps the last positive value, so the checks below still have the moment if the field is
        // cleared along with the result.
        if (s.game.expectedTime > 0.0f) expected = s.game.expectedTime;
        const float before = s.game.atBatTimer;
        s.Frame();
        if (s.game.atBatState == 5) {
            // The timer was read before the frame, so the two checks pin the strike to one step:
            // before is not yet past the expected moment plus one second, before plus dt is.
            EXPECT_GT(before + s.dt, expected + 1.0f);
            EXPECT_LE(before, expected + 1.0f);
        }
    }
    EXPECT_TRUE(s.Logged("hud playGameMsg [\"strike\", \"0\"]"));
    EXPECT_TRUE(s.Logged("sound PE_VO_13019"));
}

TEST(BaseballAtBat, AWrongNoteStrikesWithVariantThreeOrFour) {
    Stadium s(1);
    s.RunUntilState(2);
    s.PlayPitch(Swing::kWrong);
    EXPECT_TRUE(s.game.wrongInput);
    // Either variant is accepted for a wrong note; 0 is the one for no input and 1 the one for a
    // late note.
    EXPECT_GE(s.game.strikeVariant, 3);
    EXPECT_LE(s.game.strikeVariant, 4);
    EXPECT_TRUE(s.Logged("sound Play_Baseball_wronginput"));
}

TEST(BaseballAtBat, TheThirdStrikeIsAnOutAndTheNextBatterComesAfterThreeAndAHalfSeconds) {
    Stadium s(1);
    for (int strike = 0; strike < 3; ++strike) {
        s.RunUntilState(2);
        s.PlayPitch(Swing::kNone);
    }
    EXPECT_TRUE(s.game.struckOut);
    EXPECT_EQ(s.game.outs, 1);
    EXPECT_TRUE(s.Logged("hud playGameMsg [\"strikeout\", \"0\"]"));
    // The third strike is announced as a strike-out in place of a strike, so the plain message is
    // logged twice, not three times.
    EXPECT_EQ(s.services.CountLog("hud playGameMsg [\"strike\", \"0\"]"), 2u);
    float waited = 0.0f;
    while (s.game.atBatState == 5) {
        s.Frame();
        waited += s.dt;
    }
    EXPECT_NEAR(waited, 3.5f, 0.01f);
    EXPECT_EQ(s.game.currentBatter, 0);  // the struck-out record is free first
    EXPECT_EQ(s.game.Runner(0).strikes, 0);
    EXPECT_EQ(s.game.Runner(0).state, 1);
}

TEST(BaseballAtBat, ThreeOutsEndTheSongWithNineStrikes) {
    Stadium s(1);
    uint16_t result = 1;
    // Has a loop of its own because Frame drops the result of UpdateSong, where 1 means go on and
    // 0 that the song is over. The script is given no notes, so three unanswered pitches make each
    // out. The 200 s only stop a game that does not end.
    for (float t = 0.0f; t < 200.0f && result == 1; t += s.dt) {
        s.services.AdvanceFrame();
        s.clock += s.dt;
        if (s.clock >= s.nextMarker) {
            s.nextMarker += 0.5f;
            s.services.markerCallback(4);
        }
        result = s.game.UpdateSong(s.dt);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.game.outs, 3);
    EXPECT_EQ(s.services.CountLog("hud playGameMsg [\"strikeout\", \"0\"]"), 3u);
    EXPECT_EQ(s.game.totalScore, 0);
    EXPECT_EQ(s.game.level, 1);
}

TEST(BaseballAtBat, AHomeRunWithTheBasesLoadedIsAGrandSlam) {
    Stadium s(1);
    s.RunUntilState(2);
    // The bases are filled once the at-bat is in state 2, with runner 0 already the batter, and
    // before the swing, so that the hit finds them loaded.
    for (int i = 1; i <= 3; ++i) {
        TQBaseballRunner& r = s.game.Runner(i);
        // EnterBatterBox sets the record up as a batter; base, position and state are then
        // overwritten to make him a runner standing on base i.
        r.EnterBatterBox();
        r.base = r.target = i;
        r.position = TQBaseballRunner::BasePosition(i);
        r.state = 2;
    }
    s.PlayPitch(Swing::kEarly, 0.02f);
    ASSERT_EQ(s.game.hitKind, 4);
    EXPECT_TRUE(s.game.basesLoaded);
    EXPECT_TRUE(s.Logged("hud playGameMsg \"grand\""));
    // Celebrations are stored by kind minus one, so entry 1 is the one StartCelebration(2) starts.
    EXPECT_TRUE(s.game.celebrations[1].active);
    // 50 x 2 x 1 x 10 at every base: the runners from first, second and
    // third reach 3, 2 and 1 bases, the batter 4.
    EXPECT_EQ(s.game.totalScore, 10 * 1000);
}

TEST(BaseballAtBat, ACurveBallIsJudgedOnTheBendTheMatcherFollows) {
    Stadium s(1, "101");  // every pitch a curve ball of two half steps
    // Needs no wait for state 2: while there is no hint no note is sent, so the call runs through
    // the lead-in as well.
    s.PlayPitch(Swing::kEarly);
    EXPECT_TRUE(s.game.curveBall);
    EXPECT_EQ(s.game.hitKind, 4);
    // The map has one entry per matcher slot. A second entry would mean that an earlier bend is
    // still being followed.
    ASSERT_EQ(s.services.expectedBends.size(), 1u);
    const int32_t first = s.services.expectedBends.begin()->first;
    const auto bend = s.services.expectedBends.begin()->second;
    EXPECT_EQ(first, s.game.bendRecord.slot);
    EXPECT_EQ(bend.note, s.game.MidiNoteOf(0, 3));
    EXPECT_EQ(bend.halfSteps, 2);
    EXPECT_EQ(bend.seconds, 10.0f);
    // The next pitch's bend takes the place of the first.
    s.RunUntilState(2);
    ASSERT_EQ(s.services.expectedBends.size(), 1u);
    EXPECT_NE(s.services.expectedBends.begin()->first, first);
    // Half way up is no hit, and no wrong note while the bend is followed.
    s.PlayPitch(Swing::kWrong);
    EXPECT_EQ(s.game.hitKind, 0);
    EXPECT_FALSE(s.game.wrongInput);
    // Variant 0 is also the one for no input, so a bend left half way counts as no answer.
    EXPECT_EQ(s.game.strikeVariant, 0);
    // Leaving the song has to withdraw the open bend, or the matcher would go on following it
    // after play.
    s.game.ExitSong();
    EXPECT_TRUE(s.services.expectedBends.empty());
}

TEST(BaseballAtBat, CheatKeysDoNothingWithCheatPlayOff) {
    for (bool cheat : {false, true}) {
        SCOPED_TRACE(cheat);
        Stadium s(1);
        // Set after the song was entered, so the game has to read the setting during play and not
        // just once at the start.
        s.services.boolSettings["TQ.Minigames.EnableCheatPlay"] = cheat;
        s.RunUntilState(2);
        s.services.padButtons = {5};
        // With kNone the scripted player stays silent, so a swing can come from the pad button
        // alone.
        s.PlayPitch(Swing::kNone);
        // With cheat play the swing button is a correct note at once.
        EXPECT_EQ(s.game.swingTime > 0.0f, cheat);
    }
}

TEST(BaseballAtBat, WithoutMarkersTheCountDownNeverAdvances) {
    Stadium s(1);
    s.markers = false;
    s.RunUntilState(2);
    // 20 s would hold forty markers at the usual beat, yet without them the count stays at its
    // starting 4.
    for (int i = 0; i < int(20.0f / s.dt); ++i) s.Frame();
    EXPECT_EQ(s.game.atBatState, 2);
    EXPECT_EQ(s.game.countDown, 4);
    EXPECT_TRUE(s.game.markerWaitLogged);
}

TEST(BaseballAtBat, AMarkerAfterTheSongReachesNothing) {
    Stadium s(1);
    // The marker state is reached through free functions, not through the game object, so the test
    // gives the timer a known value before it calls the callback. Here 4 arms it and 1 disarms it.
    baseball_markers::SetBeatTimer(-1.0f);
    TQBaseballMusicMarkerCallback(4);
    EXPECT_TRUE(baseball_markers::IsArmed());
    TQBaseballMusicMarkerCallback(1);
    EXPECT_FALSE(baseball_markers::IsArmed());
    // After this the same two calls that armed the marker above have to leave it unarmed, so a
    // marker arriving late cannot act on a song that has ended.
    s.game.ExitSong();
    baseball_markers::SetBeatTimer(-1.0f);
    TQBaseballMusicMarkerCallback(4);
    EXPECT_FALSE(baseball_markers::IsArmed());
}

TEST(BaseballAtBat, PointsAndTheTotalAreHeldToTheScoreCap) {
    Stadium s(1);
    s.game.hitKind = 4;
    s.game.basesLoaded = true;
    s.game.level = 100000;
    s.game.streak = 100000;
    // 50 x 100000 x 100000 x 10 is 5,000,000,000,000, far beyond a 32-bit integer, so the cap has
    // to hold before the product can wrap. A second base must leave the points at the cap.
    s.game.ScoreBaseReached(1);
    EXPECT_EQ(s.game.atBatPoints, 999999999);
    s.game.ScoreBaseReached(2);
    EXPECT_EQ(s.game.atBatPoints, 999999999);
    s.game.totalScore = 999999000;
    // 999,999,000 plus the at-bat's 999,999,999 gives 1,999,998,999, which is cut to 999,999,999.
    s.game.BankAtBatScore();
    EXPECT_EQ(s.game.totalScore, 999999999);
}

TEST(BaseballLooks, FourBassLanesSpreadOverTheWholePanel) {
    struct Case {
        bool bass;
        bool inverted;
        int lane;
        float y;
    };
    // The lanes start at heights 0 to 50 in steps of 10, and a guitar keeps them. Four bass lanes
    // have three gaps, so lane 1 lies at 50 / 3. Inverted strings mirror the same span: lane 1
    // goes to 50 - 10 = 40 on a guitar and to 50 - 50 / 3 = 33.3 on a bass.
    const Case cases[] = {{false, false, 1, 10.0f},        {false, false, 5, 50.0f},
                          {true, false, 1, 50.0f / 3.0f},  {true, false, 3, 50.0f},
                          {false, true, 1, 40.0f},         {false, true, 5, 0.0f},
                          {true, true, 0, 50.0f},          {true, true, 1, 100.0f / 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bass " << c.bass << " inverted " << c.inverted
                                        << " lane " << c.lane);
        Stadium s(1, "0", "0.4", c.bass, false, c.inverted);
        s.game.LayOutStringLanes();
        float x, y, z;
        s.services.GetPointProperty(s.lanes[size_t(c.lane)], minigame_property::kPosition, x, y, z);
        EXPECT_NEAR(y, c.y, 1e-4f);
    }
    Stadium bass(1, "0", "0.4", true);
    EXPECT_STREQ(bass.game.GetScoreKey(), "MinigameBassBaseball");
    EXPECT_STREQ(bass.game.GetGameTypeName(), "Minigame_Baseball");
    // The bass file was read: its one range pitches fret 3.
    EXPECT_EQ(bass.game.GetConfig().FindNoteRange(1).frets[0][0], 3);
}

TEST(BaseballLooks, TheBendTurnsWithTheStringAndTheInvertedStrings) {
    struct Case {
        int32_t string;
        bool inverted;
        const char* sequence;
    };
    // Up or down follows the string, inverting the strings swaps the two, and the closing 02 goes
    // with the bendLevel of 2 set below.
    const Case cases[] = {{0, false, "BaseBall_String_Bend_Down_02"},
                          {4, false, "BaseBall_String_Bend_Up_02"},
                          {0, true, "BaseBall_String_Bend_Up_02"},
                          {4, true, "BaseBall_String_Bend_Down_02"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "string " << c.string << " inverted " << c.inverted);
        Stadium s(1, "0", "0.4", false, false, c.inverted);
        // These fields stand in for a pitch and have to be set before ShowStringTarget, which
        // picks the sequence from them.
        s.game.pitchString = c.string;
        s.game.curveBall = true;
        s.game.bendLevel = 2;
        s.game.ShowStringTarget();
        const auto& played = s.services.Find(s.stringMarker)->sequencesPlayed;
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.back(), c.sequence);
    }
}

TEST(BaseballGame, TheProfilesHandednessPicksTheBattersAndThePitchersSequences) {
    for (bool leftHanded : {false, true}) {
        SCOPED_TRACE(leftHanded);
        Stadium s(1, "0", "0.4", false, leftHanded);
        const MinigameEntityId pitcher = s.services.Find(s.TestWorld::game)->refs[bbp::kPitcher];
        const auto& pitched = s.services.Find(pitcher)->sequencesPlayed;
        ASSERT_FALSE(pitched.empty());
        // The pitcher takes the flag the other way round.
        EXPECT_EQ(pitched.back(),
                  leftHanded ? "BaseBall_Pitcher_Idle_01" : "BaseBall_Pitcher_Idle_01_L");
        const auto& batted = s.services.Find(s.game.Runner(0).runner)->sequencesPlayed;
        ASSERT_FALSE(batted.empty());
        EXPECT_EQ(batted.back(), leftHanded ? "BaseBall_Batter_In_01_L" : "BaseBall_Batter_In_01");
        EXPECT_FLOAT_EQ(s.game.Runner(0).position.x, leftHanded ? -200.0f : 200.0f);
    }
}

TEST(BaseballGame, IdlingOnTheTitleStartsAttractPlay) {
    Stadium s(1);
    s.game.EnterTitle();
    uint16_t result = 1;
    // 10000 steps of 0.1 s allow 1000 s for the idle time to run out. A result of 1 means stay on
    // the title, 3 that attract play starts.
    for (int i = 0; i < 10000 && result == 1; ++i) result = s.game.UpdateTitle(0.1f);
    EXPECT_EQ(result, 3);
    EXPECT_TRUE(s.game.IsAttractPlay());
    EXPECT_TRUE(s.Logged("hud ShowMakeSomeNoise \"\""));
}

TEST(BaseballLooks, TheHitSignLightsThePartsOfTheKind) {
    struct Case {
        int32_t kind;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {1, {"Object01", "Object02"}}, {2, {"Object03", "Object04"}}, {3, {"Object05"}}, {4, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Stadium s(1);
        s.game.ShowHitSign(c.kind, true);
        std::vector<std::string> lit;
        // A part counts as lit when its first colour component is full, so parts given a darker
        // colour are left out of the list.
        for (const auto& [node, colour] : s.services.Find(s.hitSign)->nodeColours)
            if (colour[0] == 1.0f) lit.push_back(node);
        EXPECT_EQ(lit, c.parts);
    }
}

TEST(BaseballLooks, ADarkSpotlightKeepsItsLightTextureUntilItComesOn) {
    Stadium s(1, "0", "0.4", false, false, false, true);
    // Looks up the texture on the spotlight's own light node: for i = 1 that is spotlight03, which
    // shows light1 when lit.
    auto textureOf = [&](int i) {
        const auto& textures = s.services.Find(s.spotlights[size_t(i)])->nodeTextures;
        const auto found = textures.find("spotlight0" + std::to_string(4 - i));
        return found != textures.end() ? found->second : std::string();
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(textureOf(i), "") << i;
    // Steps 0 to 2 light one spotlight and put out the one before, so after step 1 just spotlight
    // 1 is lit. Step 3 lights the four together.
    s.game.AdvanceSpotlights(0);
    s.game.AdvanceSpotlights(1);
    EXPECT_EQ(textureOf(0), "");
    EXPECT_EQ(textureOf(1), "light1");
    s.game.AdvanceSpotlights(3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(textureOf(i), "light" + std::to_string(i)) << i;
        // The spotlight itself stays in the scene; its texture is its light.
        EXPECT_TRUE(s.services.Find(s.spotlights[size_t(i)])->visible) << i;
    }
    s.game.ResetSpotlights();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(textureOf(i), "") << i;
}

// The count-down lights each spotlight with its scene's geometry flag; the
// lights going out at game over leave the flags, a reset clears them.
TEST(BaseballLooks, TheSpotlightsGeometryFlagFollowsTheCountDownAndTheReset) {
    Stadium s(1);
    auto flags = [&]() {
        std::vector<int32_t> out;
        for (MinigameEntityId spot : s.spotlights) out.push_back(s.services.Find(spot)->geometryEffectFlag);
        return out;
    };
    s.game.ResetSpotlights();
    EXPECT_EQ(flags(), std::vector<int32_t>({0, 0, 0, 0}));
    // The count runs down while the index runs up: 3 lights spotlight 0, 2 lights 1, 1 lights 2,
    // and 0 lights all four.
    s.game.StepCountDown(3);
    EXPECT_EQ(flags(), std::vector<int32_t>({1, 0, 0, 0}));
    s.game.StepCountDown(2);
    EXPECT_EQ(flags(), std::vector<int32_t>({0, 1, 0, 0}));
    s.game.StepCountDown(1);
    EXPECT_EQ(flags(), std::vector<int32_t>({0, 0, 1, 0}));
    s.game.StepCountDown(0);
    EXPECT_EQ(flags(), std::vector<int32_t>({1, 1, 1, 1}));
    // Starts the lights-off sequence by hand. 300 steps of 0.01 s are 3 s, longer than the 2.4 s
    // on the timer, so it runs to its end.
    s.game.lightsOffTimer = 2.4f;
    for (int i = 0; i < 300; ++i) s.game.UpdateLightsOff(0.01f);
    EXPECT_EQ(s.game.spotlightOn, (std::array<bool, 4>{false, false, false, false}));
    EXPECT_EQ(flags(), std::vector<int32_t>({1, 1, 1, 1}));
    s.game.ResetSpotlights();
    EXPECT_EQ(flags(), std::vector<int32_t>({0, 0, 0, 0}));
}

TEST(BaseballLooks, TheHitSignSwapsItsPartsTexturesOnceTheyAreLocated) {
    Stadium s(1, "0", "0.4", false, false, false, true);
    // The texture loader asked for its four names on the newest categories.
    std::vector<uint64_t> categories;
    for (const auto& [category, receivers] : s.services.subscribers) categories.push_back(category);
    ASSERT_GE(categories.size(), 4u);
    // The newest categories come last in the container, so its final four belong to texture names
    // 0 to 3 in order.
    const size_t first = categories.size() - 4;
    // Names 0 and 2 are answered, 1 and 3 stay open. The path arrives with a slash but has to end
    // up with the backslash under which the file is stored.
    s.services.Deliver(categories[first], {"Data/SignA.dds"});
    s.services.Deliver(categories[first + 2], {"Data/SignB.dds"});
    // The song is entered again after the deliveries, so that the sign takes up the textures
    // located by now.
    s.game.EnterSong();
    auto& parts = s.services.Find(s.hitSign)->nodeTextures;
    s.game.ShowHitSign(1, true);
    EXPECT_EQ(parts["Object01"], "Data\\SignA.dds");
    EXPECT_EQ(parts["Object02"], "Data\\SignB.dds");
    // Switching the sign off has to bring back the textures the parts had before the swap, so
    // those names must be remembered first.
    s.game.ShowHitSign(1, false);
    EXPECT_EQ(parts["Object01"], "unlitA");
    EXPECT_EQ(parts["Object02"], "unlitB");
    s.game.ShowHitSign(3, true);
    EXPECT_EQ(parts["Object05"], "Data\\SignA.dds");
    s.game.ShowHitSign(4, true);
    // count is used because operator[] would add the missing name. Object03 belongs to kind 2,
    // which was not shown here, and kind 4 has no parts of its own.
    EXPECT_EQ(parts.count("Object03"), 0u);
}

TEST(BaseballLooks, TheHitSignTogglesNineTimesAndEndsDark) {
    Stadium s(1);
    s.game.hitKind = 3;
    s.game.StartHitSignBlink();
    int toggles = 0;
    // Read after the start, so the first lighting is not counted as a toggle. Nine is odd, so a
    // sign that ends dark began lit.
    bool lit = s.game.signLit;
    for (int i = 0; i < 1000; ++i) {
        s.game.BlinkHitSign(0.01f);
        toggles += s.game.signLit != lit;
        lit = s.game.signLit;
    }
    EXPECT_EQ(toggles, 9);
    EXPECT_FALSE(s.game.signLit);
}

TEST(BaseballLooks, AGrandSlamCelebratesForTwentySeconds) {
    Stadium s(1);
    s.game.StartCelebration(2);
    const MinigameEntityId slam = s.services.Find(s.TestWorld::game)->refs[bbp::kGrandSlamA];
    EXPECT_TRUE(s.services.Find(slam)->visible);
    // 1990 steps of 0.01 s stop at 19.9 s and the 20 below go on to 20.1 s. Both checks stay 0.1 s
    // clear of the 20 s mark, where summed rounding could tip the result.
    for (int i = 0; i < 1990; ++i) s.game.UpdateCelebration(0.01f);
    EXPECT_TRUE(s.services.Find(slam)->visible);
    for (const auto& entry : s.game.celebrations[1].entries) EXPECT_TRUE(entry.played);
    for (int i = 0; i < 20; ++i) s.game.UpdateCelebration(0.01f);
    EXPECT_FALSE(s.services.Find(slam)->visible);
}

TEST(BaseballLooks, EachCelebrationEntryTakesAScaleOfItsOwn) {
    for (int32_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        Stadium s(1);
        s.game.StartCelebration(kind);
        std::set<float> scales;
        for (const auto& entry : s.game.celebrations[size_t(kind - 1)].entries) {
            const auto& floats = s.services.Find(entry.entity)->floats;
            ASSERT_EQ(floats.count(bbp::kScale), 1u);
            const float scale = floats.at(bbp::kScale);
            EXPECT_GE(scale, 0.8f);
            EXPECT_LE(scale, 1.3f);
            scales.insert(scale);
        }
        // The set drops equal values, so one scale shared by the whole celebration would leave a
        // size of 1. It asks for more than 5 and not for a full set, since two entries may draw
        // the same scale.
        EXPECT_GT(scales.size(), 5u);
    }
}

TEST(BaseballLooks, TheLightsGoOutLastToFirstAndTheStadiumDims) {
    Stadium s(1);
    s.game.AdvanceSpotlights(3);
    s.services.log.clear();
    s.game.lightsOffTimer = 2.4f;
    std::vector<int> order;
    std::vector<float> levels;
    for (int i = 0; i < 300; ++i) {
        // A copy, not a reference, so that a spotlight going out during the update shows up as a
        // difference.
        const auto before = s.game.spotlightOn;
        s.game.UpdateLightsOff(0.01f);
        for (int k = 0; k < 4; ++k) {
            if (before[size_t(k)] && !s.game.spotlightOn[size_t(k)]) {
                order.push_back(k);
                levels.push_back(s.services.lights[s.lights[0]] / 2.0f);
            }
        }
    }
    EXPECT_EQ(order, std::vector<int>({3, 2, 1, 0}));
    ASSERT_EQ(levels.size(), 4u);
    // Each spotlight going out takes 0.1375 off full light: 1 - 0.1375 = 0.8625 after the first, 1
    // - 4 x 0.1375 = 0.45 after the last.
    const float expected[4] = {0.8625f, 0.725f, 0.5875f, 0.45f};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(levels[i], expected[i], 1e-4f);
    EXPECT_TRUE(s.Logged("sound Play_Baseball_end_music"));
}

TEST(BaseballGame, TheGameOverShowsTheScoreTableAfterOnePointSixSeconds) {
    Stadium s(1);
    s.game.EnterGameOver();
    s.services.log.clear();
    float t = 0.0f;
    float shown = -1.0f;
    uint16_t result = 1;
    while (result == 1 && t < 20.0f) {
        result = s.game.UpdateGameOver(0.1f);
        t += 0.1f;
        // Keeps the first time the table is seen; the line stays in the log, so without this check
        // shown would move on with each step.
        if (shown < 0.0f &&
            s.services.CountLog("hud showScoreTable \"Minigame Geese|quack|Score: 0|quack|"
                                "HighScore: false|quack\"") > 0)
            shown = t;
    }
    EXPECT_NEAR(shown, 1.6f, 0.05f);
    // The background boards fade out once, at the sequence's first 0.6 s.
    EXPECT_EQ(s.services.CountLog("background boards fade out"), 1);
    // Without a new high score the timer jumps to 2 s left.
    EXPECT_NEAR(t, 1.6f + 2.0f + 0.1f, 0.11f);
}

TEST(BaseballGame, TheEndSequenceWidensTheCameraAndGivesItsValuesBack) {
    Stadium s(1);
    const auto& floats = s.services.Find(s.camera)->floats;
    s.game.EnterGameOver();
    EXPECT_EQ(floats.at(bbp::kCameraValueA), 300.0f);
    EXPECT_EQ(floats.at(bbp::kCameraValueB), 400.0f);
    uint16_t result = 1;
    for (int i = 0; i < 1000 && result == 1; ++i) {
        result = s.game.UpdateGameOver(0.1f);
        // The step that ends the sequence has already given the values back, so the wide value is
        // checked just while the result is 1.
        if (result == 1) {
            EXPECT_EQ(floats.at(bbp::kCameraValueA), 300.0f);
        }
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(floats.at(bbp::kCameraValueA), 40.0f);
    EXPECT_EQ(floats.at(bbp::kCameraValueB), 50.0f);
}

// The game over keeps the camera where it found it, mid-glide or not, and
// the end of the sequence puts it back there.
TEST(BaseballGame, TheGameOverHoldsTheCameraWhereItWasAndGivesThatPlaceBack) {
    Stadium s(1);
    TQMinigameCamera* camera = s.game.GetCamera();
    ASSERT_NE(camera, nullptr);
    camera->acceleration = 50.0f;
    camera->deceleration = 50.0f;
    camera->maximumSpeed = 100.0f;
    camera->MoveTo({0.0f, 0.0f, 10.0f});
    camera->SetTarget({200.0f, 0.0f, 10.0f});
    // One second of glide: from rest at 50 a second squared the camera comes to about x = 25, well
    // between the start at 0 and the target at 200.
    for (int i = 0; i < 20; ++i) camera->Step(0.05f);
    const TQVector3 found = camera->GetPosition();
    ASSERT_GT(found.x, 1.0f);
    ASSERT_LT(found.x, 199.0f);
    s.game.EnterGameOver();
    // A further second of steps has to leave x exactly as found, so the target at 200 must no
    // longer pull the camera.
    for (int i = 0; i < 20; ++i) camera->Step(0.05f);
    EXPECT_EQ(camera->GetPosition().x, found.x);
    camera->MoveTo({-30.0f, 5.0f, 40.0f});  // a view change during the sequence
    uint16_t result = 1;
    for (int i = 0; i < 1000 && result == 1; ++i) result = s.game.UpdateGameOver(0.1f);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(camera->GetPosition().x, found.x);
    EXPECT_EQ(camera->GetPosition().z, 10.0f);
    // The scene's camera entity is checked as well, so that the camera object and what is shown
    // agree.
    const auto& point = s.services.Find(s.camera)->points.at(minigame_property::kPosition);
    EXPECT_EQ(point[0], found.x);
}

TEST(BaseballGame, AResumeAfterTheFirstPitchCountsThreeTwoOne) {
    Stadium s(1);
    EXPECT_FALSE(s.game.UpdateResumeCountDown(true));  // sub-state 0: at once
    s.RunUntilState(2);
    s.services.log.clear();
    // The count-down is handed no time step, so its frame time is set on the services. At 0.25 s
    // the 100 frames below allow up to 25 s.
    s.services.frameTime = 0.25f;
    // true starts the count and false carries it on; the return value stays true while it is still
    // counting.
    bool counting = s.game.UpdateResumeCountDown(true);
    int frames = 0;
    while (counting && frames < 100) {
        counting = s.game.UpdateResumeCountDown(false);
        ++frames;
    }
    EXPECT_FALSE(counting);
    for (const char* line :
         {"hud playGameCountDown \"start3\"", "hud playGameCountDown \"start2\"",
          "hud playGameCountDown \"start1\"", "sound PE_VO_10004", "sound PE_VO_10005",
          "sound PE_VO_10006", "hud playGameCountDown \"stop\""}) {
        EXPECT_TRUE(s.Logged(line)) << line;
    }
}

TEST(BaseballGame, TheScoreAchievementComesOncePerGame) {
    Stadium s(1);
    s.game.SetAchievementScore(1000);
    s.game.totalScore = 1500;
    s.services.log.clear();
    // The score stays above the limit for both calls, so a single log line shows that the
    // unlocking is remembered.
    s.game.UpdateFrameHud();
    s.game.UpdateFrameHud();
    EXPECT_EQ(s.services.CountLog("achievement 10 player 0"), 1u);
    EXPECT_EQ(s.services.CountLog("reward preset Preset_MiniGame_SlugfestDiamond player 0"), 1u);
    // Attract play never unlocks it.
    Stadium cover(1);
    // The same score and limit as above, so the cover flag is what keeps the achievement back.
    cover.game.SetMakeSomeNoiseCover(true);
    cover.game.SetAchievementScore(1000);
    cover.game.totalScore = 1500;
    cover.game.UpdateFrameHud();
    EXPECT_EQ(cover.services.CountLog("achievement 10 player 0"), 0u);
}

TEST(BaseballGame, TheNamesAreTheSameForGuitarAndBass) {
    Stadium s(1);
    EXPECT_STREQ(s.game.GetGameTypeName(), "Minigame_Baseball");
    // The type name is shared with the bass game, but the score key is not: on a bass it is
    // MinigameBassBaseball, which keeps the two instruments' scores under separate keys.
    EXPECT_STREQ(s.game.GetScoreKey(), "MinigameBaseball");
    EXPECT_TRUE(s.services.CountLog("sound Play_BB_music with markers") == 0);  // log cleared
}

}  // namespace
