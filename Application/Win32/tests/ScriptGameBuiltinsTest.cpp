// The current-game, guitar-option, sound and tone built-ins over fakes.
#include <gtest/gtest.h>

#include "Application/Win32/tests/ScriptTestSupport.h"

namespace {

using namespace scripttest;

// Looks a row up in the game table, as SoundRow does in the sound table, for tests that run its
// body on a FakeWorld. The world's options hold per-player settings, its session holds the current
// game and play state, and its log keeps the calls that reach the fakes in order. Most checks
// compare the whole log, so an extra call, a missing one or a changed order fails the test.
const TQBuiltinSpec& GameRow(const char* name) {
    return FindRow(TQGameBuiltins(), name);
}
const TQBuiltinSpec& SoundRow(const char* name) {
    return FindRow(TQSoundBuiltins(), name);
}

TEST(ScriptGameBuiltins, PlayerNumbersOneAndTwoNameThePlayersAndOthersNone) {
    FakeWorld world;
    // Player numbers start at 1 and player indices at 0, so 1 and 2 become 0 and 1. Anything else,
    // 0 and 0xFFFF included, becomes index -1, and the options are still queried with it.
    for (int64_t number : {1, 2, 0, 3, 0xFFFF}) {
        CallBody(world, GameRow("TQGame_IsPlayerLeftHanded"), {Integer(number)});
    }
    EXPECT_EQ(world.options->queried, (std::vector<int32_t>{0, 1, -1, -1, -1}));
    // The option is stored under index 1, which is player number 2, so number 1 reads false.
    world.options->bools[{1, "InvertGuitarStrings"}] = true;
    EXPECT_TRUE(CallBody(world, GameRow("TQGame_AreStringsInverted"), {Integer(2)}).result.boolean);
    EXPECT_FALSE(CallBody(world, GameRow("TQGame_AreStringsInverted"), {Integer(1)}).result.boolean);
}

TEST(ScriptGameBuiltins, PegStylesAndSimulationFollowTheGuitarClass) {
    // The class decides which option is read: class 1 needs "6-IN-LINE" in GuitarTypeMP, and class
    // 2 needs "4-IN-LINE" in BassStyle. A matching text under the other class's option does not
    // count.
    const struct {
        const char* name;
        int32_t guitarClass;
        const char* option;
        const char* text;
        bool pegs;
    } cases[] = {
        {"standard six in line", 1, "GuitarTypeMP", "6-IN-LINE", true},
        {"standard with a bass style", 1, "BassStyle", "4-IN-LINE", false},
        {"standard three a side", 1, "GuitarTypeMP", "3+3", false},
        {"bass four in line", 2, "BassStyle", "4-IN-LINE", true},
        {"bass with a guitar type", 2, "GuitarTypeMP", "6-IN-LINE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts must not carry over. A "6-IN-LINE" left from the first case would turn the
        // second one true.
        FakeWorld world;
        world.options->classes[0] = c.guitarClass;
        world.options->texts[{0, c.option}] = c.text;
        // The argument here is the player index itself, not a player number: 0 reads the options
        // stored under 0.
        EXPECT_EQ(CallBody(world, GameRow("TQGame_AreGuitarPegsStyleAlligned"), {Integer(0)})
                      .result.boolean,
                  c.pegs);
    }
    FakeWorld world;
    // The simulated option alone is not enough; the class must also be 2, which is set further
    // down.
    world.options->bools[{0, "GuitarSimulated"}] = true;
    EXPECT_FALSE(CallBody(world, GameRow("TQGame_IsGuitarSimulated"), {Integer(0)}).result.boolean);
    EXPECT_FALSE(CallBody(world, GameRow("TQGame_ArePlayersUsingBass"), {}).result.boolean);
    // Changing player 0's class is enough to flip both answers, since the option was already on.
    world.options->classes[0] = 2;
    EXPECT_TRUE(CallBody(world, GameRow("TQGame_IsGuitarSimulated"), {Integer(0)}).result.boolean);
    EXPECT_TRUE(CallBody(world, GameRow("TQGame_ArePlayersUsingBass"), {}).result.boolean);
}

TEST(ScriptGameBuiltins, HalvesOfTuningAndStringCountAreChosenDifferently) {
    FakeWorld world;
    // The halves carry 4 and 7, which serve both as their string counts and as the numbers logged
    // when a tuning check runs on them.
    FakeSplitGame split(world.log, 4, 7);
    world.session->game = &split;
    world.session->songGames[split.GetHalfGame(0)] = 0;  // tuned
    world.session->songGames[split.GetHalfGame(1)] = 1;  // still tuning
    // The string count treats its argument as a player number, so 1 means half 0 with 4 strings.
    // An argument of 0 falls to half 1 with 7.
    EXPECT_EQ(CallBody(world, GameRow("TQGame_GetGuitarStringsCount"), {Integer(1)}).result.integer, 4);
    EXPECT_EQ(CallBody(world, GameRow("TQGame_GetGuitarStringsCount"), {Integer(0)}).result.integer, 7);
    // The tuning check treats its argument as an index, so 1 means half 1, which is still tuning.
    // The log shows the difference: argument 1 reached 7 and argument 0 reached 4.
    EXPECT_FALSE(CallBody(world, GameRow("TQGame_IsTuningComplete"), {Integer(1)}).result.boolean);
    EXPECT_TRUE(CallBody(world, GameRow("TQGame_IsTuningComplete"), {Integer(0)}).result.boolean);
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"Tuning 7", "Tuning 4"}));

    // Without a game, or a game without an entity: nothing is run.
    world.session->game = nullptr;
    EXPECT_EQ(CallBody(world, GameRow("TQGame_GetGuitarStringsCount"), {Integer(1)}).result.integer, 0);
    FakeGame unbound(world.log);
    // Being registered as a song game does not help here: this game was built without an entity,
    // so the check answers false before it runs anything.
    world.session->songGames[&unbound] = 0;
    world.session->game = &unbound;
    EXPECT_FALSE(CallBody(world, GameRow("TQGame_IsTuningComplete"), {Integer(0)}).result.boolean);
    // The two entries are the ones from the split game above.
    EXPECT_EQ(world.log.calls.size(), 2u);
}

