// The block slider as a game on the recording services and slider world:
// loading, the beat, the instrument's catch, slide and drop, the level
// speed-up, results and the floating texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "game/minigames/slider/SuperSliderBoard.h"
#include "game/minigames/slider/SuperSliderGame.h"
#include "game/minigames/tests/MinigameTestGames.h"
#include "game/minigames/tests/SuperSliderFixture.h"
#include "tov/Math/Random.h"
#include "tov/Streams/DataStream.h"

namespace {

// Runs the whole game on two recorders: the services of the base class, and the slider world that
// is installed as the game's port. The constructor starts the loading, and the tests then drive
// each phase by hand.
struct SliderGame : TestWorld {
    RecordingSuperSliderWorld world;
    MinigameEntityId anchor = kNoMinigameEntity;
    MinigameEntityId camera = kNoMinigameEntity;
    MinigameEntityId logo = kNoMinigameEntity;
    // This name hides the base class's game, which is the entity's id. That is why the id is
    // written as TestWorld::game throughout.
    std::unique_ptr<TQMinigame_SuperSlider> game;

    explicit SliderGame(bool withFile = true, int32_t guitarClass = 1, bool withLogo = false) {
        tov::SRand(7);
        // The port is installed before the game is created and stays until the destructor has
        // deleted the game.
        SetSuperSliderWorld(&world);
        // The two doubles hold the same scene: the game entity has one id.
        const MinigameEntityId sliderGame = world.AddGameEntity();
        EXPECT_EQ(sliderGame, TestWorld::game);
        anchor = world.AddEntity("SuperSlider_Anchor");
        world.Find(anchor)->position = {0.0f, 0.0f, 0.0f};
        world.Find(sliderGame)->refs[SuperSlider_Background::kAnchorProperty] = anchor;
        world.Find(sliderGame)->refs[SuperSlider_Background::kBackgroundProperty] =
            world.AddEntity("SuperSlider_Background");
        services.intSettings["GuitarClass"] = guitarClass;
        camera = services.AddEntity("Camera");
        // The camera starts where the glide's target lies before any widening. The glide test
        // repeats these numbers, so the two have to change together.
        services.Find(camera)->points[minigame_property::kPosition] = {-326.8776f, -51.2682f,
                                                                        110.4942f};
        services.Find(TestWorld::game)->refs[minigame_property::kSceneCamera] = camera;
        if (withLogo) {
            logo = services.AddEntity("SuperSlider_Logo");
            services.Find(TestWorld::game)->refs[slider_property::kTitleLogo] = logo;
            // The title waits this long before it plays by itself.
            services.Find(TestWorld::game)->floats[0x10798FC8] = 30.0f;
        }
        if (withFile) {
            // The file is stored under the path for this class. Without it the loading has nothing
            // to read, which is how a test gets a failed load.
            services.files[SuperSliderConfigPath(guitarClass == 2).c_str()] =
                slidertest::SliderFile(slidertest::FileParts{});
        }
        game = std::make_unique<TQMinigame_SuperSlider>();
        game->InitWithEntity(TestWorld::game, 0);
        game->EnterLoadingGame();
    }
    ~SliderGame() {
        // The game goes first, while its world is still installed. Clearing the port afterwards
        // keeps it from pointing at a member that is about to disappear.
        game.reset();
        SetSuperSliderWorld(nullptr);
    }
    uint16_t Load() {
        uint16_t answer = 1;
        // An answer of 1 means loading is still under way. The loop gives it ten frames and
        // returns 0 for loaded, 2 for failed, or 1 if it has not finished by then.
        for (int i = 0; i < 10 && answer == 1; ++i) answer = game->UpdateScene(0.1f);
        return answer;
    }
    // Loaded, through the title and the intro into play.
    void ToPlay(bool attract = false) {
        // A failed assertion here leaves this helper and not the test that called it.
        ASSERT_EQ(Load(), 0);
        game->ExitScene();
        game->EnterTitle();
        // Attract play is chosen between the title and the intro, since the intro already acts on
        // it, for instance when it decides whether to post the music.
        game->SetMakeSomeNoiseCover(attract);
        game->EnterIntro();
        game->EnterPlay();
    }
    // Counts the lines of both logs that begin with the text, so a short start also counts longer
    // lines. A "listen" line, for example, is matched by its "off" counterpart too, and a test has
    // to ask at the right moment or spell out the ending.
    size_t Lines(const std::string& start) const {
        size_t count = 0;
        for (const auto* log : {&services.log, &world.log}) {
            count += size_t(std::count_if(log->begin(), log->end(), [&](const std::string& line) {
                return line.compare(0, start.size(), start) == 0;
            }));
        }
        return count;
    }
    // Frames of play until a cube is held.
    bool RunToHeld(int frames = 400) {
        // The default 400 frames of 0.05 s allow 20 s of play. The loop stops at the first held
        // cube, and the answer tells the caller if none came.
        for (int i = 0; i < frames && game->Board()->held == nullptr; ++i) game->UpdatePlay(0.05f);
        return game->Board()->held != nullptr;
    }
    // The detector hears `note` rising this frame, with it as the onset.
    void Hear(std::set<int32_t> notes, int32_t onset) {
        // The three scripts get one entry each per call, which keeps notes, onset and level in
        // step, and then the frame moves on to them. An onset of -1 stands for a frame with no new
        // pluck.
        services.notesScript.push_back(std::move(notes));
        services.onsetScript.push_back(onset);
        services.levelScript.push_back(80.0f);
        services.AdvanceFrame();
    }
};

TEST(SuperSliderGame, AConfigurationThatDoesNotLoadEndsTheGameWithoutABoard) {
    SliderGame scene(false);
    // The answer is 2, not the 1 of a load still running: a missing configuration ends the loading
    // for good.
    EXPECT_EQ(scene.Load(), 2);
    EXPECT_EQ(scene.game->Board(), nullptr);
    // Nothing after it reaches a board.
    scene.game->ExitScene();
    scene.game->EnterTitle();
    scene.game->UpdateTitle(0.1f);
    EXPECT_EQ(scene.game->Board(), nullptr);
}

TEST(SuperSliderGame, OnlyAMarkerCallbackFromTheSoundThreadRaisesTheBeat) {
    SliderGame scene;
    scene.ToPlay();
    // The callback runs on a thread of its own, as it does when the sound engine makes it. Joining
    // before the check makes sure the call is over when the flag is read.
    std::thread sound([&] { scene.game->OnMusicMarker(1); });
    sound.join();
    EXPECT_FALSE(scene.game->IsMusicMarkerRaised());
    // A callback of kind 4 is a music marker and raises the beat, while kind 1 above leaves it
    // down.
    std::thread marker([&] { scene.game->OnMusicMarker(4); });
    marker.join();
    EXPECT_TRUE(scene.game->IsMusicMarkerRaised());
    scene.game->UpdatePlay(0.05f);
    // The play step takes the marker as one beat.
    EXPECT_FALSE(scene.game->IsMusicMarkerRaised());
}

TEST(SuperSliderGame, TheIntroPlaysTheMusicWithMarkersAndItsCallbackBringsTheBeat) {
    SliderGame scene;
    scene.ToPlay();
    EXPECT_EQ(scene.Lines("sound Play_Mus_superslider with markers"), 1u);
    // The recorder keeps the callback that was handed over with the music, so the test can play
    // the sound engine's part and call it.
    ASSERT_NE(scene.services.markerCallback, nullptr);
    std::thread marker([&] { scene.services.markerCallback(4); });
    marker.join();
    EXPECT_TRUE(scene.game->IsMusicMarkerRaised());
    scene.game->UpdatePlay(0.05f);
    EXPECT_FALSE(scene.game->IsMusicMarkerRaised());
    // Back at the title the music's markers reach nothing.
    scene.game->EnterTitle();
    // The callback can still be called after the music's game has gone back to the title, so it
    // has to arrive without raising a beat.
    scene.services.markerCallback(4);
    EXPECT_FALSE(scene.game->IsMusicMarkerRaised());
}

TEST(SuperSliderGame, AttractPlayPostsNoMusicWithMarkers) {
    SliderGame scene;
    scene.ToPlay(true);
    // The shorter start is chosen on purpose: it would also match the line that ends in "with
    // markers", so no form of the music gets past the count.
    EXPECT_EQ(scene.Lines("sound Play_Mus_superslider"), 0u);
    EXPECT_EQ(scene.services.markerCallback, nullptr);
}

// The floating texts stand still while the game is paused; resumed, or
// back at the title screen, they run again.
TEST(SuperSliderGame, PausingHoldsTheFloatingTextsUntilResumedOrTheTitle) {
    SliderGame scene;
    scene.ToPlay();
    scene.game->Pause();
    EXPECT_TRUE(scene.services.worldTextsPaused);
    scene.game->Resume();
    EXPECT_FALSE(scene.services.worldTextsPaused);
    scene.game->Pause();
    scene.game->ResetTitleScreen();
    EXPECT_FALSE(scene.services.worldTextsPaused);
    // Two pauses and two releases, one by Resume and one by the title's reset. Each change is sent
    // once.
    EXPECT_EQ(scene.Lines("world texts paused"), 2u);
    EXPECT_EQ(scene.Lines("world texts running"), 2u);
}

// The game is played without the note highway: its highway entity is
// hidden when loading ends, and the whole noteway on every title after the
// base has shown it; the title attaches the board's overlays, the title
// reset switches the fade overlay off.
TEST(SuperSliderGame, TheNotewayIsHiddenAndTheTitleAttachesTheOverlays) {
    SliderGame scene;
    ASSERT_EQ(scene.Load(), 0);
    scene.game->ExitScene();
    // After loading, the highway alone is hidden. The two counts don't mix, because "noteway
    // hidden" is not the start of "noteway highway hidden".
    EXPECT_EQ(scene.Lines("noteway highway hidden"), 1u);
    EXPECT_EQ(scene.Lines("noteway hidden"), 0u);
    scene.game->EnterTitle();
    const auto& log = scene.services.log;
    // Both searches run from the end of the log and find the latest line of each sort. A smaller
    // distance from the end means a later line, so the comparison below asks that the hiding came
    // after the showing. In the other order the noteway would be left visible.
    const auto shown = std::find_if(log.rbegin(), log.rend(), [](const std::string& line) {
        return line.rfind("noteway parts shown", 0) == 0;
    });
    const auto hidden = std::find(log.rbegin(), log.rend(), "noteway hidden");
    ASSERT_NE(hidden, log.rend());
    ASSERT_NE(shown, log.rend());
    EXPECT_LT(hidden - log.rbegin(), shown - log.rbegin());
    EXPECT_EQ(scene.Lines("fade overlay on"), 1u);
    EXPECT_TRUE(scene.game->Board()->overlaysAttached);
    scene.game->ResetTitleScreen();
    EXPECT_EQ(scene.Lines("fade overlay off"), 1u);
    EXPECT_FALSE(scene.game->Board()->overlaysAttached);
}

// The logo's fall ends the title's wait when its actor says so, not after
// any time: its end-of-sequence callback is listened to from the title's
// start until the exit forgets the logo.
TEST(SuperSliderGame, TheLogosFallEndsTheTitlesWaitThroughItsCallback) {
    SliderGame scene(true, 1, true);
    ASSERT_EQ(scene.Load(), 0);
    scene.game->ExitScene();
    scene.game->EnterTitle();
    const std::string fall = TQMinigame_SuperSlider::kTitleFall;
    EXPECT_EQ(scene.Lines("listen " + std::to_string(scene.logo) + " " + fall), 1u);
    // With the movie not ready and the logo's own wait at 30 s, the 100 steps of 0.05 s below
    // cover only 5 s. Nothing but the callback can end the wait in that time.
    scene.services.Find(scene.movie)->bools[minigame_property::kTitleReady] = false;
    for (int i = 0; i < 100; ++i) scene.game->UpdateTitle(0.05f);
    EXPECT_EQ(scene.Lines("hud skipTitleScreen"), 0u);
    // Another sequence's end says nothing of the fall.
    scene.services.sequenceListeners[{scene.logo, "SuperSlider_Title_Start"}] =
        scene.services.sequenceListeners[{scene.logo, fall}];
    EXPECT_TRUE(scene.services.EndSequence(scene.logo, "SuperSlider_Title_Start"));
    scene.game->UpdateTitle(0.05f);
    EXPECT_EQ(scene.Lines("hud skipTitleScreen"), 0u);
    scene.services.sequenceListeners.erase({scene.logo, "SuperSlider_Title_Start"});
    EXPECT_TRUE(scene.services.EndSequence(scene.logo, fall.c_str()));
    // The callback is followed by a title step, and by then the skip has been sent exactly once.
    scene.game->UpdateTitle(0.05f);
    EXPECT_EQ(scene.Lines("hud skipTitleScreen"), 1u);
    EXPECT_EQ(scene.services.Find(scene.logo)->sequencesPlayed.back(), "SuperSlider_Title_Fall_End");
    tov::DataStream command;
    command.WriteString("ExitGameConfirmed");
    // Writing leaves the stream at its end, so it goes back to the start before the game reads the
    // command.
    command.Seek(0);
    scene.game->HandleCommand(&command, 0);
    EXPECT_EQ(scene.Lines("listen " + std::to_string(scene.logo) + " " + fall + " off"), 1u);
    // False means that no listener is left for this sequence, so a late end of the fall can't
    // reach the game.
    EXPECT_FALSE(scene.services.EndSequence(scene.logo, fall.c_str()));
}

// The title's exit and the unloading stop the listening, so the game's
// deletion, which may come after the port has gone, asks it nothing.
TEST(SuperSliderGame, TheTitlesExitAndTheUnloadingStopListeningToTheLogo) {
    SliderGame scene(true, 1, true);
    ASSERT_EQ(scene.Load(), 0);
    scene.game->ExitScene();
    const std::string off = "listen " + std::to_string(scene.logo) + " " +
                            TQMinigame_SuperSlider::kTitleFall + " off";
    // The title is entered twice because there are two ways out to test: its ordinary exit, and an
    // unloading while it is still running. Each must switch the listening off once.
    scene.game->EnterTitle();
    scene.game->ExitTitle();
    EXPECT_EQ(scene.Lines(off), 1u);
    EXPECT_TRUE(scene.services.sequenceListeners.empty());
    scene.game->EnterTitle();
    EXPECT_FALSE(scene.services.sequenceListeners.empty());
    scene.game->UnloadSong();
    EXPECT_EQ(scene.Lines(off), 2u);
    EXPECT_TRUE(scene.services.sequenceListeners.empty());
    // Deleting the game here, before the scene ends, lets the log show that it adds no third "off"
    // line. The destructor's own reset then finds an empty pointer and does nothing.
    scene.game.reset();
    EXPECT_EQ(scene.Lines(off), 2u);
}

TEST(SuperSliderGame, TheTitleShowsOneHandsPlatesAndPlayOnlyTheBoardsColumns) {
    SliderGame scene;
    const MinigameEntityId backdrop =
        scene.world.Find(scene.TestWorld::game)->refs[SuperSlider_Background::kBackgroundProperty];
    RecordingSuperSliderWorld::Entity& scenery = *scene.world.Find(backdrop);
    // The scenery needs the nodes the game switches: two backgrounds, twenty numbers and twenty
    // plates for each hand. Numbers have two digits and count from 1, while the plates count from
    // 0, so "01" goes with "Plane03:0".
    scenery.nodes = {"bg01:0", "bg01:3"};
    for (int32_t i = 0; i < 20; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i + 1);
        scenery.nodes.insert(number);
        scenery.nodes.insert("Plane03:" + std::to_string(i));
        scenery.nodes.insert("Plane04:" + std::to_string(i));
    }
    // A scene draws every node until told otherwise.
    for (const std::string& node : scenery.nodes) scenery.nodeShown[node] = true;
    scene.ToPlay();
    // The intro's board area grows in 12 steps of 0.2 s.
    for (int i = 0; i < 60; ++i) scene.game->UpdatePlay(0.05f);
    auto shown = [&](const std::string& node) {
        // A node that has no entry counts as hidden.
        const auto found = scenery.nodeShown.find(node);
        return found != scenery.nodeShown.end() && found->second;
    };
    for (int32_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(shown("Plane04:" + std::to_string(i)));
        // The fixture's board has eight columns, so plates 0 to 7 stay on and the other twelve go.
        // The other hand's plates are off in every column.
        EXPECT_EQ(shown("Plane03:" + std::to_string(i)), i < 8);
    }
}