TEST(ScriptGameBuiltins, JudgeFlagsComeOnlyFromASongGame) {
    FakeWorld world;
    FakeGame game(world.log, 3);
    world.session->game = &game;
    // The game is running in the session but is not yet registered in songGames, so the flag reads
    // false.
    EXPECT_FALSE(CallBody(world, GameRow("TQGame_WasLastNoteHit"), {}).result.boolean);
    world.session->songGames[&game] = 1;
    EXPECT_TRUE(CallBody(world, GameRow("TQGame_WasLastNoteHit"), {}).result.boolean);
    // The window flag is separate from the hit flag: the last note counts as hit while this one is
    // still false.
    EXPECT_FALSE(CallBody(world, GameRow("TQGame_IsNoteInPlayableRange"), {}).result.boolean);
    world.session->judgeInWindow = true;
    EXPECT_TRUE(CallBody(world, GameRow("TQGame_IsNoteInPlayableRange"), {}).result.boolean);
    // The multiplayer answer is read from the second entity under this exact key, so the key here
    // must stay equal to the one the built-in asks for.
    world.session->secondEntityBools[0x237130B1] = true;
    EXPECT_TRUE(CallBody(world, GameRow("TQGame_IsMultiplayerGame"), {}).result.boolean);
}

// A riff practice game and the accelerator game, recording what reaches them.
class FakeRiffGame : public FakeGame, public ITQRiffPracticeGame {
public:
    using FakeGame::FakeGame;
    // Writes to the log inherited from FakeGame, so entries from different games share one order.
    void ForceSetDifficulty(uint32_t level) override { m_log.Add("Difficulty " + std::to_string(level)); }
};
class FakeAcceleratorGame : public FakeGame, public ITQAcceleratorGame {
public:
    using FakeGame::FakeGame;
    // The cast drops any fraction, so 80 is logged as "Speed 80".
    void ForceSetSpeed(float percent) override { m_log.Add("Speed " + std::to_string(int(percent))); }
    void ResumeAcceleration() override { m_log.Add("Resume"); }
};

TEST(ScriptGameBuiltins, PracticeOperationsReachOnlyTheirKindOfGame) {
    FakeWorld world;
    FakeGame plain(world.log);
    FakeRiffGame riff(world.log);
    FakeAcceleratorGame accelerator(world.log);
    // The casts give all four entries one type, without which the braced list could not be deduced
    // for the loop.
    for (TQGame* game : {static_cast<TQGame*>(&plain), static_cast<TQGame*>(&riff),
                         static_cast<TQGame*>(&accelerator), static_cast<TQGame*>(nullptr)}) {
        // Twelve calls are made, three for each entry, and three get through: the difficulty to
        // the riff game, the speed and the resume to the accelerator game. The plain game and the
        // null one leave no entry.
        world.session->game = game;
        CallBody(world, GameRow("TQGame_ForceSetDifficulty"), {Integer(3)});
        CallBody(world, GameRow("TQGame_ForceSetSpeed"), {Number(80)});
        CallBody(world, GameRow("TQGame_ResumeAcceleration"), {});
    }
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"Difficulty 3", "Speed 80", "Resume"}));
}

TEST(ScriptSoundBuiltins, ToneSelectionIsForbiddenInTuningPresentationsAndMinigames) {
    // States 7, 5 and 10 forbid the selection, while 9 and 6 allow it. A minigame forbids it even
    // in state 9.
    const struct {
        int32_t state;
        bool minigame;
        bool allowed;
    } cases[] = {{9, false, true}, {7, false, false}, {5, false, false},
                 {10, false, false}, {9, true, false}, {6, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        FakeWorld world;
        FakeGame game(world.log);
        game.minigame = c.minigame;
        // The game is current, running and registered in every case, so only the state and the
        // minigame flag vary.
        world.session->game = &game;
        world.session->gameRunning = true;
        world.session->songGames[&game] = 0;
        world.session->playState = c.state;
        EXPECT_EQ(CallBody(world, SoundRow("TQToneManager_IsUserToneSelectionAllowed"), {})
                      .result.boolean,
                  c.allowed);
    }
}

TEST(ScriptSoundBuiltins, ASimulatedBassAlwaysActivatesTheEmulatedBass) {
    FakeWorld world;
    FakeGame game(world.log);
    world.session->game = &game;
    world.session->gameRunning = true;
    // Player 1 has class 2 and the simulated option, and both are needed for the replacement.
    // Player 0 has neither set here and keeps "Crunch".
    world.options->classes[1] = 2;
    world.options->bools[{1, "GuitarSimulated"}] = true;
    CallBody(world, SoundRow("TQToneManager_ActivateByName"), {Integer(1), Text("Crunch")});
    CallBody(world, SoundRow("TQToneManager_ActivateByName"), {Integer(0), Text("Crunch")});
    // The tone is activated under "Emulated_Bass" but shown as "Emulated Bass". For an ordinary
    // name the pop-up text is empty, so the last entry ends in a space that must stay.
    EXPECT_EQ(world.log.calls,
              (std::vector<std::string>{"Name 1 Emulated_Bass", "Popup ACTIVATED 3 Emulated Bass",
                                        "Name 0 Crunch", "Popup ACTIVATED 3 "}));
}

TEST(ScriptSoundBuiltins, AGuitarKeepsItsToneAndAMinigameShowsNoPopup) {
    FakeWorld world;
    FakeGame game(world.log);
    world.session->game = &game;
    world.session->gameRunning = true;
    // With class 1 the simulated option has no effect on the name, so "Crunch" goes through.
    world.options->classes[0] = 1;
    world.options->bools[{0, "GuitarSimulated"}] = true;
    TQActivateToneByNameWithPopup(world, 0, "Crunch");
    // The minigame flag suppresses the pop-up alone. Both later activations, by name and by slot,
    // still reach the log.
    game.minigame = true;
    TQActivateToneByNameWithPopup(world, 0, "Crunch");
    TQActivateToneSlotWithPopup(world, 0, 1);
    EXPECT_EQ(world.log.calls,
              (std::vector<std::string>{"Name 0 Crunch", "Popup ACTIVATED 3 ", "Name 0 Crunch",
                                        "Slot 0 1"}));
}

TEST(ScriptSoundBuiltins, SlotActivationNamesTheActiveSlotsToneOrShowsNothing) {
    FakeWorld world;
    FakeGame game(world.log);
    world.session->game = &game;
    world.session->gameRunning = true;
    world.session->songGames[&game] = 0;
    // Slot 3 shows this name in its pop-up, while slot 1 shows the tone called Crunchy.
    world.session->songTone = "SongTone";
    // Every slot is activated, but slot 2 has no tone name to show, so "Slot 0 2" is not followed
    // by a pop-up.
    for (int64_t slot : {1, 3, 2}) {
        CallBody(world, SoundRow("TQToneManager_ActivateBySlot"), {Integer(0), Integer(slot)});
    }
    EXPECT_EQ(world.log.calls,
              (std::vector<std::string>{"Slot 0 1", "Popup ACTIVATED 1 Crunchy", "Slot 0 3",
                                        "Popup ACTIVATED 3 SongTone", "Slot 0 2"}));
    // No pop-up outside a running game.
    world.log.calls.clear();
    // Activation does not depend on a running game; just the pop-up does.
    world.session->gameRunning = false;
    CallBody(world, SoundRow("TQToneManager_ActivateBySlot"), {Integer(0), Integer(1)});
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"Slot 0 1"}));
}