TEST(SuperSliderGame, TheIntroSetsTheCamerasPropertiesAndRestoresOnlyThoseItSaved) {
    SliderGame scene;
    auto& floats = scene.services.Find(scene.camera)->floats;
    // One property is present and one missing, so the test covers both sides: the near value is
    // saved, replaced and put back, and the far one must not be created along the way.
    floats[slider_property::kCameraNear] = 120.0f;  // the far one is missing
    ASSERT_EQ(scene.Load(), 0);
    scene.game->ExitScene();
    scene.game->EnterTitle();
    scene.game->SetMakeSomeNoiseCover(false);
    scene.game->EnterIntro();
    EXPECT_EQ(floats[slider_property::kCameraNear], 250.0f);
    // Asked with count, because reading through the brackets would itself add the missing key.
    EXPECT_EQ(floats.count(slider_property::kCameraFar), 0u);
    uint16_t answer = 1;
    // Allows up to 20 s for the intro. An answer of 0 means it has finished, and by then the
    // camera has its own value of 120 back.
    for (int i = 0; i < 400 && answer == 1; ++i) answer = scene.game->UpdateIntro(0.05f);
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(floats[slider_property::kCameraNear], 120.0f);
    EXPECT_EQ(floats.count(slider_property::kCameraFar), 0u);
}