TEST(ScriptSoundBuiltins, EndingTheTwoPlayerModeRestoresPairsOnlyWhenItWasOn) {
    FakeWorld world;
    // Ending a mode that was never begun logs a single ClearMultiplayer. The round that follows
    // adds ResetPairs and then another clear.
    CallBody(world, SoundRow("TQToneManager_EndMultiplayerMode"), {});
    CallBody(world, SoundRow("TQToneManager_BeginMultiplayerMode"), {});
    EXPECT_TRUE(CallBody(world, SoundRow("TQToneManager_IsMultiplayerMode"), {}).result.boolean);
    CallBody(world, SoundRow("TQToneManager_EndMultiplayerMode"), {});
    EXPECT_FALSE(CallBody(world, SoundRow("TQToneManager_IsMultiplayerMode"), {}).result.boolean);
    EXPECT_EQ(world.log.calls,
              (std::vector<std::string>{"ClearMultiplayer", "ResetPairs", "ClearMultiplayer"}));
}

TEST(ScriptSoundBuiltins, EventsParametersAndTheMasterVolume) {
    FakeWorld world;
    // Stopping posts the given event name as it is, which is why a name beginning with Play_
    // appears in the log unchanged.
    CallBody(world, SoundRow("TQMusicService_StopSound"), {Text("Play_Song")});
    CallBody(world, SoundRow("TQMusicService_PlaySoundRTPC"), {Text("MusicVolume"), Number(50)});
    // The volume is clamped to 0 through 100: 150 becomes 100, -5 becomes 0 and 40 passes.
    for (double volume : {150.0, -5.0, 40.0}) {
        CallBody(world, SoundRow("TQMusicService_SelectMasterVolume"), {Number(volume)});
    }
    EXPECT_EQ(world.log.calls,
              (std::vector<std::string>{"Post Play_Song", "Parameter MusicVolume 50.000000",
                                        "Master 100.000000", "Master 0.000000", "Master 40.000000"}));
    // Numbers that are not finite enter as 0, in vectors too.
    world.log.calls.clear();
    LuaModule lua(world);
    // The replacement comes before the clamp, since infinity gives 0 and not 100. The value 1e300
    // is finite as a double but too large for a float, so it becomes 0 as well. In the vector all
    // three parts become 0, and a zero rotation points along X.
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_SelectMasterVolume(1/0) "
                      "TourStage.TQMusicService_PlaySoundRTPC('x', 0/0) "
                      "TourStage.TQMusicService_PlaySoundRTPC('y', 1e300) "
                      "local d = TourStage.RotationToDirection({0/0, -1/0, 0}) "
                      "assert(d[1] == 1 and d[2] == 0 and d[3] == 0)"),
              "");
    EXPECT_EQ(world.log.calls,
              (std::vector<std::string>{"Master 0.000000", "Parameter x 0.000000",
                                        "Parameter y 0.000000"}));
    // Overriding switches the session's flag off and restoring switches it on again.
    CallBody(world, SoundRow("OverrideBackgroundMusic"), {});
    EXPECT_FALSE(world.session->backgroundMusic);
    CallBody(world, SoundRow("RestoreBackgroundMusic"), {});
    EXPECT_TRUE(world.session->backgroundMusic);
}

}  // namespace