TEST(SuperSliderGame, TheHeldCubeIsCaughtByItsFretNoteNeverByTheOpenString) {
    struct Case {
        const char* name;
        int32_t fretOffset;  // from the cube's column
        bool caught;
    };
    // Column 0 is played at fret 1, so on the lowest string, whose open note is 40, the right note
    // is 41. The open 40 and the 42 of the second fret must both leave the cube alone. The -100 is
    // only a mark for the open string: any negative offset gives 40 below.
    const Case cases[] = {{"column + 1", 1, true}, {"open string", -100, false},
                          {"one fret up", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SliderGame scene;
        scene.ToPlay();
        ASSERT_TRUE(scene.RunToHeld());
        SuperSlider_Board& board = *scene.game->Board();
        // The lowest string's cube in column 0.
        board.held->colour = 0;
        board.held->column = 0;
        const int32_t note = c.fretOffset < 0 ? 40 : 40 + c.fretOffset;
        scene.Hear({note}, note);
        scene.game->ReadInput();
        EXPECT_EQ(board.catching, c.caught);
        // The caught note is the one that was heard, and -1 as long as nothing is caught.
        EXPECT_EQ(scene.game->GetCaughtNote(), c.caught ? note : -1);
    }
}

TEST(SuperSliderGame, ACaughtCubeSlidesOnlyOnceTheFollowedNoteChanges) {
    SliderGame scene;
    scene.ToPlay();
    ASSERT_TRUE(scene.RunToHeld());
    SuperSlider_Board& board = *scene.game->Board();
    board.held->colour = 0;
    // Column 2 is fret 3, and 40 + 3 makes 43 the note of this cube. The test calls ReadInput
    // without ApplyInput, so the cube stays in this column and each later note is measured against
    // the same 43.
    board.held->column = 2;
    scene.Hear({43}, 43);  // fret 3: caught
    scene.game->ReadInput();
    ASSERT_TRUE(board.catching);
    scene.Hear({43}, -1);  // held: no slide yet
    scene.game->ReadInput();
    EXPECT_FALSE(scene.game->IsSliding());
    EXPECT_EQ(scene.game->GetPendingCommand(), 0);
    scene.Hear({45}, -1);  // slid up two frets: one column up
    scene.game->ReadInput();
    EXPECT_TRUE(scene.game->IsSliding());
    // The note 45 is above 43, which asks for command 2, one column up, however many frets the
    // slide covered. The 42 that follows is below 43 and asks for command 1, although no step has
    // been applied in between.
    EXPECT_EQ(scene.game->GetPendingCommand(), 2);
    scene.Hear({42}, -1);  // down below the cube's fret: one column down
    scene.game->ReadInput();
    EXPECT_EQ(scene.game->GetPendingCommand(), 1);
    scene.Hear({}, -1);  // let go: released
    scene.game->ReadInput();
    EXPECT_FALSE(board.catching);
    // Silence releases the cube and also clears the followed note, so the next catch starts from a
    // new pluck.
    EXPECT_EQ(scene.game->GetFollowedNote(), -1);
}

TEST(SuperSliderGame, AStrumDropsOnlyAReleasedCubeAndIsReadUntilTaken) {
    SliderGame scene;
    scene.ToPlay();
    ASSERT_TRUE(scene.RunToHeld());
    SuperSlider_Board& board = *scene.game->Board();
    board.held->colour = 0;
    board.held->column = 0;
    // The six open strings in standard tuning, which together make the strum.
    const std::set<int32_t> open = {40, 45, 50, 55, 59, 64};
    scene.Hear({41}, 41);
    scene.game->ReadInput();
    ASSERT_TRUE(board.catching);
    std::set<int32_t> strum = open;
    // The caught note 41 goes on sounding inside the strum. Without it the cube would be released,
    // and the test would no longer be about a caught one.
    strum.insert(41);
    scene.Hear(strum, -1);
    scene.game->ReadInput();
    EXPECT_NE(scene.game->GetPendingCommand(), 5) << "a caught cube is not dropped";
    // A silent frame between the two strums lets go of the cube, which has to happen before a
    // strum can drop it.
    scene.Hear({}, -1);
    scene.game->ReadInput();
    ASSERT_FALSE(board.catching);
    scene.Hear(open, -1);
    scene.game->ReadInput();
    ASSERT_EQ(scene.game->GetPendingCommand(), 5);
    // Not ready to drop: the command stays until the board takes it.
    board.dropReadiness = 0.0f;
    scene.game->ApplyInput();
    EXPECT_FALSE(board.dropping);
    EXPECT_EQ(scene.game->GetPendingCommand(), 5);
    // The same command 5 works now without another strum: at readiness 0 it was kept, and at 1 the
    // board takes it.
    board.dropReadiness = 1.0f;
    scene.game->ApplyInput();
    EXPECT_TRUE(board.dropping);
}

TEST(SuperSliderGame, AttractPlayIgnoresTheInstrument) {
    SliderGame scene;
    scene.ToPlay(true);
    ASSERT_TRUE(scene.RunToHeld());
    SuperSlider_Board& board = *scene.game->Board();
    board.held->colour = 0;
    board.held->column = 0;
    // Set to 0 by hand, so the 1 found below must come from this one reading of the input.
    board.autoPlaceState = 0;
    // This is the strum that gives command 5 in ordinary play. Here the command stays 0, and the
    // placement moves on by itself.
    scene.Hear({40, 45, 50, 55, 59, 64}, -1);
    scene.game->ReadInput();
    EXPECT_EQ(scene.game->GetPendingCommand(), 0);
    EXPECT_EQ(board.autoPlaceState, 1) << "the automatic placement steers";
}

TEST(SuperSliderGame, LevelFortyOneBeatsEveryPointEightSecondsAndFortyTwoPointSixFour) {
    SliderGame scene;
    scene.ToPlay();
    SuperSlider_Board& board = *scene.game->Board();
    // The board counts levels from 0 and the HUD from 1, so 40 is level 41, and the message after
    // the next change says 42.
    board.level = 40;  // level 41
    scene.game->UpdatePlay(0.01f);
    EXPECT_TRUE(scene.game->IsSpeedUp());
    EXPECT_FLOAT_EQ(scene.game->GetSpeedUpInterval(), 0.8f);
    // The roll may not last longer than a beat, so its step time has to come down with the
    // interval.
    EXPECT_LE(board.rollStepTime, 0.8f);
    board.level = 41;
    scene.game->UpdatePlay(0.01f);
    // Each further level takes the interval down to four fifths: 0.8 * 0.8 = 0.64.
    EXPECT_NEAR(scene.game->GetSpeedUpInterval(), 0.64f, 1e-6);
    EXPECT_EQ(scene.Lines("hud setAndPlayLevel \"42\""), 1u);
}

TEST(SuperSliderGame, TheCameraGlideEndsCloseToItsTarget) {
    struct Case {
        float away;  // from the target along y
        bool ends;
    };
    // One camera just off its target, one exactly on it and one clearly away. The glide counts as
    // done at 0.005 and not at 0.5, so it need not hit the target exactly.
    for (const Case& c : {Case{0.005f, true}, Case{0.0f, true}, Case{0.5f, false}}) {
        SCOPED_TRACE(c.away);
        SliderGame scene;
        scene.ToPlay();
        TQMinigameCamera* camera = scene.game->GetCamera();
        ASSERT_NE(camera, nullptr);
        // No widening yet: the target is the start position.
        camera->MoveTo({-326.8776f, -51.2682f + c.away, 110.4942f});
        camera->Jump();
        // The flag is raised by hand with the camera already in place, so a single short step
        // shows whether the glide is ended or goes on.
        scene.game->Record()->cameraMovePending = true;
        scene.game->UpdatePlay(0.01f);
        EXPECT_EQ(scene.game->IsCameraMovePending(), !c.ends);
    }
}

TEST(SuperSliderGame, TheLastFiveSecondsShowSixPairsGrowingFromFortyToTwoHundred) {
    SliderGame scene;
    scene.ToPlay();
    // Starting at 7 s puts two seconds before the countdown in which no large number may appear.
    // The 80 steps of 0.1 s then run past zero, so the last pair is included.
    scene.game->SetGameTimeLeft(7.0f);
    scene.services.worldTexts.clear();
    for (int i = 0; i < 80; ++i) {
        scene.game->UpdatePlay(0.1f);
        scene.game->UpdateFrameHud();
    }
    std::vector<float> sizes;
    for (const MinigameWorldText& text : scene.services.worldTexts) {
        // Picks the countdown's texts out by their second colour, as other floating texts may
        // appear in the same time.
        if (text.colours[1] == std::array<uint8_t, 4>{150, 40, 55, 192}) sizes.push_back(text.scale);
    }
    ASSERT_EQ(sizes.size(), 12u);
    EXPECT_FLOAT_EQ(sizes.front(), 40.0f);  // 5 s
    // Two texts a second make 12 for the seconds 5 to 0, so index 2 belongs to the second pair.
    // The size grows by 32 each second: 40 + 32 = 72 at 4 s, and 40 + 5 * 32 = 200 at 0 s.
    EXPECT_FLOAT_EQ(sizes[2], 72.0f);       // 4 s
    EXPECT_FLOAT_EQ(sizes.back(), 200.0f);  // 0 s
    EXPECT_EQ(scene.Lines("sound Play_Geese_upcount_01"), 6u);
    EXPECT_GE(scene.Lines("hud setGameTime"), 7u);
}

TEST(SuperSliderGame, PassingTheTopScorePopsANewHighScoreTextOnce) {
    SliderGame scene;
    scene.ToPlay();
    scene.game->SetMessageTable({{"NewHighScoreCondition1", {"Record!"}}});
    scene.game->SetLoadedTable({10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    scene.game->ChangeState(kMinigamePlay, false);
    // 55 and 60 beat lower entries of the table but not its top of 100, so they show nothing. 101
    // passes the top and shows the text, and 250 passes it again without a second one.
    const int32_t scores[4] = {55, 60, 101, 250};
    const size_t pops[4] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(scores[i]);
        scene.game->SetScore(scores[i]);
        scene.game->UpdateFrameHud();
        EXPECT_EQ(scene.Lines("hud PopMsg"), pops[i]);
    }
}

TEST(SuperSliderGame, AConditionWithoutTextsShowsNothingAndLongListsAreCut) {
    SliderGame scene;
    scene.ToPlay();
    scene.game->SetMessageTable({{"GameStart", {}}, {"NewHighScoreCondition1", {}}});
    // A condition listed without texts and one that is not listed at all give the same null, so
    // callers have one case to handle.
    EXPECT_EQ(scene.game->PickText("GameStart"), nullptr);
    EXPECT_EQ(scene.game->PickText("LevelUpCondition"), nullptr);
    TQMinigameMessageTable many;
    // The list is 500 texts longer than the 1000 that are kept. Indices 0 to 999 remain, so the
    // text at 1000 is the first one cut.
    many["GameStart"] = std::vector<std::string>(1500, "GO");
    many["GameStart"][999] = "LAST KEPT";
    many["GameStart"][1000] = "CUT";
    scene.game->SetMessageTable(many);
    bool sawCut = false;
    // The picks are random, so the test makes many: a given slot among all 1500 would be expected
    // about three times in 5000 picks.
    for (int i = 0; i < 5000; ++i) {
        const char* text = scene.game->PickText("GameStart");
        ASSERT_NE(text, nullptr);
        if (std::string(text) == "CUT") sawCut = true;
    }
    EXPECT_FALSE(sawCut);
}

TEST(SuperSliderGame, TheStartMessageShowsOncePerStart) {
    SliderGame scene;
    ASSERT_EQ(scene.Load(), 0);
    scene.game->SetMessageTable({{"GameStart", {"GO"}}});
    scene.game->ExitScene();
    scene.game->EnterTitle();
    scene.game->EnterIntro();
    scene.game->SetMessageTable({{"GameStart", {"GO"}}});
    for (int i = 0; i < 50; ++i) {
        if (scene.game->UpdateIntro(0.1f) == 0) break;
    }
    scene.game->EnterPlay();
    // Asked at the count-down's end and on entering play: both before the
    // first play step. Later asks while play runs show nothing.
    scene.game->UpdatePlay(0.05f);
    scene.game->ShowStartMessage();
    EXPECT_EQ(scene.Lines("world text GO"), 2u);
}

TEST(SuperSliderGame, ResultsShowTheTableOnceTwoSecondsInAndTheBestCountsAsNew) {
    struct Case {
        int32_t offset;  // from the best score
        const char* table;
    };
    // A score equal to the best one counts as a new high score, and one point less does not.
    for (const Case& c : {Case{0, "HighScore: true"}, Case{-1, "HighScore: false"}}) {
        SCOPED_TRACE(c.table);
        SliderGame scene;
        scene.ToPlay();
        std::array<int32_t, 10> ladder{};
        for (int32_t i = 0; i < 10; ++i) ladder[size_t(i)] = 100 * (i + 1);
        scene.game->SetLoadedTable(ladder);
        // The best score is asked from the game after the ladder of 100 to 1000 is set, so the two
        // cases follow the table the game really uses.
        const int32_t best = scene.game->GetBestScore() + c.offset;
        scene.game->SetScore(best);
        scene.game->EnterResults();
        int shown = 0;
        float t = 0.0f;
        float shownAt = -1.0f;
        // Runs for 15 s, far past the two seconds, so a table shown a second time would be counted
        // as well.
        for (int i = 0; i < 150; ++i) {
            const size_t before = scene.Lines("hud showScoreTable");
            scene.game->UpdateResults(0.1f);
            t += 0.1f;
            if (scene.Lines("hud showScoreTable") > before) {
                ++shown;
                shownAt = t;
            }
        }
        EXPECT_EQ(shown, 1);
        // The steps are 0.1 s long and their sum carries small rounding errors, so the moment is
        // allowed to be about half a step off.
        EXPECT_NEAR(shownAt, 2.0f, 0.051f);
        EXPECT_EQ(scene.Lines(std::string("hud showScoreTable \"Minigame Geese|quack|Score: ")), 1u);
        bool found = false;
        for (const std::string& line : scene.services.log)
            found = found || line.find(c.table) != std::string::npos;
        EXPECT_TRUE(found) << c.table;
    }
}

// Both scenes exist at once, and each game keeps the names and the configuration file of its own
// class. Class 2 is the bass.
TEST(SuperSliderGame, GuitarAndBassDifferInFileAndNamesOnly) {
    SliderGame guitar(true, 1);
    SliderGame bass(true, 2);
    EXPECT_STREQ(guitar.game->GetGameTypeName(), "Minigame_SuperSlider");
    EXPECT_STREQ(bass.game->GetGameTypeName(), "MinigameBassSuperSlider");
    EXPECT_STREQ(guitar.game->GetScoreKey(), "MinigameSuperSlider");
    EXPECT_STREQ(bass.game->GetScoreKey(), "MinigameBassSuperSlider");
    EXPECT_NE(SuperSliderConfigPath(false), SuperSliderConfigPath(true));
    EXPECT_EQ(guitar.Load(), 0);
    EXPECT_EQ(bass.Load(), 0);
}

// A cube let go short of its column (the heard slide lost on the way) is
// not strummed down there: the hint asks for it to be caught again where it
// stands and slid on to the same column.
TEST(SuperSliderGame, ACubeLetGoShortOfItsColumnIsCaughtAgainNotDropped) {
    SliderGame scene;
    scene.ToPlay();
    ASSERT_TRUE(scene.RunToHeld());
    SuperSlider_Board& board = *scene.game->Board();
    // The first hint is kept as the measure: its note is where the cube is caught and its slideTo
    // the note of the column it should go to. After the failed try the hint has to name the same
    // two.
    const TQMinigame_SuperSlider::PlayHint first = scene.game->GetPlayHint();
    ASSERT_GE(first.note, 0);
    // If the cube were already over its target there would be no slide to lose, and the hint could
    // rightly ask for a strum.
    ASSERT_NE(first.slideTo, first.note) << "the target is another column";
    // Caught on its note, then the note fades before any slide.
    for (int i = 0; i < 40 && !board.catching; ++i) {
        scene.Hear({first.note}, first.note);
        scene.game->UpdatePlay(0.05f);
        scene.game->GetPlayHint();
    }
    ASSERT_TRUE(board.catching);
    // The cube must not move while the note fades, so its column is remembered here and compared
    // after the release.
    const int32_t column = board.held->column;
    // Silence need not release the cube in the first frame, so up to 40 frames are allowed for it.
    for (int i = 0; i < 40 && board.catching; ++i) {
        scene.Hear({}, -1);
        scene.game->UpdatePlay(0.05f);
    }
    ASSERT_FALSE(board.catching);
    ASSERT_NE(board.held, nullptr);
    EXPECT_EQ(board.held->column, column);
    // Well past the strum's 0.3 s: still the catch and the same slide.
    for (int i = 0; i < 12; ++i) {
        scene.Hear({}, -1);
        scene.game->UpdatePlay(0.05f);
        const TQMinigame_SuperSlider::PlayHint hint = scene.game->GetPlayHint();
        EXPECT_FALSE(hint.strum);
        EXPECT_EQ(hint.note, first.note);
        EXPECT_EQ(hint.slideTo, first.slideTo);
    }
}

TEST(SuperSliderGame, AWholeCubeCaughtSlidAndDroppedInItsColumnExplodesTheGroup) {
    SliderGame scene;
    scene.ToPlay();
    ASSERT_TRUE(scene.RunToHeld());
    SuperSlider_Board& board = *scene.game->Board();
    // A column of three cubes of the held colour waits in column 1.
    const int32_t colour = board.held->colour;
    int32_t explosions = 0;
    board.onExplosion = [&](int32_t, int32_t, int32_t) { ++explosions; };
    // Three waiting cubes and the held one make four, the fixture's ExplodeNumber. A cell that
    // already holds a cube is left as it is, and the rest are filled in the same three places as
    // the fixture's Put: cell, empty flag and list.
    for (int32_t row = 0; row < 3; ++row) {
        if (!board.IsCellEmpty(row, 1)) continue;
        auto cube = std::make_shared<SuperSlider_Cube>(board.pool->AcquireMovingCube(colour));
        cube->colour = colour;
        cube->row = row;
        cube->column = 1;
        cube->state = 2;
        board.Cell(row, 1).cube = cube;
        board.Cell(row, 1).empty = false;
        board.cubes.push_back(cube);
    }
    // Play the hints until the cube has landed and the board has exploded:
    // a pluck heard, slid a semitone a frame to its target, let go there,
    // then the strum.
    int32_t playing = -1;
    // Counts the frames in which the note has stayed on its target.
    int32_t heldAtTarget = 0;
    // At most 2000 frames of 0.05 s, which is 100 s and less than the configured 120 s of game
    // time. The loop ends at the first explosion.
    for (int i = 0; i < 2000 && explosions == 0; ++i) {
        const TQMinigame_SuperSlider::PlayHint hint = scene.game->GetPlayHint();
        std::set<int32_t> notes;
        int32_t onset = -1;
        if (hint.strum) {
            notes = {40, 45, 50, 55, 59, 64};
            playing = -1;
        } else if (hint.note >= 0 && !board.catching) {
            // The only branch that gives an onset, because a catch needs a pluck. The count at the
            // target starts again, as each catch is followed by a new slide.
            playing = onset = hint.note;
            heldAtTarget = 0;
            notes = {playing};
        } else if (hint.note >= 0 && playing >= 0) {
            // Moves one semitone towards the target per frame, so from 41 to 43 the notes heard
            // are 42 and then 43.
            if (playing != hint.slideTo) {
                playing += playing < hint.slideTo ? 1 : -1;
            } else if (++heldAtTarget > 3) {
                playing = -1;  // let go
            }
            if (playing >= 0) notes = {playing};
        }
        scene.Hear(notes, onset);
        // Raises a music marker every ten frames, or half a second, in place of the music that
        // would otherwise bring the beat.
        if (i % 10 == 0) scene.game->OnMusicMarker(4);
        scene.game->UpdatePlay(0.05f);
        scene.game->UpdateHud();
    }
    // At least one, since a single landing may set off more than one report. The score shows that
    // the explosion was also counted by the game and not just seen by the callback.
    EXPECT_GE(explosions, 1);
    EXPECT_GT(scene.game->GetScore(), 0);
}

}  // namespace
